// The WLAN module (controller 8). UpdateWlanKermit (reader types 140, 396, 652, target
// 0x08) sends the image as one Kermit file, each sender packet the data of one upload frame,
// and reads the module's Kermit answer in each reply; the module then installs the file
// while the reader answers busy, and reports its new version after the reboot.
// UpdateWlanType64 (target 0x06) uploads the image itself in numbered packets, in up to
// four tries from the activate, and starts the module's internal update once.
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "library/reader/reader_info.h"
#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/kermit.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_session.h"

namespace {

constexpr uint16_t kWlanPacketLimit = 4000;
// TIME announced to the module: it gives up on the sender after this many seconds.
constexpr uint8_t kKermitTimeoutS = 15;
// The module answers "start internal update" with this while it installs the file.
constexpr uint8_t kModuleBusy = 0xFF;
constexpr uint32_t kBusyPauseMs = 5000;
// Tries of the type-64 transfer, each from the activate.
constexpr int kLastTry = 4;

TransferRequest Frame(uint8_t target, uint8_t function) {
    TransferRequest request;
    request.target = target;
    request.function = function;
    return request;
}

ActivateRules WlanActivate() {
    ActivateRules rules;
    rules.packetLimit = kWlanPacketLimit;
    return rules;
}

StepRules WlanStep(int failCode, int replySize = kSmallReply,
                   TargetErrorCode targetError = TargetErrorCode::StatusByteOnly) {
    StepRules rules;
    rules.failCode = failCode;
    rules.replySize = replySize;
    rules.targetError = targetError;
    return rules;
}

// The reboot wait of both procedures; the module installs its image meanwhile, and a window
// asks the user not to interrupt it. It goes when the wait is over, or at the latest when
// this function returns.
WaitEnd WaitForModule(TransferSession& s, ReaderWait wait) {
    std::optional<zv::os::InfoWindow> notice;
    WaitOptions options;
    options.shown = [&notice] {
        notice.emplace(
            "Please wait...\nwhile internal update is in progress.\n\nThis can take several minutes.\n"
            "Do NOT interrupt the update process!!!");
    };
    options.over = [&notice] { notice.reset(); };
    return s.WaitForReader(wait, options);
}

// ---- Kermit --------------------------------------------------------------------------------------

enum class PacketEnd : uint8_t { Taken, Refused, Cancelled };

// Sends one Kermit packet and judges the module's answer.
PacketEnd SendKermitPacket(TransferSession& s, const KermitPacket& packet) {
    s.PacketTick();
    const RunFields run = s.Run();
    TransferRequest request = Frame(TARGET_WLAN_KERMIT, FUNCTION_UPLOAD);
    request.parameter = static_cast<uint16_t>(run.currentPacket);
    request.flags = run.currentPacket < run.totalPackets ? kTransferFlagMore : 0x00;
    request.data = std::span<const uint8_t>(packet.bytes.data(), packet.length);
    s.Say("Upload Package %u...", static_cast<unsigned>(run.currentPacket)).ToLogNoLineEnd();

    // A packet carries its number (and its Kermit sequence number): one whose answer did not come
    // is sent again (kCountedPacketRewrite).
    const TransferReply reply = s.SendWrite(
        kCountedPacketRewrite, request, kSmallReply, AfterLoss::Probe,
        [&](int send, const TransferReply& r, bool) {
            s.Say("failed %d. time (error code = %d - %s)", send, r.error, s.ResultText(r.error)).ToLog();
        });
    if (reply.Cancelled()) return PacketEnd::Cancelled;
    if (reply.Failed()) {
        s.Say("failed (error code = %d - %s)", reply.error, s.ResultText(reply.error)).ToProgress().ToLog();
        return PacketEnd::Refused;
    }
    const int r = reply.Count();
    if (r < kReplyOverhead) {
        s.Say("failed: too less chars received (%d)", r).ToProgress().ToLog();
        return PacketEnd::Refused;
    }
    // A reader that refused the frame (busy, a wrong frame, a bootloader error) did not pass the
    // packet on: the module's file is incomplete, whatever the module's answer would say.
    if (reply.Status() != kTransferStatusOk) {
        s.Say("failed (status byte = 0x%02X)", reply.Status()).ToProgress().ToLog();
        return PacketEnd::Refused;
    }
    if (r > kReplyOverhead) {
        // The module's answer stands behind the status, up to its EOL before the check.
        uint8_t sequence = 0, type = 0;
        const uint8_t* data = nullptr;
        size_t dataLength = 0;
        const char* problem = nullptr;
        std::string unexpected;
        if (!KermitParsePacket(reply.frame.data() + 6, static_cast<size_t>(r - 9), &sequence, &type, &data,
                               &dataLength)) {
            problem = "Kermit response packet failure";
        } else if (type == kKermitError) {
            problem = "Error response packet";
        } else if (type == kKermitNak) {
            problem = "NAK response packet";
        } else if (type != kKermitAck) {
            unexpected = FormatMessage("Unexpected response packet (%c)", type);
            problem = unexpected.c_str();
        }
        if (problem != nullptr) {
            s.Say("%s", problem).ToProgress().ToLog();
            return PacketEnd::Refused;
        }
    }
    s.Say("OK").ToLog();
    return PacketEnd::Taken;
}

// "4. Step": starts the module's internal update and asks again while it answers busy. A
// module busy beyond the bound fails (-416); a cancel ends with -417 (the module goes on
// installing by itself).
bool StartKermitUpdate(TransferSession& s) {
    const zv::os::Deadline bound(kFlashBusyLimitMs);
    // The module installing its image is a wait the user sees.
    const TransferSession::Waiting installing(s, "Waiting for the WLAN module to install its image",
                                              kFlashBusyLimitMs);
    for (;;) {
        const TransferReply reply = s.Exchange(Frame(TARGET_WLAN_KERMIT, FUNCTION_RESET), kLargeReply);
        if (reply.Cancelled()) return false;
        if (reply.Failed()) {
            s.Say("failed").ToProgress().ToLog();
            s.Say("%s", s.ErrorText(reply.error).c_str()).ToLog();
            s.Fail(UPD_ERR_RESET);
            return false;
        }
        if (!reply.HasStatus()) {
            s.Say("failed: too less chars received (%d)", reply.Count())
                .ToProgress()
                .AppendDump(reply.frame)
                .ToLog();
            s.Fail(UPD_ERR_RESET);
            return false;
        }
        if (reply.Status() == kTransferStatusOk) return true;
        if (reply.Status() != kModuleBusy) {
            s.Say("failed (status byte = 0x%02X)", reply.Status()).ToProgress().ToLog();
            s.Fail(UPD_ERR_RESET);
            return false;
        }
        s.Say("busy").ToProgress().ToLog();
        if (bound.Expired()) {
            s.Say("failed (still busy after %d seconds)", static_cast<int>(kFlashBusyLimitMs / 1000))
                .ToProgress()
                .ToLog();
            s.Fail(UPD_ERR_RESET);
            return false;
        }
        if (!s.Pause(kBusyPauseMs)) return false;
    }
}

// After the reboot: the module's version (reader information mode 0x09) and its state
// (diagnostic mode 0x04, bit 3 of the first byte: an error).
void ReportModule(TransferSession& s) {
    // After a cancel nothing more goes to the reader, reads included.
    if (s.CancelInEffect()) return;
    std::array<uint8_t, 32> info{};
    std::array<uint8_t, 32> diag{};
    int length = 0;
    const int rcInfo = s.ReadInfoMode(0x09, info, length);
    const int rcDiag = s.ReadDiagnostic(0x04, diag, length);
    if (rcInfo == 0 && rcDiag == 0) {
        s.Say("WiFi-FW: %u.%u.%u\nWiFi-State: %s", info[0], info[1], info[2],
              (diag[0] & 0x08) ? "Error" : "Ok")
            .ToProgress()
            .ToLog();
    } else {
        s.Say("Cannot read WiFi info").ToProgress().ToLog();
    }
}

}  // namespace

static int UpdateWlanKermit(TransferSession& s) {
    FirmwareControllerRecord* record = s.SingleRecord(CONTROLLER_WLAN);
    if (record == nullptr) return 0;
    const auto& wlan = s.Run().readerInfo.WlanModuleInfo;
    const auto title = [&] {
        s.Say("Firmware Update of WLAN-Modul from V%u.%u.%u to V%s", wlan[0], wlan[1], wlan[2],
              record->firmwareVersion.c_str())
            .ToProgress()
            .ToLog();
    };
    title();
    int major = 0, minor = 0, patch = 0;
    if (std::sscanf(record->firmwareVersion.c_str(), "%i.%i.%i", &major, &minor, &patch) < 3) {
        s.Say("Corrupt version information").ToProgress().ToLog();
        s.Fail(UPD_ERR_FILE_CORRUPTION);
        return 0;
    }
    if (major == wlan[0] && minor == wlan[1] && patch == wlan[2]) {
        s.Say("No update required").ToProgress().ToLog();
        s.ClearLastError();
        return 0;
    }
    // An empty image is still one (empty) file; a size the data does not hold is no image.
    if (record->dataSize < 0 || static_cast<size_t>(record->dataSize) > record->Image().size()) {
        std::span<const uint8_t> none;
        s.ImageOf({}, 0, none);
        return 0;
    }
    s.ProgressReset();
    s.SaveTimeout();
    s.SaveUsbDeviceId();
    title();
    if (!s.Pause(1000)) return 0;

    s.Say("1. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    if (!s.Activate(Frame(TARGET_WLAN_KERMIT, FUNCTION_ACTIVATE), WlanActivate())) return 0;
    s.SetTimeout(s.Run().maxTimeout);
    s.ProgressTotal();

    s.Say("2. Step: Delete Flash...").ToProgressNoLineEnd().ToLogNoLineEnd();
    if (!s.Step(Frame(TARGET_WLAN_KERMIT, FUNCTION_DELETE), WlanStep(UPD_ERR_DELETE_FLASH))) return 0;
    s.SetTimeout(s.Run().maxTimeout / 2);

    s.Say("3. Step: Upload and flash Data...").ToProgressNoLineEnd().ToLog();
    KermitSession kermit;
    kermit.SetTimeout(kKermitTimeoutS);
    KermitSender sender(kermit, record->firmwareFile, record->Image().data(),
                        static_cast<size_t>(record->dataSize));
    if (!sender.NameFits()) {
        // The file name does not fit a File-Header packet.
        s.Say("failed (file name \"%s\" is longer than %d characters)", record->firmwareFile.c_str(),
              static_cast<int>(kKermitMaxFileName))
            .ToProgress()
            .ToLog();
        s.Fail(UPD_ERR_UPLOAD);
        return 0;
    }
    s.ProtocolLogOff();
    s.SetPacketTotal(static_cast<int>(sender.PacketCount()));
    s.RestartPacketCount();
    s.ProgressTotal();
    // Each packet is made as it goes out. A refused packet ends the transfer, and so does a
    // cancel (the module gives the transfer up by its timeout).
    KermitPacket packet;
    while (sender.Next(packet)) {
        const PacketEnd end = SendKermitPacket(s, packet);
        if (end == PacketEnd::Taken) continue;
        if (end == PacketEnd::Refused) s.Fail(UPD_ERR_UPLOAD);
        break;
    }
    if (s.StopsOnCancelOrFailure()) return 0;

    s.Say("OK").ToProgress();
    s.Say("4. Step: Start internal Update...").ToProgressNoLineEnd().ToLogNoLineEnd();
    if (!StartKermitUpdate(s)) return 0;
    s.Say("OK").ToProgress().ToLog();
    const WaitEnd rebooted = WaitForModule(s, ReaderWait::WlanKermitReboot);
    if (EndsTheProcedure(rebooted)) return 0;
    if (rebooted == WaitEnd::Back) ReportModule(s);
    s.RestoreTimeout();
    s.Finish();
    return 0;
}

// ---- type 64 --------------------------------------------------------------------------------------

namespace {

// The activate frame: with the reader's revision and assembly bytes unless both are 0.
TransferRequest Type64Activate(const ReaderInfo& info, uint8_t& assembly) {
    TransferRequest request = Frame(TARGET_WLAN, FUNCTION_ACTIVATE);
    const uint8_t revision = info.RfcInfo[13];
    assembly = info.RfcInfo[14];
    if (revision != 0 || assembly != 0) {
        request.flags = kTransferFlagExtended;
        request.parameter = static_cast<uint16_t>(0x0300 | revision);
        request.data = std::span<const uint8_t>(&assembly, 1);
    }
    return request;
}

UploadRules Type64Upload() {
    UploadRules rules;
    rules.target = TARGET_WLAN;
    rules.numbers = PacketNumbers::CountedSentAgain;
    rules.sendFailureLog = SendFailureLog::PerSend;
    rules.transferFailureText = false;
    rules.targetError = TargetErrorCode::Bootloader;
    return rules;
}

// Between two tries after a transfer failure, a TCP reader is connected anew. False when it
// does not come back (-411), or on a cancel.
bool ReconnectBetweenTries(TransferSession& s) {
    if (s.Port() != PortKind::Tcp) return true;
    const WaitEnd end = s.WaitForReader(ReaderWait::WlanType64RetryReconnection);
    if (end == WaitEnd::Back) return true;
    if (end != WaitEnd::Cancelled) s.Fail(UPD_ERR_UPLOAD);
    return false;
}

}  // namespace

static int UpdateWlanType64(TransferSession& s) {
    FirmwareControllerRecord* record = s.SingleRecord(CONTROLLER_WLAN);
    if (record == nullptr) return 0;
    s.ProgressReset();
    s.SaveTimeout();
    s.SaveUsbDeviceId();
    const auto& w = s.Run().readerInfo.WlanModuleInfo;
    s.Say("Firmware Update of WLAN-Modul from V%d.%d.%d to V%s", w[0] << 8 | w[1], w[2] << 8 | w[3],
          w[4] << 8 | w[5], record->firmwareVersion.c_str())
        .ToProgress()
        .ToLog();
    std::span<const uint8_t> image;
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;
    if (!s.Pause(1000)) return 0;
    s.Say("1. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();

    uint8_t assembly = 0;
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) s.RestoreTimeout();
        if (!s.Activate(Type64Activate(s.Run().readerInfo, assembly), WlanActivate())) return 0;
        s.BeginTransfer(image.size());
        s.Say("2. Step: Delete Flash...").ToProgressNoLineEnd().ToLogNoLineEnd();
        if (!s.Step(Frame(TARGET_WLAN, FUNCTION_DELETE), WlanStep(UPD_ERR_DELETE_FLASH))) return 0;
        s.SetTimeout(s.Run().maxTimeout / 2);
        s.Say("3. Step: Upload and flash Data...").ToProgressNoLineEnd().ToLog();
        s.ProtocolLogOff();
        const UploadOutcome outcome = s.Upload(image, Type64Upload());
        if (outcome.end == UploadOutcome::Done || outcome.end == UploadOutcome::Cancelled) break;
        const int next = attempt + 1;
        if (next > kLastTry) {
            if (outcome.end == UploadOutcome::StatusFailed) {
                s.GiveUp("Reader");
            } else {
                s.Fail(UPD_ERR_UPLOAD);
            }
            break;
        }
        s.AnnounceRetry(next);
        if (outcome.end == UploadOutcome::TransferFailed && !ReconnectBetweenTries(s)) break;
        if (!s.Pause(1000)) return 0;
        s.Say("1. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    }
    if (s.StopsOnCancelOrFailure()) return 0;

    s.Say("OK").ToProgress();
    s.Say("4. Step: Start internal Update...").ToProgressNoLineEnd().ToLogNoLineEnd();
    // The start restarts the reader once the module is done: an answer lost, damaged or saying
    // it failed goes on to the reboot wait, and the version read back decides.
    StepRules start = WlanStep(UPD_ERR_RESET, kLargeReply, TargetErrorCode::Bootloader);
    start.restarts = true;
    if (!s.Step(Frame(TARGET_WLAN, FUNCTION_START_UPDATE), start)) return 0;
    if (EndsTheProcedure(WaitForModule(s, ReaderWait::WlanType64Reboot))) return 0;
    s.RestoreTimeout();
    s.Finish();
    return 0;
}

// ---- the family's description ---------------------------------------------------------------
namespace {

// The module fed with Kermit packets installs the image it was handed when its internal update
// starts, and says so when it is done.
constexpr FlashRules kWlanKermitFlash{.target = TARGET_WLAN_KERMIT, .steps = kInstallerSteps};

// The module of type 64 writes each packet as it comes; the start of its internal update
// confirms the image and restarts the reader.
constexpr FlashStep kWlanType64Steps[] = {
    {FlashRoad::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {FlashRoad::Frame, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashEndsImage},
    {FlashRoad::Frame, FUNCTION_START_UPDATE, kFlashConfirms | kFlashRestarts,
     kFlashConfirms | kFlashRestarts, UPD_ERR_RESET},
};
constexpr FlashRules kWlanType64Flash{.target = TARGET_WLAN, .steps = kWlanType64Steps};

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr const char* kThreeMinutes = "failed after 3 min elapsed.";

constexpr ReaderWaitRow kWlanKermitWaits[] = {
    {.wait = ReaderWait::WlanKermitReboot,
     .title = kRebootTitle,
     .pauseMs = 5000,
     .deadlineS = 180,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText,
     .failText = kThreeMinutes},
};

// The reader types and records it serves.
constexpr FamilyCase kWlanKermitServes[] = {
    {CONTROLLER_WLAN, CONTROLLER_WLAN, {140, 396, 652}, DispatchCondition::Always, Conversion::None},
};

}  // namespace

constexpr Family kWlanKermitFamily{.name = "UpdateWlanKermit",
                                   .steps = UpdateWlanKermit,
                                   .flash = &kWlanKermitFlash,
                                   .waits = kWlanKermitWaits,
                                   .serves = kWlanKermitServes};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kWlanType64Waits[] = {
    {.wait = ReaderWait::WlanType64RetryReconnection,
     .pauseMs = 2000,
     .deadlineS = 30,
     .tcp = PortPoll::Reconnect,
     .timeout1000 = true,
     .doneText = kOkText},
    {.wait = ReaderWait::WlanType64Reboot,
     .title = "Waiting for end of internal Update and reboot of Reader...",
     .pauseMs = 5000,
     .deadlineS = 180,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText,
     .failText = kThreeMinutes},
};

// The reader types and records it serves.
constexpr FamilyCase kWlanType64Serves[] = {
    {CONTROLLER_WLAN, CONTROLLER_WLAN, {64}, DispatchCondition::Always, Conversion::None},
};

}  // namespace

constexpr Family kWlanType64Family{.name = "UpdateWlanType64",
                                   .steps = UpdateWlanType64,
                                   .flash = &kWlanType64Flash,
                                   .waits = kWlanType64Waits,
                                   .serves = kWlanType64Serves};
