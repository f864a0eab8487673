#include "update/history_judgement.h"

#include <optional>
#include <vector>

#include "library/reader/reader_info.h"
#include "update/install_history.h"
#include "update/update_plan.h"

namespace {

// The controllers of the reader itself, whose image only an update of this reader changes.
bool IsReadersOwn(ControllerType type) {
    switch (type) {
        case CONTROLLER_RFC:
        case CONTROLLER_ACC:
        case CONTROLLER_FPGA:
        case CONTROLLER_BL:
        case CONTROLLER_KB:
        case CONTROLLER_WLAN:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string JudgeByHistory(UpdatePlan& plan, const FirmwareUpdateData& data, const ReaderInfo& info,
                           const std::string& historyPath) {
    if (!plan.possible || plan.updates.empty()) return "";
    // Which updates the reader tells nothing of; the others must run the file's version already.
    std::vector<size_t> untold;
    for (size_t i = 0; i < plan.updates.size(); ++i) {
        const PlannedUpdate& u = plan.updates[i];
        if (!u.possible) return "";
        if (!u.from.empty()) {
            if (!RunsVersion(u)) return "";
        } else if (IsReadersOwn(u.type)) {
            untold.push_back(i);
        } else {
            return "";
        }
    }
    const uint32_t deviceId = info.IsModeValid(0x80) ? info.GetDeviceId() : 0;
    if (untold.empty() || deviceId == 0) return "";
    std::vector<ControllerType> types;
    for (const PlannedUpdate& u : plan.updates) types.push_back(u.type);
    const std::vector<std::optional<uint32_t>> fileCrc = UpdateImageCrcs(data, types);
    const InstallHistory history(historyPath);
    for (const size_t i : untold) {
        std::optional<uint32_t> last;
        std::string error;
        if (history.LastInstalledImage(deviceId, plan.updates[i].type, last, &error) != 0)
            return error + "; the controllers whose version the Reader does not tell are written";
        if (!last || !fileCrc[i] || *last != *fileCrc[i]) return "";
    }
    for (const size_t i : untold) plan.updates[i].byHistory = true;
    return "";
}
