#pragma once
// Whole update runs as a caller of the module makes them, for the matrix tests: a firmware
// file written with the project's writers, the module's Run in mode 2 on its own worker with
// the progress callback, a bound on the run's real time, and the reader reached again
// afterwards on a fresh connection where the old one is gone.
//
// Every run also proves that it changed nothing it does not own: after it, no controller
// whose flash none of the run's procedures writes holds other bytes than before, and the
// reader received no transfer frame (0x0F) for a target none of them talks to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "procedure_fixture.h"
#include "simulator/firmware/dispatch.h"
#include "tests/common/real_time.h"
#include "tests/common/record_text.h"
#include "update/update_dispatch.h"
#include "update_fixture.h"

namespace zvupd {

// The reader's versions before the update; the images carry kNew.
inline constexpr zv::sim::Version kOld{1, 8, 3};

// The packet length a matrix reader announces where its procedure would take more: an image of
// a few kilobytes then spans several packets on every port kind, so their order and their
// flags are on the road everywhere.
inline constexpr uint16_t kMatrixPacketLength = 1024;
// The fewest packets a row's image spans.
inline constexpr int kLeastPackets = 3;

// The most packets a procedure of the run announced for one image (or partition).
inline int MostPacketsAnnounced(ProgressRecord& progress) {
    std::lock_guard<std::mutex> lock(progress.mutex);
    int most = 0;
    for (const int total : progress.totals) most = std::max(most, total);
    return most;
}

inline constexpr zv::sim::Controller kEveryController[] = {
    zv::sim::Controller::Rfc,       zv::sim::Controller::Acc,      zv::sim::Controller::Bootloader,
    zv::sim::Controller::Fpga,      zv::sim::Controller::Keyboard, zv::sim::Controller::Wlan,
    zv::sim::Controller::Bluetooth, zv::sim::Controller::Barcode,  zv::sim::Controller::UsbController,
};

// Every controller of the reader holds an image of its own before a run, so that a stray
// erase shows as well as a stray write.
inline void HoldAnImageInEveryController(zv::sim::ReaderOptions& o) {
    uint32_t seed = 100;
    for (const zv::sim::Controller c : kEveryController) o.flash[c] = MakeTestImage(256, kOld, seed++);
}

// The simulated reader's description of a procedure of the update program, by its name.
inline const zv::sim::fw::ProcedureInfo* SimulatedProcedure(const char* name) {
    for (int p = 0; p <= static_cast<int>(zv::sim::fw::Procedure::RfcXmodem); ++p) {
        const auto& info = zv::sim::fw::InfoOf(static_cast<zv::sim::fw::Procedure>(p));
        if (std::strcmp(info.name, name) == 0) return &info;
    }
    return nullptr;
}

// The controller whose flash a procedure writes, by the controller type it serves; a module
// bank or an accessory has none, its image lands outside the reader's controllers.
inline std::optional<zv::sim::Controller> FlashOf(const zv::sim::fw::ProcedureInfo& p) {
    using zv::sim::Controller;
    constexpr std::pair<ControllerType, Controller> kFlash[] = {
        {CONTROLLER_FPGA, Controller::Fpga},   {CONTROLLER_RFC, Controller::Rfc},
        {CONTROLLER_ACC, Controller::Acc},     {CONTROLLER_BL, Controller::Bootloader},
        {CONTROLLER_KB, Controller::Keyboard}, {CONTROLLER_WLAN, Controller::Wlan},
        {CONTROLLER_BC, Controller::Barcode},
    };
    for (const auto& [type, controller] : kFlash)
        if (type == p.controller) return controller;
    return std::nullopt;
}

// What the procedures of a run own: the transfer targets they talk to and the controllers whose
// flash they write.
struct RunReach {
    std::set<uint8_t> targets;
    std::set<zv::sim::Controller> flash;
};

// The reader before a run: what it is (the dispatch looks at it), its flash, and the last
// command it had received.
struct ReaderBefore {
    unsigned readerType = 0;
    DispatchFacts facts;
    std::map<zv::sim::Controller, std::vector<uint8_t>> flash;
    uint64_t lastCommand = 0;
};

inline ReaderBefore LookAtReader(ProcedureRig& rig) {
    ReaderBefore before;
    before.readerType = rig.reader.GetReaderType();
    before.facts.readerRevision = rig.reader.GetReaderInfo().RfcInfo[13];
    before.facts.hardwareType = rig.reader.GetReaderInfo().RfcInfo[3];
    for (const zv::sim::Controller c : kEveryController) before.flash[c] = rig.Reader().FlashImage(c);
    for (const auto& c : rig.Reader().CommandLog()) before.lastCommand = std::max(before.lastCommand, c.seq);
    return before;
}

// The procedures the driver dispatches for the records of the run's file, as the simulated
// reader knows them.
inline RunReach ReachOfRun(ProcedureRig& rig, const ReaderBefore& before) {
    RunReach reach;
    for (const auto& [type, record] : rig.module.FirmwareData().controllerRecords) {
        DispatchFacts facts = before.facts;
        facts.hasPartitions = record->hasPartitions != 0;
        const DispatchRow* row = FindDispatchRow(type, before.readerType, facts);
        if (row == nullptr || row->action != DispatchAction::Run) continue;
        const zv::sim::fw::ProcedureInfo* p = SimulatedProcedure(row->Name());
        EXPECT_NE(p, nullptr) << row->Name() << " is unknown to the simulated reader";
        if (p == nullptr) continue;
        if (p->target != 0) reach.targets.insert(p->target);
        if (const auto c = FlashOf(*p)) reach.flash.insert(*c);
    }
    return reach;
}

// After a run: the flash of every controller the run does not own as it was, and no transfer
// frame to a target the run does not own.
inline void ExpectNothingElseTouched(ProcedureRig& rig, const ReaderBefore& before) {
    const RunReach reach = ReachOfRun(rig, before);
    for (const auto& [c, bytes] : before.flash) {
        if (reach.flash.count(c)) continue;
        EXPECT_TRUE(rig.Reader().FlashImage(c) == bytes)
            << "the run changed the flash of " << zv::sim::ControllerName(c) << ", which it does not own";
    }
    for (const auto& c : rig.Reader().CommandLog()) {
        if (c.seq <= before.lastCommand || c.command != 0x0F || c.data.size() < 2) continue;
        EXPECT_TRUE(reach.targets.count(c.data[0]))
            << "transfer frame (function " << static_cast<int>(c.data[1]) << ") to target "
            << static_cast<int>(c.data[0]) << ", which the run does not own";
    }
}

// What the caller of a run saw: the progress (texts, packets, the hook of ProgressRecord)
// and how the run ended.
struct RunWatch {
    ProgressRecord* progress = nullptr;
    std::mutex mutex;
    std::optional<int> end;  // 0 for CALLBACK_DONE, the code of CALLBACK_ERROR
};

inline int RecordRun(void* user, int code, int type, int n, int total, const char* text) {
    auto* watch = static_cast<RunWatch*>(user);
    if (type == CALLBACK_DONE || type == CALLBACK_ERROR) {
        std::lock_guard<std::mutex> lock(watch->mutex);
        if (!watch->end) watch->end = type == CALLBACK_DONE ? 0 : code;
    }
    return RecordProgress(watch->progress, code, type, n, total, text);
}

// The end of one run.
struct RunOutcome {
    int result = 1;      // the code the run ended with (1: no end was reported)
    bool ended = false;  // within its bound
};

// Runs `file` on the rig's reader in mode 2 on the module's worker, the reader looked for
// again after every reset (as the wizard's Repeat box does, so the reboot waits run). A run
// that has not ended after `boundRealMs` of real time is cancelled and waited for.
inline RunOutcome RunFile(ProcedureRig& rig, const std::string& file, int boundRealMs = 60000) {
    const ReaderBefore before = LookAtReader(rig);
    RunWatch watch;
    watch.progress = &rig.progress;
    rig.module.SetReconnectAlways(true);
    RunOutcome outcome;
    const int started =
        rig.module.Run(&watch, file.c_str(), nullptr, rig.logs.Path().c_str(),
                       RUN_FILE_CALLBACK | RUN_FLAG_THREAD | RUN_FLAG_NO_BAUD_SEARCH, RecordRun);
    if (started != 0) {
        outcome.result = started;
        outcome.ended = true;
        return outcome;
    }
    outcome.ended = rig.module.WaitForUpdateThread(static_cast<uint32_t>(ProgramMsFor(boundRealMs)));
    if (!outcome.ended) {
        rig.module.RequestCancel();
        rig.module.WaitForUpdateThread(zv::os::kInfinite);
    }
    ExpectNothingElseTouched(rig, before);
    std::lock_guard<std::mutex> lock(watch.mutex);
    if (watch.end) outcome.result = *watch.end;
    return outcome;
}

// Opens the rig's port kind to its reader again (as the user does on the Detect page after a
// broken connection) and reads the reader information; tries while the reader boots, for
// `realMs` of real time at most. True when the reader answered.
inline bool ReachReaderAgain(ProcedureRig& rig, int realMs = 10 * zvtest::kPeerRealMs) {
    if (rig.reader.GetPortType() != ZVDM_PORT_NONE &&
        rig.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD) != nullptr)
        return true;
    return zvtest::WaitUntil(
        [&rig] {
            if (rig.reader.GetPortType() != ZVDM_PORT_NONE) rig.reader.ClosePort();
            int opened = -1;
            switch (rig.kind_) {
                case zv::sim::TransportKind::Serial:
                    opened = rig.reader.OpenSerialPort(7);
                    break;
                case zv::sim::TransportKind::Usb:
                    opened = rig.reader.OpenUsbDevice(kUsbId);
                    break;
                default:
                    opened = rig.reader.OpenTcpConnection("127.0.0.1", rig.service->TcpPort());
                    break;
            }
            return opened == 0 && rig.reader.WritePortSetting("Timeout", ProcedureRig::RunTimeoutMs()) == 0 &&
                   rig.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD) != nullptr;
        },
        realMs);
}

// The version the reader reports for the controller after it was reached again: read by the
// host from the reader information where it has a place for it (RF controller, ACC, FPGA),
// else the version the simulated reader runs.
inline zv::sim::Version ReportedVersion(ProcedureRig& rig, zv::sim::Controller c) {
    const ReaderInfo& info = rig.reader.GetReaderInfo();
    switch (c) {
        case zv::sim::Controller::Rfc:
            return {info.RfcInfo[0], info.RfcInfo[1], info.RfcInfo[2]};
        case zv::sim::Controller::Acc:
            if (!info.IsModeValid(0x01)) return {};
            return {info.AccInfo[0], info.AccInfo[1], info.AccInfo[2]};
        case zv::sim::Controller::Fpga:
            return {info.FpgaInfo[0], info.FpgaInfo[1], info.FpgaInfo[2]};
        default:
            return rig.Reader().ControllerVersion(c);
    }
}

// The update logs a run kept in the rig's log folder (not the library's protocol and port
// logs), by name.
inline std::vector<std::string> KeptUpdateLogs(ProcedureRig& rig) {
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(rig.logs.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("FwUpdLogFile_")) logs.push_back(name);
    }
    return logs;
}

// The text of the update logs the last run kept (for the message of a failed check).
inline std::string KeptLogText(ProcedureRig& rig) {
    std::string text;
    for (const std::string& name : KeptUpdateLogs(rig)) text += TempDir::Read(rig.logs.File(name));
    return text;
}

// Removes what the last run left in the log folder.
inline void ClearLogFolder(ProcedureRig& rig) {
    for (const auto& entry : std::filesystem::directory_iterator(rig.logs.Path()))
        std::filesystem::remove_all(entry.path());
}

// ---- what some procedures need of their reader and file (both matrices) ----------------------

// An accessory of `type` on the reader's peripheral bus at `address`, running kOld, back two
// seconds after its reset.
inline zv::sim::PeripheralDevice AccessoryDevice(uint8_t type, uint8_t address) {
    zv::sim::PeripheralDevice d;
    d.type = type;
    d.busAddress = address;
    d.bootMs = 2000;
    d.firmware = kOld;
    return d;
}

// The accessory at `address` as the reader holds it now.
inline std::optional<zv::sim::PeripheralDevice> AccessoryAt(ProcedureRig& rig, uint8_t address) {
    for (const auto& d : rig.Reader().Peripherals())
        if (d.busAddress == address) return d;
    return std::nullopt;
}

// What the accessory at `address` holds in its flash, and the version it runs (nothing, and
// 0.0.0, without an accessory there).
inline std::vector<uint8_t> AccessoryFlash(ProcedureRig& rig, uint8_t address) {
    const auto d = AccessoryAt(rig, address);
    return d ? d->flash : std::vector<uint8_t>{};
}
inline zv::sim::Version AccessoryVersion(ProcedureRig& rig, uint8_t address) {
    const auto d = AccessoryAt(rig, address);
    return d ? d->firmware : zv::sim::Version{};
}

// The image as the firmware file carries it for a dispatch row's conversion.
inline std::vector<uint8_t> AsFileText(const std::vector<uint8_t>& image, Conversion conversion) {
    constexpr size_t kLine = 32;
    std::string text;
    const std::span<const uint8_t> bytes(image);
    switch (conversion) {
        case Conversion::None:
            return image;
        case Conversion::S2:
            for (size_t at = 0; at < image.size(); at += kLine)
                text += record_text::S2(static_cast<uint32_t>(at),
                                        bytes.subspan(at, std::min(kLine, image.size() - at)));
            text += record_text::SRecordLine('8', 3, 0, {});
            break;
        case Conversion::S3:
        case Conversion::S3Banked:
            text = record_text::S3Text(bytes, kLine);
            break;
        case Conversion::IntelHex:
            for (size_t at = 0; at < image.size(); at += kLine)
                text += record_text::HexData(static_cast<uint16_t>(at),
                                             bytes.subspan(at, std::min(kLine, image.size() - at)));
            text += record_text::HexEnd();
            break;
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace zvupd
