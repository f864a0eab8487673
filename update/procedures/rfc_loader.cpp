// The RF controller (controller 2, target 0x03) of the mid-range, long-range and UHF
// readers, updated through the reader's flash loader: host command 0x55 starts the loader,
// the port is re-established where the start cost the connection, then activate, delete
// flash, upload (the last packet writes the flash), reset of the loader, the wait for the
// reboot and a read of configuration block 1 (status 0x10: the reader fell back to its
// factory defaults).
//
// Six procedures share that sequence; what tells them apart is a row of kMembers. Types 62,
// 63 and 64 add a CPU reset when the reader's input query asks for one and a wait until the
// user presses a button on the reader, with an information window on the screen.
#include <cstdio>
#include <optional>
#include <span>

#include "library/reader/reader_terms.h"
#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_session.h"

namespace {

constexpr uint8_t kCmdStartFlashLoader = 0x55;
constexpr uint8_t kCmdReadInput = 0x74;
constexpr uint8_t kCmdCpuReset = 0x63;
constexpr uint8_t kStatusCpuResetNeeded = 0x10;
constexpr uint8_t kStatusFactoryDefaults = 0x10;
constexpr uint8_t kRevisionMark = 0x03;  // high parameter byte of the revision activate frame
constexpr int kTries = 4;                // tries of the upload before the procedure gives up
constexpr int64_t kCpuResetDeadlineMs = 20 * 1000;
constexpr int64_t kButtonDeadlineMs = 30 * 1000;
constexpr uint32_t kInternalUpdateMs = 10000;

constexpr const char* kPressToStart =
    "Please press the\n\nPower-On Button shortly\n\nto start the update process.";
constexpr const char* kPressToFinish =
    "Please press the\n\nPower-On Button shortly\n\nto finish the update process.";
constexpr const char* kScanToStart =
    "Please press one second long\n\nthe Scan-Button\n\nto start the update process.";

enum class ActivateForm : uint8_t {
    Flags,             // ends after the flags byte (reader type 43)
    Standard,          // all ten header bytes, zero
    ByRevision,        // the revision frame unless revision and assembly are both 0
    ByRevisionType77,  // type 77: ByRevision after the version-2.9 rule; type 54: Standard
};

// When the user presses the button on the reader.
enum class Button : uint8_t {
    None,
    Early,  // before the flash loader starts
    Late,   // after the upload, before the reset
};

struct Member {
    bool bankItems = false;  // a bank item's record and title, the 7-byte activate frame
    // Before the loader starts: the probe that tells a CPU reset is over (0: no CPU-reset
    // check), and the information window of the button wait (nullptr: none).
    uint8_t cpuResetProbe = 0;
    const char* buttonWindow = nullptr;
    bool buttonOnSerialOnly = false;  // the CPU-reset check and the button only on a serial port
    bool buttonByReaderInfo = false;  // early or late, by the reader's versions and flash size
    // Re-establishing the port after the loader start: a reconnection on every port, or the
    // counted USB re-enumeration only.
    std::optional<ReaderWait> reconnection = std::nullopt;
    std::optional<ReaderWait> enumeration = std::nullopt;
    uint32_t pauseBeforeActivateMs = 0;
    ActivateForm activate = ActivateForm::Standard;
    bool activateStatusText = false;       // "failed (status byte = 0x%02X - %s)"
    bool unansweredActivateIsTry = false;  // an activate without an answer is a failed try, not the end
    uint16_t packetLimit = 0;
    uint16_t serialCap = 0;
    PacketNumbers numbers = PacketNumbers::Zero;  // CountedSentAgain: a failed send sent again
    bool halfTimeoutForUpload = false;  // the port "Timeout" is half the reader's maximum while uploading
    uint32_t pauseBeforeRetryMs = 0;
    std::optional<ReaderWait> retryReconnection = std::nullopt;  // TCP, before a try after a lost answer
    bool restoreAfterReset = false;
    bool internalUpdate = false;  // "Waiting for end of internal Update..." before the reboot wait
    ReaderWait reboot{};          // after the loader's reset, which restarts the reader
    // A reader not back after the reboot wait ends the procedure at once (no configuration
    // check, no "Ready"); one that is back gets a second before it is asked.
    bool endsWhenNotBack = false;
};

using RW = ReaderWait;
using AF = ActivateForm;
using PN = PacketNumbers;

constexpr Member kType43{.reconnection = RW::RfcType43Reconnection,
                         .activate = AF::Flags,
                         .packetLimit = 528,
                         .reboot = RW::RfcType43Reboot};
constexpr Member kBanks{.bankItems = true,
                        .reconnection = RW::RfcBanksReconnection,
                        .pauseBeforeActivateMs = 5000,
                        .activate = AF::ByRevision,
                        .packetLimit = 4000,
                        .numbers = PN::Counted,
                        .pauseBeforeRetryMs = 5000,
                        .reboot = RW::RfcBanksReboot};
constexpr Member kType54{.reconnection = RW::RfcType54Reconnection,
                         .pauseBeforeActivateMs = 5000,
                         .activate = AF::ByRevisionType77,
                         .activateStatusText = true,
                         .packetLimit = 4000,
                         .pauseBeforeRetryMs = 5000,
                         .reboot = RW::RfcType54Reboot};
constexpr Member kType50{.enumeration = RW::RfcType50LoaderEnumeration,
                         .pauseBeforeActivateMs = 1000,
                         .packetLimit = 4000,
                         .serialCap = 256,
                         .numbers = PN::CountedSentAgain,
                         .reboot = RW::RfcType50Reboot,
                         .endsWhenNotBack = true};
constexpr Member kType62{.cpuResetProbe = 0x52,
                         .buttonWindow = kScanToStart,
                         .buttonOnSerialOnly = true,
                         .enumeration = RW::RfcType62LoaderEnumeration,
                         .pauseBeforeActivateMs = 1000,
                         .packetLimit = 256,
                         .numbers = PN::CountedSentAgain,
                         .restoreAfterReset = true,
                         .reboot = RW::RfcType62Reboot,
                         .endsWhenNotBack = true};
constexpr Member kType64{.cpuResetProbe = 0x65,
                         .buttonWindow = kPressToStart,
                         .buttonByReaderInfo = true,
                         .reconnection = RW::RfcType64Reconnection,
                         .pauseBeforeActivateMs = 5000,
                         .activate = AF::ByRevision,
                         .unansweredActivateIsTry = true,
                         .packetLimit = 4000,
                         .numbers = PN::CountedSentAgain,
                         .halfTimeoutForUpload = true,
                         .pauseBeforeRetryMs = 5000,
                         .retryReconnection = RW::RfcType64RetryReconnection,
                         .internalUpdate = true,
                         .reboot = RW::RfcType64Reboot};

TransferRequest RfcFrame(uint8_t function) {
    TransferRequest request;
    request.target = TARGET_RFC;
    request.function = function;
    return request;
}

// Reader type 77 with RFC firmware 2.9 reports its revision wrongly: it is read from the
// hardware type of fresh reader information (bit 3 clear: revision 1). False when that
// information cannot be read (-410 set).
bool ApplyType77Rule(TransferSession& s) {
    if (s.ReaderType() != 77) return true;
    const auto& rfc = s.Run().readerInfo.RfcInfo;
    if (rfc[0] != 2 || rfc[1] != 9) return true;
    const ReaderInfo* fresh = s.ReadReaderInfo(ZVDM_FRAME_ADVANCED);
    if (fresh == nullptr) {
        s.Fail(UPD_ERR_ACTIVATION);
        return false;
    }
    s.CorrectReaderRevision((fresh->RfcInfo[3] & 0x08) != 0 ? 0 : 1);
    return true;
}

// The activate frame of this try; `data` keeps the assembly byte of the revision frame.
TransferRequest ActivateFrame(TransferSession& s, const Member& member, uint8_t& data) {
    TransferRequest request = RfcFrame(FUNCTION_ACTIVATE);
    const auto& rfc = s.Run().readerInfo.RfcInfo;
    if (member.bankItems && s.Run().bankDefined) {
        request.form = FrameForm::Function;
        return request;
    }
    ActivateForm form = member.activate;
    if (form == ActivateForm::ByRevisionType77)
        form = s.ReaderType() == 77 ? ActivateForm::ByRevision : ActivateForm::Standard;
    if (form == ActivateForm::Flags) request.form = FrameForm::WithFlags;
    if (form == ActivateForm::ByRevision && (rfc[13] != 0 || rfc[14] != 0)) {
        request.flags = kTransferFlagExtended;
        request.parameter = static_cast<uint16_t>(kRevisionMark << 8 | rfc[13]);
        data = rfc[14];
        request.data = std::span<const uint8_t>(&data, 1);
    }
    return request;
}

// A reader that asks for a CPU reset (input query answering 0x10) gets one and is waited
// for with `probe` until it answers again (20 s from the end of the first pause). False when
// it does not (-416 set), or on a cancel.
bool CpuResetIfAsked(TransferSession& s, uint8_t probe) {
    const int asked = s.Query(kCmdReadInput);
    if (asked == UPD_ERR_CANCELED) return false;
    if (asked != kStatusCpuResetNeeded) {
        zv::os::SleepMs(1);
        return true;
    }
    const int reset = s.Command(kCmdCpuReset);
    if (reset == UPD_ERR_CANCELED) return false;
    s.Say("Waiting for CPU Reset...").ToProgressNoLineEnd().ToLogNoLineEnd();
    // A reader that refuses the reset it asked for does not restart: waiting for it would end
    // with "OK" on a reset that never was, and the loader would not start.
    if (reset > 0) {
        s.Say("refused (status byte = 0x%02X - %s)", reset, s.ResultText(reset)).ToProgress().ToLog();
        s.Fail(UPD_ERR_RESET);
        return false;
    }
    const TransferSession::Waiting waiting(s, "Waiting for CPU Reset", 1000 + kCpuResetDeadlineMs);
    if (!s.Pause(1000)) return false;
    const zv::os::Deadline deadline(kCpuResetDeadlineMs);
    s.SetTimeoutText("1000");
    // The reset's answer may be lost as the reader restarts: the line is probed within the poll's
    // time-out before each poll, so the wait ends by its deadline.
    const auto poll = [&] {
        const int line = s.ProbeWithinTimeout();
        return line < 0 ? line : s.Query(probe);
    };
    for (int rc = poll(); rc != 0; rc = poll()) {
        if (rc == UPD_ERR_CANCELED) return false;
        if (deadline.Expired()) {
            s.RestoreTimeout();
            s.Say("failed after 20s elapsed.").ToProgress().ToLog();
            s.Fail(UPD_ERR_RESET);
            return false;
        }
        if (!s.Pause(10)) return false;
    }
    s.RestoreTimeout();
    s.Say("OK").ToProgress().ToLog();
    zv::os::SleepMs(1);
    return true;
}

// Waits (30 s) until the user has pressed the reader's button, with `window` on the screen
// while the button is not pressed yet. False when the procedure ends (the query's code,
// -419, or a cancel).
bool WaitForButton(TransferSession& s, const char* window) {
    const auto pressed = [&] { return s.ButtonPressed(); };
    const auto queryFailed = [&](int rc) {
        if (rc == UPD_ERR_CANCELED) return;  // the procedure has ended the cancel's way
        s.Say("%s", s.ErrorText(rc).c_str()).ToProgress().ToLog();
        s.Fail(rc);
    };
    if (const int rc = s.Query(kCmdReadInput); rc != 0) {
        queryFailed(rc);
        return false;
    }
    if (pressed()) return true;
    zv::os::InfoWindow shown(window);
    const TransferSession::Waiting waiting(s, "Waiting for the button of the Reader to be pressed",
                                           kButtonDeadlineMs + 1000);
    const zv::os::Deadline deadline(kButtonDeadlineMs);
    bool seen = false;
    bool late = false;
    for (;;) {
        if (!s.Pause(1000)) return false;
        late = deadline.Expired();
        if (const int rc = s.Query(kCmdReadInput); rc != 0) {
            queryFailed(rc);
            break;
        }
        if (pressed()) {
            seen = true;
            break;
        }
        zv::os::SleepMs(1);
        if (late) break;
    }
    if (s.EndedOnCancel()) return false;
    // A press seen on the pass that crossed the deadline still counts.
    if (late && !seen) {
        s.Say("Press Button by User failed after 30s elapsed.").ToProgress().ToLog();
        s.Fail(UPD_ERR_RECONNECT);
    }
    return !s.Failed();
}

// The late-button case of reader type 64: RFC firmware above 0.11.0, bootloader 2.4 or
// later, and a flash of at least 1024 KB.
Button ButtonOfType64(const ReaderInfo& info) {
    const auto& rfc = info.RfcInfo;
    const auto& bl = info.RfcBootloaderInfo;
    const bool newFirmware = rfc[0] > 0 || rfc[1] > 11 || (rfc[1] == 11 && rfc[2] > 0);
    const bool newBootloader = bl[0] > 2 || (bl[0] == 2 && bl[1] >= 4);
    int32_t flashKb = 0;
    if (info.IsModeValid(0x12)) {
        const auto& cpu = info.RfcCpuInfo;
        flashKb =
            static_cast<int32_t>(static_cast<uint32_t>(cpu[4]) << 24 | cpu[5] << 16 | cpu[6] << 8 | cpu[7]);
    }
    return newFirmware && newBootloader && flashKb >= 1024 ? Button::Late : Button::Early;
}

// Activate, delete and the upload, repeated from the activate after a failed upload (and,
// for type 64, after an activate without an answer). False when the procedure ends here.
bool TransferImage(TransferSession& s, const Member& member, std::span<const uint8_t> image) {
    ActivateRules activate;
    activate.packetLimit = member.packetLimit;
    activate.serialCap = member.serialCap;
    activate.statusText = member.activateStatusText;
    StepRules erase;
    erase.failCode = UPD_ERR_DELETE_FLASH;
    UploadRules upload;
    upload.target = TARGET_RFC;
    upload.numbers = member.numbers;
    const bool sentAgain = member.numbers == PacketNumbers::CountedSentAgain;
    upload.sendFailureLog = sentAgain ? SendFailureLog::PerSend : SendFailureLog::None;
    upload.transferFailureText = !sentAgain;
    upload.targetError = TargetErrorCode::Bootloader;

    s.Say("2. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    for (int tryNumber = 1;; ++tryNumber) {
        if (member.activate == ActivateForm::ByRevisionType77 && !ApplyType77Rule(s)) return false;
        uint8_t assembly = 0;
        const TransferRequest frame = ActivateFrame(s, member, assembly);
        bool answered = true;  // false: a try lost for want of an answer
        bool activated = false;
        if (member.unansweredActivateIsTry) {
            const TransferReply reply = s.Exchange(frame, kSmallReply);
            if (reply.Cancelled()) return false;
            if (reply.Failed()) {
                s.Say("failed (error code = %d - %s)", reply.error, s.ResultText(reply.error))
                    .ToProgress()
                    .ToLog();
                answered = false;
            } else {
                if (!s.JudgeActivate(reply, activate)) return false;
                activated = true;
            }
        } else {
            if (!s.Activate(frame, activate)) return false;
            activated = true;
        }
        if (activated) {
            s.BeginTransfer(image.size());
            s.NoteFactoryDefaults(false);
            s.Say("3. Step: Delete Flash...").ToProgressNoLineEnd().ToLogNoLineEnd();
            if (!s.Step(RfcFrame(FUNCTION_DELETE), erase)) return false;
            if (member.halfTimeoutForUpload) s.SetTimeout(s.Run().maxTimeout / 2);
            s.Say("4. Step: Upload and flash Data...").ToProgressNoLineEnd().ToLog();
            s.ProtocolLogOff();
            const UploadOutcome outcome = s.Upload(image, upload);
            if (outcome.end == UploadOutcome::Done || outcome.end == UploadOutcome::Cancelled) break;
            answered = outcome.end != UploadOutcome::TransferFailed;
        }
        // A failed try.
        if (tryNumber >= kTries) {
            if (activated) {
                s.GiveUp();
            } else {
                s.Fail(UPD_ERR_ACTIVATION);
            }
            break;
        }
        s.AnnounceRetry(tryNumber + 1);
        if (member.retryReconnection && !answered && s.Port() == PortKind::Tcp) {
            // A connection that lost an answer is made anew before the next try.
            const WaitEnd reconnected = s.WaitForReader(*member.retryReconnection);
            if (reconnected == WaitEnd::Cancelled) return false;
            if (reconnected != WaitEnd::Back) {
                if (activated) {
                    s.GiveUp();
                } else {
                    s.Fail(UPD_ERR_ACTIVATION);
                }
                break;
            }
        }
        if (!s.Pause(member.pauseBeforeRetryMs)) return false;
        s.Say("2. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    }
    if (s.StopsOnCancelOrFailure()) return false;
    s.Say("OK").ToProgress();
    return true;
}

// Configuration block 1 read after the reboot: status 0x10 tells that the reader fell back
// to its factory defaults, which the driver then reports.
void CheckConfiguration(TransferSession& s) {
    if (s.ReadConfigBlock(1) == kStatusFactoryDefaults) s.NoteFactoryDefaults(true);
}

int UpdateThroughLoader(TransferSession& s, const Member& member) {
    FirmwareControllerRecord* record =
        member.bankItems ? s.RecordOfCurrentBank(CONTROLLER_RFC) : s.SingleRecord(CONTROLLER_RFC);
    if (record == nullptr) return 0;
    s.ProgressReset();
    s.SaveTimeout();
    s.SaveUsbDeviceId();
    if (member.bankItems && s.Run().bankDefined) {
        s.Say("Firmware Update of RFC (Bank %u) to V%s", record->bankNumber, record->firmwareVersion.c_str())
            .ToProgress()
            .ToLog();
    } else {
        const auto& rfc = s.Run().readerInfo.RfcInfo;
        s.Say("Firmware Update of RFC from V%d.%d.%d to V%s", rfc[0], rfc[1], rfc[2],
              record->firmwareVersion.c_str())
            .ToProgress()
            .ToLog();
    }
    std::span<const uint8_t> image;
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;

    Button button = Button::None;
    if (member.buttonWindow != nullptr && (!member.buttonOnSerialOnly || s.Port() == PortKind::Serial)) {
        button = member.buttonByReaderInfo ? ButtonOfType64(s.Run().readerInfo) : Button::Early;
        if (!CpuResetIfAsked(s, member.cpuResetProbe)) return 0;
    }
    if (button == Button::Early && !WaitForButton(s, member.buttonWindow)) return 0;

    // The wait that finds the reader in its loader where the loader's start costs the connection.
    // The loader of the late-button readers starts in place: the port stays as it is.
    std::optional<ReaderWait> reach;
    if (member.reconnection && button != Button::Late) reach = member.reconnection;
    if (member.enumeration && s.Port() == PortKind::Usb) reach = member.enumeration;
    // A stop once the loader may run, before its flash was touched: the loader's reset gives the
    // reader back (found again first where the wait for it did not end with it there). A failure
    // once it may run leaves the reader there, and the log says so.
    LoaderWayBack way{.reach = reach,
                      .port = s.Port(),
                      .settleMs = member.pauseBeforeActivateMs,
                      .targetError = TargetErrorCode::Bootloader,
                      .reboot = member.reboot};
    const auto stopped = [&] {
        s.GiveBackFromLoader(way);
        return 0;
    };

    s.Say("1. Step: Start the Flash Loader in the Reader...").ToProgressNoLineEnd().ToLogNoLineEnd();
    const int rc = s.Command(kCmdStartFlashLoader);
    if (s.AnswerCut()) {
        way.started = true;
        return stopped();
    }
    if (rc == UPD_ERR_CANCELED) return 0;
    if (rc != 0 && rc != 0x10) {
        s.Say("failed").ToProgress().ToLog();
        s.Say("%s", s.ErrorText(rc).c_str()).ToLog();
        if (AnswerLost(rc)) s.TellLoaderMayRun();
        s.Fail(UPD_ERR_ACTIVATION);
        return 0;
    }
    s.Say("OK").ToProgress().ToLog();
    way.started = true;
    if (reach && s.WaitForReader(*reach) != WaitEnd::Back) return stopped();
    way.reach.reset();
    if (!s.Pause(member.pauseBeforeActivateMs)) return stopped();

    if (!TransferImage(s, member, image)) return stopped();
    if (button == Button::Late && !WaitForButton(s, member.buttonWindow)) return stopped();

    s.Say("5. Step: Reset Bootloader...").ToProgressNoLineEnd().ToLogNoLineEnd();
    StepRules reset;
    reset.failCode = UPD_ERR_RESET;
    // The whole image is in the flash: where the reset's answer is lost or says it failed, the
    // reader may have restarted into it, and the version it tells after the reboot wait decides.
    // One the loader refused leaves it running.
    reset.restarts = true;
    reset.replySize = kLargeReply;
    reset.targetError = TargetErrorCode::Bootloader;
    if (!s.Step(RfcFrame(FUNCTION_RESET), reset)) return stopped();

    if (member.internalUpdate) {
        s.Say("Waiting for end of internal Update...").ToProgressNoLineEnd().ToLogNoLineEnd();
        {
            const TransferSession::Waiting waiting(s, "Waiting for end of internal Update",
                                                   kInternalUpdateMs);
            if (!s.Pause(kInternalUpdateMs)) return 0;
        }
        s.Say("OK").ToProgress().ToLog();
        std::optional<zv::os::InfoWindow> shown;
        WaitOptions options;
        options.shown = [&] { shown.emplace(kPressToFinish); };
        options.over = [&] { shown.reset(); };
        if (EndsTheProcedure(s.WaitForReader(member.reboot, options))) return 0;
    } else {
        if (member.restoreAfterReset) s.RestoreTimeout();
        // The reset restarts the reader: a reader that is not back on its port is given up
        // at once, as nothing more can reach it.
        const WaitEnd back = s.WaitForReader(member.reboot);
        if (EndsTheProcedure(back)) return 0;
        if (member.endsWhenNotBack) {
            if (back != WaitEnd::Back) return 0;
            if (!s.Pause(1000)) return 0;
            s.RestoreTimeout();
        }
    }
    CheckConfiguration(s);
    s.Finish();
    return 0;
}

}  // namespace

// ---- the family's description ---------------------------------------------------------------
// What their requests do to the flash: the loader deletes it, writes each packet as it comes, and
// its reset confirms the whole image and restarts the reader (kRfcLoaderFlash).
namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType43Waits[] = {
    {.wait = ReaderWait::RfcType43Reconnection,
     .pauseMs = 5000,
     .deadlineS = 30,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .timeout1000 = true,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcType43Reboot,
     .title = kRebootTitle,
     .pauseMs = 10000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType43Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {43}, DispatchCondition::Always, Conversion::S2},
};

}  // namespace

constexpr Family kRfcType43Family{.name = "UpdateRfcType43",
                                  .steps = StepsOf<Member, UpdateThroughLoader, kType43>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType43Waits,
                                  .serves = kRfcType43Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcBanksWaits[] = {
    {.wait = ReaderWait::RfcBanksReconnection,
     .pauseMs = 3000,
     .deadlineS = 30,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .timeout1000 = true,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcBanksReboot,
     .title = kRebootTitle,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcBanksServes[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {45, 46}, DispatchCondition::Always, Conversion::S3Banked},
    {CONTROLLER_RFC,
     CONTROLLER_RFC,
     {91, 101, 130, 131},
     DispatchCondition::NoHardwareBit80,
     Conversion::S3Banked},
    {CONTROLLER_RFC, CONTROLLER_RFC, {91, 101, 130, 131}, DispatchCondition::HardwareBit80, Conversion::None},
    {CONTROLLER_RFC, CONTROLLER_RFC, {351, 607, 863}, DispatchCondition::Always, Conversion::None},
};

}  // namespace

constexpr Family kRfcBanksFamily{.name = "UpdateRfcBanks",
                                 .steps = StepsOf<Member, UpdateThroughLoader, kBanks>,
                                 .flash = &kRfcLoaderFlash,
                                 .waits = kRfcBanksWaits,
                                 .serves = kRfcBanksServes,
                                 .records = RecordLook::OfBank};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType54Waits[] = {
    {.wait = ReaderWait::RfcType54Reconnection,
     .pauseMs = 1000,
     .deadlineS = 30,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .timeout1000 = true,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcType54Reboot,
     .title = kRebootTitle,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType54Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {54, 77}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kRfcType54Family{.name = "UpdateRfcType54",
                                  .steps = StepsOf<Member, UpdateThroughLoader, kType54>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType54Waits,
                                  .serves = kRfcType54Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType50Waits[] = {
    // The loader start moves a USB reader to a device of the loader's; nothing else is asked
    // of the loader. The loader's reset restarts the reader: it is reached again on every port
    // (20 tries a second apart on USB), and authenticated again where the run uses it.
    {.wait = ReaderWait::RfcType50LoaderEnumeration,
     .deadlineS = 20,
     .usb = PortPoll::ReopenCounted,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcType50Reboot,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenCounted,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType50Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {50, 51, 52}, DispatchCondition::Always, Conversion::S2},
};

}  // namespace

constexpr Family kRfcType50Family{.name = "UpdateRfcType50",
                                  .steps = StepsOf<Member, UpdateThroughLoader, kType50>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType50Waits,
                                  .serves = kRfcType50Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType64Waits[] = {
    {.wait = ReaderWait::RfcType64Reconnection,
     .pauseMs = 10000,
     .deadlineS = 60,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .timeout1000 = true,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcType64RetryReconnection,
     .pauseMs = 2000,
     .deadlineS = 30,
     .tcp = PortPoll::Reconnect,
     .timeout1000 = true,
     .doneText = kOkText},
    // After "Waiting for end of internal Update..." (ten seconds), the first poll at once.
    {.wait = ReaderWait::RfcType64Reboot,
     .title = kRebootTitle,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType64Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {64}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kRfcType64Family{.name = "UpdateRfcType64",
                                  .steps = StepsOf<Member, UpdateThroughLoader, kType64>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType64Waits,
                                  .serves = kRfcType64Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType62Waits[] = {
    {.wait = ReaderWait::RfcType62LoaderEnumeration,
     .deadlineS = 20,
     .usb = PortPoll::ReopenCounted,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcType62Reboot,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenCounted,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType62Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {62, 63}, DispatchCondition::Always, Conversion::S2},
};

}  // namespace

constexpr Family kRfcType62Family{.name = "UpdateRfcType62",
                                  .steps = StepsOf<Member, UpdateThroughLoader, kType62>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType62Waits,
                                  .serves = kRfcType62Serves};
