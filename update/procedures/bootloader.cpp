// The reader's bootloader (controller 4, target 0x04): activate, delete flash, upload (the
// last packet writes the flash), reset, and always the wait for the reader's reboot. The five
// procedures differ only in values (a row of kMembers); the one of reader type 64 repeats a
// failed upload up to four times and shows an information window while the reader reboots.
#include <cstdio>
#include <optional>
#include <span>

#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_session.h"

namespace {

// A reader that runs its bootloader does not know the configuration commands.
constexpr int kBootloaderRunning = 0x80;
constexpr const char* kNotWrittenBootloaderRuns =
    "not written: the Reader runs its bootloader, not its firmware. Switch the Reader off and on so "
    "that it starts its firmware, then run the update again";
constexpr uint8_t kRevisionMark = 0x03;  // high parameter byte of the revision activate frame
constexpr int kTries = 4;
constexpr const char* kPressToFinish =
    "Please press the\n\nPower-On Button shortly\n\nto finish the update process.";

enum class Upload : uint8_t {
    OneTry,          // a failed packet ends the upload (-411)
    OneTryAccStyle,  // the same, told as the ACC upload tells it, cancel looked at after each send
    RepeatedTries,   // up to four tries from the activate, each packet counted and sent again
};

struct Member {
    bool startTitle = false;  // "Start Bootloader V%s" and the check whether it runs already
    bool readsUsbId = true;   // the reboot wait re-opens a USB device
    uint32_t pauseBeforeActivateMs = 0;
    bool revisionFrame = false;       // the revision activate frame unless revision and assembly are 0
    bool activateStatusText = false;  // "failed (status byte = 0x%02X - %s)"
    uint16_t packetLimit = 0;
    uint16_t serialCap = 0;
    PacketNumbers numbers = PacketNumbers::Zero;
    Upload upload = Upload::OneTry;
    bool halfTimeoutForUpload = false;
    bool smallResetReply = false;  // the reset answer fits 256 bytes, status 0x18 not told apart
    ReaderWait reboot{};
    const char* rebootWindow = nullptr;  // information window during the reboot wait (nullptr: none)
};

// On a serial port or USB the reboot wait only logs in again, and a USB device comes back under
// its id: the id is read as for the others.
constexpr Member kType84{.startTitle = true, .packetLimit = 256, .reboot = ReaderWait::BlType84Reboot};
constexpr Member kType89{
    .packetLimit = 256, .numbers = PacketNumbers::Counted, .reboot = ReaderWait::BlType89Reboot};
constexpr Member kType43{.packetLimit = 32000,
                         .serialCap = 1024,
                         .upload = Upload::OneTryAccStyle,
                         .smallResetReply = true,
                         .reboot = ReaderWait::BlType43Reboot};
constexpr Member kType45{.revisionFrame = true,
                         .activateStatusText = true,
                         .packetLimit = 4000,
                         .reboot = ReaderWait::BlType45Reboot};
constexpr Member kType64{.pauseBeforeActivateMs = 1000,
                         .revisionFrame = true,
                         .packetLimit = 4000,
                         .numbers = PacketNumbers::Counted,
                         .upload = Upload::RepeatedTries,
                         .halfTimeoutForUpload = true,
                         .reboot = ReaderWait::BlType64Reboot,
                         .rebootWindow = kPressToFinish};

TransferRequest BlFrame(uint8_t function) {
    TransferRequest request;
    request.target = TARGET_BL;
    request.function = function;
    return request;
}

TransferRequest ActivateFrame(const Member& member, const ReaderInfo& info, uint8_t& assembly) {
    TransferRequest request = BlFrame(FUNCTION_ACTIVATE);
    const uint8_t revision = info.RfcInfo[13];
    assembly = info.RfcInfo[14];
    if (member.revisionFrame && (revision != 0 || assembly != 0)) {
        request.flags = kTransferFlagExtended;
        request.parameter = static_cast<uint16_t>(kRevisionMark << 8 | revision);
        request.data = std::span<const uint8_t>(&assembly, 1);
    }
    return request;
}

UploadRules UploadRulesOf(const Member& member) {
    UploadRules rules;
    rules.target = TARGET_BL;
    rules.numbers = member.numbers;
    rules.targetError = TargetErrorCode::Bootloader;
    switch (member.upload) {
        case Upload::OneTry:
            break;
        case Upload::OneTryAccStyle:
            rules.sendFailureLog = SendFailureLog::OneTry;
            rules.cancelAfterSend = true;
            rules.failureOrder = Order::LogFirst;
            rules.targetError = TargetErrorCode::StatusByteOnly;
            break;
        case Upload::RepeatedTries:
            rules.numbers = PacketNumbers::CountedSentAgain;
            rules.sendFailureLog = SendFailureLog::PerSend;
            rules.transferFailureText = false;
            break;
    }
    return rules;
}

// The family's own write sent again (the rows several families share are the engine's).
constexpr RewriteRow kDeleteRewrite{
    3, SendAgainWhen::LostInStep, "every bootloader",
    "sent again only where the line came in step without the delete's answer (the reader dropped "
    "it, or its answer was damaged): a second delete erases nothing the first did not"};

// A delete whose answer was lost (none in time, or a damaged one) may have erased the
// bootloader all the same. The session brings the line in step first: a late answer that comes
// is the delete's and judges it. Where the reader answered the probe and not the delete (it
// dropped it, or its answer was damaged), the delete is sent again (kDeleteRewrite); where the
// line did not come in step, nothing more is sent.
// "2. Step: Delete Flash...": the delete frame, judged as every step; an answer lost while the
// line is in step sends it again. False when the procedure ends here (its outcome set). Once a
// delete went out the bootloader may be erased: the run's record has it so, and the driver says
// what the reader may then lack and what to do.
bool DeleteFlash(TransferSession& s, const StepRules& rules) {
    const TransferReply reply = s.SendWrite(kDeleteRewrite, BlFrame(FUNCTION_DELETE), rules.replySize,
                                            AfterLoss::Probe, [&](int, const TransferReply& r, bool again) {
                                                if (!again) return;
                                                s.Say("answer lost (error code = %d - %s), sent again...",
                                                      r.error, s.ResultText(r.error))
                                                    .ToProgressNoLineEnd()
                                                    .ToLogNoLineEnd();
                                            });
    if (reply.Cancelled()) return false;
    return s.CheckReply(reply, rules);
}

// Activate, delete and upload; with repeated tries a failed upload starts again at the
// activate (a connection that lost an answer made anew first), and the fourth failure gives
// up. False when the procedure ends here.
bool TransferTries(TransferSession& s, const Member& member, std::span<const uint8_t> image) {
    ActivateRules activate;
    activate.packetLimit = member.packetLimit;
    activate.serialCap = member.serialCap;
    activate.statusText = member.activateStatusText;
    StepRules erase;
    erase.failCode = UPD_ERR_DELETE_FLASH;
    const UploadRules upload = UploadRulesOf(member);

    if (!s.Pause(member.pauseBeforeActivateMs)) return false;
    for (int tryNumber = 1;; ++tryNumber) {
        s.Say("1. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
        uint8_t assembly = 0;
        if (!s.Activate(ActivateFrame(member, s.Run().readerInfo, assembly), activate)) return false;
        s.BeginTransfer(image.size());
        s.Say("2. Step: Delete Flash...").ToProgressNoLineEnd().ToLogNoLineEnd();
        if (!DeleteFlash(s, erase)) return false;
        if (member.halfTimeoutForUpload) s.SetTimeout(s.Run().maxTimeout / 2);
        s.Say("3. Step: Upload and flash Data...").ToProgressNoLineEnd().ToLog();
        s.ProtocolLogOff();
        if (member.upload != Upload::RepeatedTries) {
            s.UploadInOneTry(image, upload);
            break;
        }
        const UploadOutcome outcome = s.Upload(image, upload);
        if (outcome.end == UploadOutcome::Done || outcome.end == UploadOutcome::Cancelled) break;
        if (tryNumber >= kTries) {
            s.GiveUp();
            break;
        }
        s.AnnounceRetry(tryNumber + 1);
        if (outcome.end == UploadOutcome::TransferFailed && s.Port() == PortKind::Tcp) {
            const WaitEnd reconnected = s.WaitForReader(ReaderWait::BlType64RetryReconnection);
            if (reconnected == WaitEnd::Cancelled) return false;
            if (reconnected != WaitEnd::Back) {
                s.GiveUp();
                break;
            }
        }
        if (!s.Pause(1000)) return false;
    }
    if (s.StopsOnCancelOrFailure()) return false;
    s.Say("OK").ToProgress();
    return true;
}

int UpdateBootloader(TransferSession& s, const Member& member) {
    FirmwareControllerRecord* record = s.SingleRecord(CONTROLLER_BL);
    if (record == nullptr) return 0;
    s.ProgressReset();
    s.SaveTimeout();
    if (member.readsUsbId) s.SaveUsbDeviceId();
    if (member.startTitle) {
        s.Say("Start Bootloader V%s", record->firmwareVersion.c_str()).ToProgress().ToLog();
        if (s.ReadConfigBlock(1) == kBootloaderRunning) {
            s.Say("Bootloader is running.").ToProgress();
            // Nothing is sent to it. The controller's line says why it was not written, and the run
            // does not end as one that updated the reader, nor as one that found nothing to do.
            s.NotWritten(kNotWrittenBootloaderRuns);
            s.Fail(UPD_ERR_FIRMWARE_REQUIREMENTS);
            return 0;
        }
    } else {
        // A version that does not read as numbers shows its unread parts as 0.
        int major = 0, minor = 0, patch = 0;
        std::sscanf(record->firmwareVersion.c_str(), "%d.%d.%d", &major, &minor, &patch);
        const auto& bl = s.Run().readerInfo.RfcBootloaderInfo;
        s.Say("Firmware Update of BL from V%d.%d to V%d.%d", bl[0], bl[1], major, minor).ToProgress().ToLog();
    }
    std::span<const uint8_t> image;
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;

    // Once its delete went out, the bootloader is the image the reader needs to start: the stop
    // rule holds a cancel until it is written whole and the reader is back.
    if (!TransferTries(s, member, image)) return 0;

    s.Say("4. Step: Reset Bootloader...").ToProgressNoLineEnd().ToLogNoLineEnd();
    StepRules reset;
    reset.failCode = UPD_ERR_RESET;
    reset.restarts = true;
    if (member.smallResetReply) {
        reset.shortText = "failed: too less receive chars (%d)";
    } else {
        reset.replySize = kLargeReply;
        reset.targetError = TargetErrorCode::Bootloader;
    }
    if (!s.Step(BlFrame(FUNCTION_RESET), reset)) return 0;

    std::optional<zv::os::InfoWindow> shown;
    WaitOptions options;
    if (member.rebootWindow != nullptr) {
        options.shown = [&] { shown.emplace(member.rebootWindow); };
        options.over = [&] { shown.reset(); };
    }
    if (EndsTheProcedure(s.WaitForReader(member.reboot, options))) return 0;
    s.Finish();
    return 0;
}

}  // namespace

// ---- the family's description ---------------------------------------------------------------
// What their requests do to the flash: delete, packets written as they come, and the reset that
// confirms the image and restarts the reader; an erased bootloader needs the update run again
// before the reader is switched off.
namespace {

constexpr const char* kBootloaderErased =
    "The bootloader of the Reader may be erased. Please run the update again before the Reader is switched "
    "off: without its bootloader it may not start again.";
constexpr FlashRules kBootloaderFlash{
    .target = TARGET_BL, .steps = kLastPacketSteps, .erasedAdvice = kBootloaderErased};

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kBlType84Waits[] = {
    {.wait = ReaderWait::BlType84Reboot,
     .title = kRebootTitle,
     .pauseMs = 1000,
     .deadlineS = 20,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kBlType84Serves[] = {
    {CONTROLLER_BL, CONTROLLER_BL, {84, 100}, DispatchCondition::Always, Conversion::S2},
};

}  // namespace

constexpr Family kBlType84Family{.name = "UpdateBlType84",
                                 .steps = StepsOf<Member, UpdateBootloader, kType84>,
                                 .flash = &kBootloaderFlash,
                                 .waits = kBlType84Waits,
                                 .serves = kBlType84Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kBlType89Waits[] = {
    {.wait = ReaderWait::BlType89Reboot,
     .title = kRebootTitle,
     .pauseMs = 2000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenAfterPause,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kBlType89Serves[] = {
    {CONTROLLER_BL, CONTROLLER_BL, {86}, DispatchCondition::Revision1, Conversion::S3},
    {CONTROLLER_BL, CONTROLLER_BL, kType89Readers, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kBlType89Family{.name = "UpdateBlType89",
                                 .steps = StepsOf<Member, UpdateBootloader, kType89>,
                                 .flash = &kBootloaderFlash,
                                 .waits = kBlType89Waits,
                                 .serves = kBlType89Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kBlType43Waits[] = {
    {.wait = ReaderWait::BlType43Reboot,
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
constexpr FamilyCase kBlType43Serves[] = {
    {CONTROLLER_BL, CONTROLLER_BL, {43}, DispatchCondition::Always, Conversion::S2},
};

}  // namespace

constexpr Family kBlType43Family{.name = "UpdateBlType43",
                                 .steps = StepsOf<Member, UpdateBootloader, kType43>,
                                 .flash = &kBootloaderFlash,
                                 .waits = kBlType43Waits,
                                 .serves = kBlType43Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kBlType45Waits[] = {
    {.wait = ReaderWait::BlType45Reboot,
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
constexpr FamilyCase kBlType45Serves[] = {
    {CONTROLLER_BL,
     CONTROLLER_BL,
     {45, 46, 54, 77, 91, 101, 351, 607, 863},
     DispatchCondition::Always,
     Conversion::S3},
};

}  // namespace

constexpr Family kBlType45Family{.name = "UpdateBlType45",
                                 .steps = StepsOf<Member, UpdateBootloader, kType45>,
                                 .flash = &kBootloaderFlash,
                                 .waits = kBlType45Waits,
                                 .serves = kBlType45Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kBlType64Waits[] = {
    {.wait = ReaderWait::BlType64RetryReconnection,
     .pauseMs = 2000,
     .deadlineS = 30,
     .tcp = PortPoll::Reconnect,
     .timeout1000 = true,
     .doneText = kOkText},
    {.wait = ReaderWait::BlType64Reboot,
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
constexpr FamilyCase kBlType64Serves[] = {
    {CONTROLLER_BL, CONTROLLER_BL, {64}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kBlType64Family{.name = "UpdateBlType64",
                                 .steps = StepsOf<Member, UpdateBootloader, kType64>,
                                 .flash = &kBootloaderFlash,
                                 .waits = kBlType64Waits,
                                 .serves = kBlType64Serves};
