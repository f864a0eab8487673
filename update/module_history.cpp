/*
 * Ties a module's run to the install history. Before the run, a journal is built from the module's
 * settings, its firmware data and what the reader told, and handed to the module; after it, the
 * outcomes complete the rows that journal began. A run without such a journal has its rows built
 * and added at the end.
 */
#include "update/module_history.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "library/reader/rlx_reader_module.h"
#include "platform/zvcom.h"
#include "update/fwupd_module.h"
#include "update/install_history.h"

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ModuleHistoryAddress(ZVDM_FwUpdModule& module) {
    const FwUpdSettings& s = module.Settings();
    ZVDM_RLXReaderModule* reader = module.ReaderObject();
    switch (s.Port()) {
        case PortKind::Serial: {
            char device[512] = {};
            // Without a device name the port's number takes its place, so the address still tells
            // one port from another.
            if (ZVCOM_GetPortDevice(s.comPort, 0, device, sizeof device) != 0 || device[0] == '\0')
                std::snprintf(device, sizeof device, "%d", s.comPort);
            return HistorySerialAddress(device, s.busAddress);
        }
        case PortKind::Usb: {
            char id[32] = {};
            if (reader != nullptr && reader->ReadPortSetting("Device-ID", id, sizeof id) == 0) {
                id[sizeof id - 1] = '\0';
                // The id is read as hexadecimal: "1A2B3C" gives 0x1A2B3C.
                return HistoryUsbAddress(static_cast<uint32_t>(std::strtoul(id, nullptr, 16)));
            }
            return "usb:";
        }
        default:
            return HistoryTcpAddress(s.ipAddressText, s.ipPort);
    }
}

namespace {

// The run the module is about to begin, as the history knows it.
InstallRecord ModuleRun(ZVDM_FwUpdModule& module) {
    InstallRecord run;
    // Device id 0 means not told: LastInstalledImage finds nothing for it.
    run.deviceId =
        module.ReaderInformation().IsModeValid(0x80) ? module.ReaderInformation().GetDeviceId() : 0;
    run.readerType = module.ReaderInformation().GetReaderType();
    run.address = ModuleHistoryAddress(module);
    run.file = BaseName(module.FirmwareFilePath());
    run.started = IsoUtcTime(std::chrono::system_clock::now());
    run.user = CurrentUserName();
    run.readerVersions = ToldVersions(module.ReaderInformation());
    return run;
}

}  // namespace

// The reader's information and the firmware file must be loaded before this call: the run's fields
// are copied here, and the journal refers to the firmware data, which must outlive it.
void BeginModuleJournal(ZVDM_FwUpdModule& module) {
    module.SetJournal(
        std::make_shared<InstallJournal>(DefaultHistoryPlace(), ModuleRun(module), module.FirmwareData()));
}

int RecordModuleRun(ZVDM_FwUpdModule& module, std::string* warning) {
    const std::vector<ControllerOutcome> outcomes = module.Outcomes();
    if (outcomes.empty()) return 0;
    const std::string ended = IsoUtcTime(std::chrono::system_clock::now());
    // The rows go to the journal's own place, since their ids count only in the database where
    // they were begun.
    if (const auto* journal = dynamic_cast<const InstallJournal*>(module.Journal().get())) {
        return InstallHistory(journal->Place().path).Add(journal->Rows(outcomes, ended), warning);
    }
    InstallRecord run = ModuleRun(module);
    // ModuleRun stamped the present time, which is now the run's end, so the real start replaces
    // it.
    run.started = IsoUtcTime(module.RunStartedAt());
    run.ended = ended;
    run.readerVersions = ToldVersionsAfter(run.readerVersions, outcomes);
    return InstallHistory(DefaultHistoryPath())
        .Add(InstallRecordsOf(module.FirmwareData(), outcomes, run), warning);
}
