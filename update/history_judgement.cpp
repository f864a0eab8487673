#include "update/history_judgement.h"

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

}  // namespace

bool HistoryMayJudge(const UpdatePlan& plan, const ReaderInfo& info) {
    return Untold(plan, info).has_value();
}

std::string JudgeByHistory(UpdatePlan& plan, const FirmwareUpdateData& data, const ReaderInfo& info,
                           const HistoryPlace& place) {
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
    // tell what it told at the end of the install the verdict rests on.
    const bool guarded = untold->size() < plan.updates.size();
    const std::string toldNow = ToldVersions(info);
    const InstallHistory history(place.path);
    for (const size_t i : *untold) {
        LastInstall last;
        std::string error;
        const ControllerType type = plan.updates[i].type;
        if (history.LastInstalledImage(deviceId, info.GetReaderType(), type, last, &error) != 0)
            return error + "; the controllers whose version the Reader does not tell are written";
        if (!last.crc || !fileCrc[i] || *last.crc != *fileCrc[i]) return "";
        if (!guarded && (last.readerVersions.empty() || last.readerVersions != toldNow)) return "";
    }
    for (const size_t i : *untold) plan.updates[i].byHistory = true;
    return "";
}
