// The RF controller (controller 2, target 0x03) of the readers that update it through their
// flash loader: the running firmware hands over to the loader (host command 0x55), the host
// finds the reader again where that drops the connection, then activates, deletes the flash
// and uploads the image, starting over from the activate up to four tries in all. A reset of
// the loader restarts the reader, which is always waited for; some members then read the
// configuration to learn whether it fell back to its factory defaults.
//
// The five procedures are one sequence; what tells them apart is a row of kMembers.
#include <initializer_list>
#include <span>

#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_session.h"

namespace {

constexpr uint16_t kPacketLimit = 256;
constexpr int kTries = 4;
constexpr uint8_t kCmdStartFlashLoader = 0x55;
// The configuration block whose status tells whether the reader fell back to its defaults.
constexpr uint8_t kConfigBlockOne = 1;
// The loader start answers 0x10 when it runs with the configuration at its factory defaults;
// the same status of a configuration read tells the driver to say so after the run.
constexpr int kStatusFactoryDefaults = 0x10;
// Port "Timeout" for the first activate of a reader that has just reconnected.
constexpr int kFirstActivateTimeoutMs = 10000;
// Parameter byte of the revision form of the activate frame.
constexpr uint16_t kRevisionParameter = 0x0300;

// How the configuration is read after the reboot.
enum class ConfigCheck : uint8_t {
    None,
    Judged,     // 0x80: a status other than 0 and 0x10 becomes the last error
    NotJudged,  // 0x80, or 0x8A on the WLAN types: only 0x10 is looked at
};

// What tells the members apart.
struct Member {
    bool readsUsbId = false;            // keeps the USB device id for the waits
    bool hasLoaderWait = false;         // waits for the reader after the loader start (the row below)
    ReaderWait loaderWait{};            // on the ports its row names
    uint32_t pauseAfterLoader = 0;      // after the loader start and its wait, every port
    bool firstActivateTimeout = false;  // "Timeout" kFirstActivateTimeoutMs up to the first activate
    bool revisionFrame = false;         // the revision form of the activate unless both bytes are 0
    TargetErrorCode targetError = TargetErrorCode::Bootloader;  // whose code a status 0x18 carries
    bool countedOnWlanTypes = false;  // numbered packets, three sends each, on the WLAN types
    ReaderWait reboot{};              // the wait after the loader's reset
    ReaderWait rebootWlanTypes{};     // the same on the WLAN types
    ConfigCheck check = ConfigCheck::None;
};

constexpr Member kType82{.readsUsbId = true,
                         .hasLoaderWait = true,
                         .loaderWait = ReaderWait::RfcType82Enumeration,
                         .pauseAfterLoader = 2000,
                         .reboot = ReaderWait::RfcType82Reboot,
                         .rebootWlanTypes = ReaderWait::RfcType82Reboot,
                         .check = ConfigCheck::Judged};
constexpr Member kType86{.readsUsbId = true,
                         .hasLoaderWait = true,
                         .loaderWait = ReaderWait::RfcType86Enumeration,
                         .revisionFrame = true,
                         .reboot = ReaderWait::RfcType86Reboot,
                         .rebootWlanTypes = ReaderWait::RfcType86Reboot,
                         .check = ConfigCheck::NotJudged};
constexpr Member kType89{.readsUsbId = true,
                         .hasLoaderWait = true,
                         .loaderWait = ReaderWait::RfcType89Reconnection,
                         .firstActivateTimeout = true,
                         .revisionFrame = true,
                         .countedOnWlanTypes = true,
                         .reboot = ReaderWait::RfcType89Reboot,
                         .rebootWlanTypes = ReaderWait::RfcType89RebootWlanTypes,
                         .check = ConfigCheck::NotJudged};
// Type 13 keeps the USB device id too: its loader's reset restarts the reader, and the wait
// after it opens a USB device again for the next update of the run.
constexpr Member kType13{.readsUsbId = true,
                         .pauseAfterLoader = 1000,
                         .targetError = TargetErrorCode::StatusByteOnly,
                         .reboot = ReaderWait::RfcType13Reboot,
                         .rebootWlanTypes = ReaderWait::RfcType13Reboot};
constexpr Member kType20{.readsUsbId = true,
                         .hasLoaderWait = true,
                         .loaderWait = ReaderWait::RfcType20Enumeration,
                         .reboot = ReaderWait::RfcType20Reboot,
                         .rebootWlanTypes = ReaderWait::RfcType20Reboot};

// Readers with a WLAN module, whose transfer numbers its packets.
bool IsWlanType(unsigned type) {
    for (unsigned t : {140u, 396u, 398u, 652u, 654u})
        if (t == type) return true;
    return false;
}

TransferRequest Frame(uint8_t function) {
    TransferRequest request;
    request.target = TARGET_RFC;
    request.function = function;
    return request;
}

// The revision form names the reader's revision and assembly, which pick the image's part.
TransferRequest ActivateFrame(const Member& m, const ReaderInfo& info, uint8_t& assembly) {
    TransferRequest request = Frame(FUNCTION_ACTIVATE);
    const uint8_t revision = info.RfcInfo[13];
    assembly = info.RfcInfo[14];
    if (m.revisionFrame && (revision != 0 || assembly != 0)) {
        request.flags = kTransferFlagExtended;
        request.parameter = static_cast<uint16_t>(kRevisionParameter | revision);
        request.data = std::span<const uint8_t>(&assembly, 1);
    }
    return request;
}

// "1. Step": the loader start and, where it drops the connection, the reader found again. `way`
// is what gives the reader back from the loader after a stop: once the wait found the reader in
// its loader, it needs no finding again.
bool StartFlashLoader(TransferSession& s, const Member& m, LoaderWayBack& way) {
    s.Say("1. Step: Start the Flash Loader in the Reader...").ToProgressNoLineEnd().ToLogNoLineEnd();
    const int rc = s.Command(kCmdStartFlashLoader);
    if (s.AnswerCut()) {
        way.started = true;
        return false;
    }
    if (rc == UPD_ERR_CANCELED) return false;
    if (rc != 0 && rc != kStatusFactoryDefaults) {
        s.Say("failed").ToProgress().ToLog();
        s.Say("%s", s.ErrorText(rc).c_str()).ToLog();
        if (AnswerLost(rc)) s.TellLoaderMayRun();
        s.Fail(UPD_ERR_ACTIVATION);
        return false;
    }
    s.Say("OK").ToProgress().ToLog();
    way.started = true;
    if (m.hasLoaderWait && s.WaitForReader(m.loaderWait) != WaitEnd::Back) return false;
    way.reach.reset();
    if (!s.Pause(m.pauseAfterLoader)) return false;
    if (m.firstActivateTimeout) s.SetTimeout(kFirstActivateTimeoutMs);
    return true;
}

// Up to four tries of activate, delete and upload; the outcome is set when it returns false.
bool TransferInTries(TransferSession& s, const Member& m, std::span<const uint8_t> image, bool wlanType) {
    uint8_t assembly = 0;
    const TransferRequest activate = ActivateFrame(m, s.Run().readerInfo, assembly);
    ActivateRules activateRules;
    activateRules.packetLimit = kPacketLimit;

    StepRules erase;
    erase.failCode = UPD_ERR_DELETE_FLASH;

    UploadRules upload;
    upload.target = TARGET_RFC;
    upload.targetError = m.targetError;
    if (m.countedOnWlanTypes && wlanType) {
        upload.numbers = PacketNumbers::CountedSentAgain;
        upload.sendFailureLog = SendFailureLog::PerSend;
    }

    s.Say("2. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    for (int attempt = 1;;) {
        if (!s.Activate(activate, activateRules)) return false;
        // The long first time-out was for the reader that had just come back.
        if (attempt == 1 && m.firstActivateTimeout) s.RestoreTimeout();
        s.BeginTransfer(image.size());

        s.Say("3. Step: Delete Flash...").ToProgressNoLineEnd().ToLogNoLineEnd();
        s.NoteFactoryDefaults(false);
        if (!s.Step(Frame(FUNCTION_DELETE), erase)) return false;

        s.Say("4. Step: Upload and flash Data...").ToProgressNoLineEnd().ToLog();
        s.ProtocolLogOff();
        const UploadOutcome outcome = s.Upload(image, upload);
        if (outcome.end == UploadOutcome::Done || outcome.end == UploadOutcome::Cancelled) break;
        if (++attempt > kTries) {
            s.GiveUp("Reader");
            break;
        }
        s.AnnounceRetry(attempt);
        s.Say("2. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    }
    return !s.StopsOnCancelOrFailure();
}

// The configuration read after the reboot. False when the procedure ends without "Ready".
bool CheckConfiguration(TransferSession& s, const Member& m, bool wlanType) {
    if (m.check == ConfigCheck::None) return true;
    if (m.check == ConfigCheck::Judged) s.Say(" Check of update message...").ToLogNoLineEnd();
    // Configuration block 1: on the WLAN types of the EEPROM, read as one block with host command
    // 0x8A (mode 2, b1 1, location 0x01, first block 1, one block); else with 0x80. Both are
    // answered whole.
    const int rc = m.countedOnWlanTypes && wlanType ? s.ReadConfiguration(2, 1, 0x01, kConfigBlockOne, 1)
                                                    : s.ReadConfigBlock(kConfigBlockOne);
    if (rc == kStatusFactoryDefaults) s.NoteFactoryDefaults(true);
    if (m.check != ConfigCheck::Judged || rc == 0 || rc == kStatusFactoryDefaults) return true;
    if (rc > 0) {
        s.Say("failed with return value 0x%02X", rc).ToLog();
    } else {
        s.Say("failed with return value %d", rc).ToLog();
    }
    // A reader that cannot tell its configuration after the update is not taken as updated;
    // the code replaces that of a failed wait.
    s.Fail(rc);
    return false;
}

int UpdateRfcWithFlashLoader(TransferSession& s, const Member& m) {
    FirmwareControllerRecord* record = s.SingleRecord(CONTROLLER_RFC);
    if (record == nullptr) return 0;
    s.ProgressReset();
    s.SaveTimeout();
    if (m.readsUsbId) s.SaveUsbDeviceId();
    const auto& rfc = s.Run().readerInfo.RfcInfo;
    s.Say("Firmware Update of RFC from V%d.%d.%d to V%s", rfc[0], rfc[1], rfc[2],
          record->firmwareVersion.c_str())
        .ToProgress()
        .ToLog();
    std::span<const uint8_t> image;
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;
    const bool wlanType = IsWlanType(s.ReaderType());

    // A stop once the loader may run, before its flash was touched (the start's answer cut, the
    // wait for the loader, its pause, the activate): the loader's reset gives the reader back. A
    // failure once it may run leaves the reader there, and the log says so.
    LoaderWayBack way;
    if (m.hasLoaderWait) way.reach = m.loaderWait;
    way.port = s.Port();
    way.settleMs = m.pauseAfterLoader;
    way.targetError = m.targetError;
    way.reboot = wlanType ? m.rebootWlanTypes : m.reboot;
    if (!StartFlashLoader(s, m, way) || !TransferInTries(s, m, image, wlanType)) {
        s.GiveBackFromLoader(way);
        return 0;
    }

    s.Say("OK").ToProgress();
    s.Say("5. Step: Reset Bootloader...").ToProgressNoLineEnd().ToLogNoLineEnd();
    StepRules reset;
    reset.failCode = UPD_ERR_RESET;
    // The whole image is in the flash: where the reset's answer is lost or says it failed, the
    // reader may have restarted into it, and the version it tells after the reboot wait decides.
    // One the loader refused leaves it running.
    reset.restarts = true;
    reset.replySize = kLargeReply;
    reset.targetError = m.targetError;
    if (!s.Step(Frame(FUNCTION_RESET), reset)) {
        s.GiveBackFromLoader(way);
        return 0;
    }

    // The reset restarts the reader: it is always waited for.
    if (EndsTheProcedure(s.WaitForReader(wlanType ? m.rebootWlanTypes : m.reboot))) return 0;
    s.RestoreTimeout();
    if (!s.Failed()) s.ClearLastError();
    if (!CheckConfiguration(s, m, wlanType)) return 0;
    if (s.ImageUpdated()) s.Say("Ready").ToProgress();
    return 0;
}

}  // namespace

// ---- the family's description ---------------------------------------------------------------
// What their requests do to the flash: the loader deletes it, writes each packet as it comes, and
// its reset confirms the whole image and restarts the reader (kRfcLoaderFlash).
namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType82Waits[] = {
    {.wait = ReaderWait::RfcType82Enumeration,
     .deadlineS = 20,
     .usb = PortPoll::ReopenCounted,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcType82Reboot,
     .title = kRebootTitle,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenAfterPause,
     .tcp = PortPoll::Reconnect,
     .settleMs = 2000,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType82Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {82, 83, 84, 85, 100, 120}, DispatchCondition::Always, Conversion::S2},
};

}  // namespace

constexpr Family kRfcType82Family{.name = "UpdateRfcType82",
                                  .steps = StepsOf<Member, UpdateRfcWithFlashLoader, kType82>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType82Waits,
                                  .serves = kRfcType82Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType86Waits[] = {
    {.wait = ReaderWait::RfcType86Enumeration,
     .pauseMs = 1000,
     .deadlineS = 30,
     .usb = PortPoll::Reopen,
     .timeout1000 = true,
     .doneText = kOkText},
    // The loader's reset of types 86, 13 and 20 restarts the reader, which breaks a TCP
    // connection (and takes a USB device off the bus) as well: the reader is found again (and
    // authenticated again where the run uses it) for the next update of the run.
    {.wait = ReaderWait::RfcType86Reboot,
     .title = kRebootTitle,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenAfterPause,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType86Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, DispatchCondition::Revision0, Conversion::S3},
};

}  // namespace

constexpr Family kRfcType86Family{.name = "UpdateRfcType86",
                                  .steps = StepsOf<Member, UpdateRfcWithFlashLoader, kType86>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType86Waits,
                                  .serves = kRfcType86Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType89Waits[] = {
    {.wait = ReaderWait::RfcType89Reconnection,
     .pauseMs = 2000,
     .deadlineS = 30,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .timeout1000 = true,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcType89Reboot,
     .title = kRebootTitle,
     .pauseMs = 2000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenAfterPause,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
    {.wait = ReaderWait::RfcType89RebootWlanTypes,
     .title = kRebootTitle,
     .pauseMs = 8000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenAfterPause,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType89Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, DispatchCondition::Revision1, Conversion::S3},
    {CONTROLLER_RFC, CONTROLLER_RFC, kType89Readers, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kRfcType89Family{.name = "UpdateRfcType89",
                                  .steps = StepsOf<Member, UpdateRfcWithFlashLoader, kType89>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType89Waits,
                                  .serves = kRfcType89Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType13Waits[] = {
    {.wait = ReaderWait::RfcType13Reboot,
     .title = kRebootTitle,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType13Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {13, 14, 15}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kRfcType13Family{.name = "UpdateRfcType13",
                                  .steps = StepsOf<Member, UpdateRfcWithFlashLoader, kType13>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType13Waits,
                                  .serves = kRfcType13Serves};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcType20Waits[] = {
    {.wait = ReaderWait::RfcType20Enumeration,
     .pauseMs = 1000,
     .deadlineS = 30,
     .usb = PortPoll::Reopen,
     .timeout1000 = true,
     .doneText = kOkText},
    {.wait = ReaderWait::RfcType20Reboot,
     .title = kRebootTitle,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = PortPoll::ReopenSerial,
     .usb = PortPoll::ReopenAfterPause,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcType20Serves[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {20}, DispatchCondition::Always, Conversion::S2},
};

}  // namespace

constexpr Family kRfcType20Family{.name = "UpdateRfcType20",
                                  .steps = StepsOf<Member, UpdateRfcWithFlashLoader, kType20>,
                                  .flash = &kRfcLoaderFlash,
                                  .waits = kRfcType20Waits,
                                  .serves = kRfcType20Serves};
