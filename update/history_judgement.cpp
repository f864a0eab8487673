#include "update/history_judgement.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "library/reader/reader_info.h"
#include "update/install_history.h"
#include "update/update_plan.h"

namespace {

// The updates the history would judge, where it may judge the plan at all (HistoryMayJudge).
std::optional<std::vector<size_t>> Untold(const UpdatePlan& plan, const ReaderInfo& info) {
    if (!plan.possible || plan.updates.empty()) return std::nullopt;
    if (!info.IsModeValid(0x80) || info.GetDeviceId() == 0) return std::nullopt;
    std::vector<size_t> untold;
    for (size_t i = 0; i < plan.updates.size(); ++i) {
        const PlannedUpdate& u = plan.updates[i];
        if (!u.possible) return std::nullopt;
        if (!u.from.empty()) {
            if (!RunsVersion(u)) return std::nullopt;
        } else if (JudgedByHistoryAlone(u.type, u.from)) {
            untold.push_back(i);
        } else {
            return std::nullopt;
        }
    }
    if (untold.empty()) return std::nullopt;
    return untold;
}

// The versions of a ToldVersions text but those of the controllers `kinds` names.
std::string OtherVersions(const std::string& told, const std::vector<std::string>& kinds) {
    std::string others;
    for (size_t at = 0; at < told.size();) {
        size_t end = told.find(' ', at);
        if (end == std::string::npos) end = told.size();
        const std::string item = told.substr(at, end - at);
        const std::string kind = item.substr(0, item.find('='));
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            others += (others.empty() ? "" : " ") + item;
        at = end + 1;
    }
    return others;
}

}  // namespace

bool HistoryMayJudge(const UpdatePlan& plan, const ReaderInfo& info) {
    return Untold(plan, info).has_value();
}

std::string JudgeByHistory(UpdatePlan& plan, const FirmwareUpdateData& data, const ReaderInfo& info,
                           const HistoryPlace& place, const std::string& address) {
    const std::optional<std::vector<size_t>> untold = Untold(plan, info);
    if (!untold) return "";
    if (!place.shared)
        return "this host has no history of installs that every writer on it uses (" + place.path +
               " is this user's own, and the wizard or another user may have written the Reader since): the "
               "controllers whose version the Reader does not tell are written";
    const uint32_t deviceId = info.GetDeviceId();
    std::vector<ControllerType> types;
    for (const PlannedUpdate& u : plan.updates) types.push_back(u.type);
    const std::vector<std::optional<uint32_t>> fileCrc = UpdateImageCrcs(data, types);
    // A file with nothing the reader tells has no told version to stand guard: the reader must
    // tell what it told of its other controllers at the end of the install the verdict rests on.
    // What it tells of the judged ones' kind is passed over: a banked RF controller's reader
    // tells the version of its active bank only, which the install's row cannot know.
    const bool guarded = untold->size() < plan.updates.size();
    std::vector<std::string> judgedKinds;
    for (const size_t i : *untold) judgedKinds.push_back(plan.updates[i].kind);
    const std::string othersNow = OtherVersions(ToldVersions(info), judgedKinds);
    const InstallHistory history(place.path);
    for (const size_t i : *untold) {
        LastInstall last;
        std::string error;
        const ControllerType type = plan.updates[i].type;
        if (history.LastInstalledImage(deviceId, info.GetReaderType(), type, last, &error) != 0)
            return error + "; the controllers whose version the Reader does not tell are written";
        if (!last.crc || !fileCrc[i] || *last.crc != *fileCrc[i]) return "";
        // Written for a reader at another address: another reader that tells the same device id,
        // or this one moved; either way the row may not be this reader's last word.
        if (last.address != address) return "";
        if (!guarded &&
            (last.readerVersions.empty() || OtherVersions(last.readerVersions, judgedKinds) != othersNow))
            return "";
    }
    for (const size_t i : *untold) plan.updates[i].byHistory = true;
    return "";
}
