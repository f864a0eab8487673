// The FPGA (controller 1, target 0x01) and the keyboard controller (controller 5, target 0x05).
//
// UpdateFpga serves the readers whose FPGA is a controller of its own: activate, delete the
// target memory, upload, reset the target memory and, when the record asks for it, restart
// the RF controller and wait until the reader answers again. UpdateRfcFpga serves types 44
// and 94, whose FPGA image goes with the RF controller: the same steps with an update-flash
// poll before the reset, which restarts the reader, so it always waits and then reads the
// configuration to learn whether the reader fell back to its factory defaults.
// UpdateKeyboardController writes each packet into the flash as it comes and resets only
// the keyboard controller: the reader keeps running.
#include <cstdio>
#include <span>

#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_session.h"

namespace {

constexpr uint16_t kFpgaPacketLimit = 32000;
constexpr uint16_t kFpgaSerialCap = 1024;
constexpr uint16_t kKeyboardPacketLimit = 256;
// Between the last packet and the first update-flash poll.
constexpr uint32_t kPauseBeforeFlashMs = 500;
// Host commands besides the transfer.
constexpr uint8_t kCmdCpuReset = 0x63;
// Status of a configuration read: the reader's configuration is back at its factory defaults.
constexpr int kStatusFactoryDefaults = 0x10;

TransferRequest Frame(uint8_t target, uint8_t function) {
    TransferRequest request;
    request.target = target;
    request.function = function;
    return request;
}

// What sets the two FPGA procedures and the keyboard controller apart in their common steps.
struct Variant {
    uint8_t target;
    uint16_t packetLimit;
    uint16_t serialCap;
    Order statusOrder;  // of a status failure in activate, delete and reset
    Order uploadOrder;  // of a failed packet's message
    TargetErrorCode uploadTargetError;
    const char* deleteTitle;
    const char* uploadTitle;
};

constexpr Variant kFpga{TARGET_FPGA,
                        kFpgaPacketLimit,
                        kFpgaSerialCap,
                        Order::ProgressFirst,
                        Order::LogFirst,
                        TargetErrorCode::StatusByteOnly,
                        "2. Step: Delete target memory...",
                        "3. Step: Upload data..."};
constexpr Variant kRfcFpga{TARGET_FPGA,
                           kFpgaPacketLimit,
                           kFpgaSerialCap,
                           Order::LogFirst,
                           Order::LogFirst,
                           TargetErrorCode::StatusByteOnly,
                           "2. Step: Delete target memory...",
                           "3. Step: Upload data..."};
constexpr Variant kKeyboard{TARGET_KB,
                            kKeyboardPacketLimit,
                            kKeyboardPacketLimit,
                            Order::ProgressFirst,
                            Order::ProgressFirst,
                            TargetErrorCode::KeyboardController,
                            "2. Step: Delete Flash...",
                            "3. Step: Upload and flash Data..."};

// Activate, delete and upload. False when the procedure ends here (its outcome set).
bool ActivateDeleteUpload(TransferSession& s, const Variant& v, std::span<const uint8_t> image) {
    s.Say("1. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    ActivateRules activate;
    activate.packetLimit = v.packetLimit;
    activate.serialCap = v.serialCap;
    activate.statusOrder = v.statusOrder;
    if (!s.Activate(Frame(v.target, FUNCTION_ACTIVATE), activate)) return false;
    s.BeginTransfer(image.size());

    s.Say("%s", v.deleteTitle).ToProgressNoLineEnd().ToLogNoLineEnd();
    StepRules erase;
    erase.failCode = UPD_ERR_DELETE_FLASH;
    erase.statusOrder = v.statusOrder;
    if (!s.Step(Frame(v.target, FUNCTION_DELETE), erase)) return false;

    s.Say("%s", v.uploadTitle).ToProgressNoLineEnd().ToLog();
    s.ProtocolLogOff();
    UploadRules upload;
    upload.target = v.target;
    upload.sendFailureLog = SendFailureLog::OneTry;
    upload.cancelAfterSend = true;
    upload.failureOrder = v.uploadOrder;
    upload.targetError = v.uploadTargetError;
    s.UploadInOneTry(image, upload);
    if (s.StopsOnCancelOrFailure()) return false;
    s.Say("OK").ToProgress();
    return true;
}

// `restarts`: the reset restarts the reader (the RFC/FPGA image), so an answer lost, damaged or
// saying it failed goes on to the reboot wait, and the version read back decides.
bool ResetTargetMemory(TransferSession& s, const Variant& v, const char* title, bool restarts) {
    s.Say("%s", title).ToProgressNoLineEnd().ToLogNoLineEnd();
    StepRules reset;
    reset.failCode = UPD_ERR_RESET;
    reset.statusOrder = v.statusOrder;
    reset.shortText = "failed: too less receive chars (%d)";
    reset.restarts = restarts;
    return s.Step(Frame(v.target, FUNCTION_RESET), reset);
}

// The one record of `type`, with the progress reset and the port's "Timeout"
// kept for every way out. False when the procedure ends here.
bool Begin(TransferSession& s, ControllerType type, FirmwareControllerRecord*& record) {
    if (!s.HasReader()) return false;
    record = s.SingleRecord(type);
    if (record == nullptr) return false;
    s.ProgressReset();
    s.SaveTimeout();
    return true;
}

// A reboot into ACC firmware 3.0.0 converts the reader's data and takes up to three minutes;
// only a file with exactly one ACC record says which firmware the reader boots.
int RfcFpgaRebootDeadlineS(const ControllerRecordMap& records) {
    auto [first, last] = records.equal_range(CONTROLLER_ACC);
    if (std::distance(first, last) != 1) return 60;
    unsigned major = 0, minor = 0, patch = 0;
    const bool threeZeroZero =
        std::sscanf(first->second->firmwareVersion.c_str(), "%u.%u.%u", &major, &minor, &patch) == 3 &&
        major == 3 && minor == 0 && patch == 0;
    return threeZeroZero ? 180 : 60;
}

}  // namespace

static int UpdateFpga(TransferSession& s) {
    FirmwareControllerRecord* record = nullptr;
    std::span<const uint8_t> image;
    if (!Begin(s, CONTROLLER_FPGA, record)) return 0;
    // The restart of the RF controller takes a USB device off the bus: the wait re-opens it.
    s.SaveUsbDeviceId();
    const auto& fpga = s.Run().readerInfo.FpgaInfo;
    s.Say("Firmware Update of FPGA from V%d.%d.%d to V%s", fpga[0], fpga[1], fpga[2],
          record->firmwareVersion.c_str())
        .ToProgress()
        .ToLog();
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;
    if (!ActivateDeleteUpload(s, kFpga, image)) return 0;
    if (!ResetTargetMemory(s, kFpga, "4. Step: Reset target memory...", false)) return 0;

    if (record->rfcReset) {
        s.Say("5. Step: Reset RFC...").ToProgressNoLineEnd().ToLogNoLineEnd();
        const int rc = s.Command(kCmdCpuReset);
        if (rc == UPD_ERR_CANCELED) return 0;
        if (rc < 0) {
            s.Say("failed").ToProgress().ToLog();
            s.Say("%s", s.ErrorText(rc).c_str()).ToLog();
            // Not sent (the line out of step): nothing was restarted.
            if (NotSentOutOfStep(rc)) {
                s.Fail(UPD_ERR_RESET);
                return 0;
            }
            // Sent, and its answer lost, damaged or gone with the connection: the reader may be
            // restarting. It is waited for all the same, and the version it tells then decides
            // (the run's record has the restart unanswered).
        } else if (rc > 0) {
            // A status is the reader's refusal: the RF controller did not restart, and the FPGA
            // runs its old image until it does (the run's record leaves it to the version read
            // back).
            s.Say("refused (status byte = 0x%02X - %s)", rc, s.ResultText(rc)).ToProgress().ToLog();
        } else {
            s.Say("OK").ToProgress().ToLog();
        }
        if (EndsTheProcedure(s.WaitForReader(ReaderWait::FpgaReboot))) return 0;
    }
    s.RestoreTimeout();
    s.Finish();
    return 0;
}

static int UpdateRfcFpga(TransferSession& s) {
    const int deadlineS = RfcFpgaRebootDeadlineS(s.Records());
    FirmwareControllerRecord* record = nullptr;
    std::span<const uint8_t> image;
    if (!Begin(s, CONTROLLER_FPGA, record)) return 0;
    s.SaveUsbDeviceId();
    const auto& rfc = s.Run().readerInfo.RfcInfo;
    s.Say("Firmware Update of RFC/FPGA from V%02d.%02d.%02d to V%s", rfc[0], rfc[1], rfc[2],
          record->firmwareVersion.c_str())
        .ToProgress()
        .ToLog();
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;
    if (!ActivateDeleteUpload(s, kRfcFpga, image)) return 0;
    if (!s.Pause(kPauseBeforeFlashMs)) return 0;
    s.Say("4. Step: Update Flash...").ToProgressNoLineEnd().ToLogNoLineEnd();
    s.PollUpdateFlash(TARGET_FPGA, UPD_ERR_WAIT_FLASH);
    if (s.StopsOnCancelOrFailure()) return 0;
    if (!ResetTargetMemory(s, kRfcFpga, "5. Step: Reset target memory...", true)) return 0;

    // The reset restarts the reader: it is always waited for, whatever follows in the run.
    WaitOptions options;
    options.deadlineS = deadlineS;
    if (EndsTheProcedure(s.WaitForReader(ReaderWait::RfcFpgaReboot, options))) return 0;
    s.RestoreTimeout();

    // A reader that lost its configuration with the new RF firmware says so here; the driver
    // tells the user after the run. The read is answered whole: a cancel meanwhile must not
    // lose the note.
    if (s.ReadConfigBlock(1) == kStatusFactoryDefaults) s.NoteFactoryDefaults(true);
    s.Finish();
    return 0;
}

static int UpdateKeyboardController(TransferSession& s) {
    FirmwareControllerRecord* record = nullptr;
    std::span<const uint8_t> image;
    if (!Begin(s, CONTROLLER_KB, record)) return 0;
    // A version text that does not start with two numbers shows 0 for the missing ones.
    int major = 0, minor = 0, patch = 0;
    std::sscanf(record->firmwareVersion.c_str(), "%d.%d.%d", &major, &minor, &patch);
    const auto& kb = s.Run().readerInfo.KeyboardInfo;
    s.Say("Firmware Update of Keyboard Controller from V%d.%d to V%d.%d", kb[2], kb[3], major, minor)
        .ToProgress()
        .ToLog();
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;
    if (!ActivateDeleteUpload(s, kKeyboard, image)) return 0;

    s.Say("4. Step: Reset keyboard controller...").ToProgressNoLineEnd().ToLogNoLineEnd();
    StepRules reset;
    reset.failCode = UPD_ERR_RESET;
    reset.replySize = kLargeReply;
    reset.targetError = TargetErrorCode::Bootloader;
    if (!s.Step(Frame(TARGET_KB, FUNCTION_RESET), reset)) return 0;
    // The keyboard controller restarts alone; the reader stays connected.
    s.RestoreTimeout();
    s.Finish();
    return 0;
}

// ---- the family's description ---------------------------------------------------------------
namespace {

// The FPGA of its own: the reset of its memory loads the image, the CPU reset restarts it.
constexpr FlashStep kFpgaSteps[] = {
    {FlashRoad::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {FlashRoad::Frame, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashEndsImage},
    {FlashRoad::Frame, FUNCTION_RESET, kFlashConfirms, kFlashConfirms, UPD_ERR_RESET},
    {FlashRoad::Command, 0x63, kFlashRestarts, kFlashRestarts, UPD_ERR_RESET},
};
constexpr FlashRules kFpgaFlash{
    .target = TARGET_FPGA, .steps = kFpgaSteps, .restartWait = ReaderWait::FpgaReboot};

// The RF controller and FPGA of types 44 and 94: the upload is buffered, the update-flash frame
// writes it, the reset of the target memory restarts the reader.
constexpr FlashStep kRfcFpgaSteps[] = {
    {FlashRoad::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {FlashRoad::Frame, FUNCTION_UPDATE_FLASH, kFlashWrites | kFlashConfirms, kFlashWrites | kFlashConfirms,
     UPD_ERR_WAIT_FLASH},
    {FlashRoad::Frame, FUNCTION_RESET, kFlashRestarts, kFlashRestarts, UPD_ERR_RESET},
};
// The combined image of the RF controller and the FPGA is told by the RF controller's software
// revision, read before and after its update as the plan reads it.
constexpr FlashRules kRfcFpgaFlash{.target = TARGET_FPGA, .steps = kRfcFpgaSteps};

// The keyboard controller writes each packet as it comes; its reset confirms the image and
// restarts it alone, the reader staying up.
constexpr FlashRules kKeyboardFlash{
    .target = TARGET_KB, .steps = kLastPacketSteps, .restartKeepsReader = true};

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kFpgaWaits[] = {
    {.wait = ReaderWait::FpgaReboot,
     .title = kRebootTitle,
     .pauseMs = 1000,
     .deadlineS = 30,
     .serial = PortPoll::PollInfo,
     .usb = PortPoll::PollInfo,
     .tcp = PortPoll::PollInfo,
     .timeout1000 = true,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kFpgaServes[] = {
    {CONTROLLER_FPGA,
     CONTROLLER_FPGA,
     {43, 91, 101, 351, 607, 863},
     DispatchCondition::Always,
     Conversion::None},
};

}  // namespace

constexpr Family kFpgaFamily{.name = "UpdateFpga",
                             .steps = UpdateFpga,
                             .flash = &kFpgaFlash,
                             .waits = kFpgaWaits,
                             .serves = kFpgaServes};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcFpgaWaits[] = {
    {.wait = ReaderWait::RfcFpgaReboot,
     .title = kRebootTitle,
     .announce = true,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcFpgaServes[] = {
    {CONTROLLER_FPGA, CONTROLLER_FPGA, {44, 94}, DispatchCondition::Always, Conversion::None},
};

}  // namespace

constexpr Family kRfcFpgaFamily{.name = "UpdateRfcFpga",
                                .steps = UpdateRfcFpga,
                                .flash = &kRfcFpgaFlash,
                                .waits = kRfcFpgaWaits,
                                .runTimeDeadlineS = RfcFpgaRebootDeadlineS,
                                .serves = kRfcFpgaServes};

namespace {

// The reader types and records it serves.
constexpr FamilyCase kKeyboardControllerServes[] = {
    {CONTROLLER_KB, CONTROLLER_KB, {84, 100}, DispatchCondition::Always, Conversion::IntelHex},
};

}  // namespace

constexpr Family kKeyboardControllerFamily{.name = "UpdateKeyboardController",
                                           .steps = UpdateKeyboardController,
                                           .flash = &kKeyboardFlash,
                                           .serves = kKeyboardControllerServes};
