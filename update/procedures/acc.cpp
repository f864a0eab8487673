// The application communication controller (ACC, controller 3, target 0x02): activate,
// upload, update flash, reset, and the wait for the reader when another update follows.
// UpdateAcc serves every reader type but 44 and 94; there, UpdateAccSingleImage takes a
// record with one image and UpdateAccPartitions one whose image comes in partitions.
#include <algorithm>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_session.h"

namespace {

constexpr uint16_t kAccPacketLimit = 32000;
constexpr uint16_t kAccSerialCap = 1024;
// Between the last packet and the first update-flash poll.
constexpr uint32_t kPauseBeforeFlashMs = 500;

TransferRequest AccFrame(uint8_t function) {
    TransferRequest request;
    request.target = TARGET_ACC;
    request.function = function;
    return request;
}

ActivateRules AccActivate(const char* indent = "") {
    ActivateRules rules;
    rules.packetLimit = kAccPacketLimit;
    rules.serialCap = kAccSerialCap;
    rules.statusOrder = Order::LogFirst;
    rules.indent = indent;
    return rules;
}

UploadRules AccUpload(const char* indent = "") {
    UploadRules rules;
    rules.target = TARGET_ACC;
    rules.sendFailureLog = SendFailureLog::OneTry;
    rules.cancelAfterSend = true;
    rules.failureOrder = Order::LogFirst;
    rules.indent = indent;
    return rules;
}

StepRules AccReset() {
    StepRules rules;
    rules.failCode = UPD_ERR_RESET;
    rules.statusOrder = Order::LogFirst;
    // A reset that got no answer is told by the error's text alone, in the log.
    rules.failedOnError = false;
    rules.restarts = true;
    rules.downAtOnce = true;
    return rules;
}

// Activate, upload and update flash of one image. False when the procedure ends here (its
// outcome set). The ACC keeps the upload aside and writes it on the update-flash frame; once the
// reader answered the flash poll that it wrote and checked the image, the run's record holds it
// whole (all partitions of it, where it comes in partitions).
bool TransferImage(TransferSession& s, std::span<const uint8_t> image, const char* indent) {
    s.Say("%s1. Step: Activate File Upload...", indent).ToProgressNoLineEnd().ToLogNoLineEnd();
    if (!s.Activate(AccFrame(FUNCTION_ACTIVATE), AccActivate(indent))) return false;
    s.BeginTransfer(image.size());
    s.Say("%s2. Step: Upload Data...", indent).ToProgressNoLineEnd().ToLog();
    s.ProtocolLogOff();
    s.UploadInOneTry(image, AccUpload(indent));
    if (s.StopsOnCancelOrFailure()) return false;
    s.Say("OK").ToProgress();
    if (!s.Pause(kPauseBeforeFlashMs)) return false;
    s.Say("%s3. Step: Update Flash...", indent).ToProgressNoLineEnd().ToLogNoLineEnd();
    s.PollUpdateFlash(TARGET_ACC, UPD_ERR_WAIT_FLASH);
    return !s.StopsOnCancelOrFailure();
}

bool ResetAcc(TransferSession& s) {
    s.Say("4. Step: Reset ACC...").ToProgressNoLineEnd().ToLogNoLineEnd();
    return s.Step(AccFrame(FUNCTION_RESET), AccReset());
}

// The start every ACC procedure shares once it has its record: counters back to 0, the port
// settings saved for every way out and for the reboot wait, and the title "Firmware Update of
// ACC from V.. to V.." (with two-digit fields or without).
void Begin(TransferSession& s, const FirmwareControllerRecord& record, bool twoDigits) {
    s.ProgressReset();
    s.SaveTimeout();
    s.SaveUsbDeviceId();
    const auto& acc = s.Run().readerInfo.AccInfo;
    const char* format = twoDigits ? "Firmware Update of ACC from V%02d.%02d.%02d to V%s"
                                   : "Firmware Update of ACC from V%d.%d.%d to V%s";
    s.Say(format, acc[0], acc[1], acc[2], record.firmwareVersion.c_str()).ToProgress().ToLog();
}

// A reboot into ACC firmware 3.0.0 converts the reader's data and takes up to three minutes.
int RebootDeadlineS(const FirmwareControllerRecord& record) {
    unsigned major = 0, minor = 0, patch = 0;
    const bool threeZeroZero =
        std::sscanf(record.firmwareVersion.c_str(), "%u.%u.%u", &major, &minor, &patch) == 3 && major == 3 &&
        minor == 0 && patch == 0;
    return threeZeroZero ? 180 : 60;
}

// What tells the two procedures of one image apart.
struct OneImage {
    bool twoDigitTitle;         // "V%02d.%02d.%02d" in the title
    bool restoreBeforeTheWait;  // "Timeout" back right after the reset answered
    ReaderWait wait;
};
constexpr OneImage kUpdateAcc{false, true, ReaderWait::AccReboot};
constexpr OneImage kUpdateAccSingleImage{true, false, ReaderWait::AccSingleImageReboot};

int UpdateOneImage(TransferSession& s, const OneImage& variant) {
    FirmwareControllerRecord* record = s.SingleRecord(CONTROLLER_ACC);
    if (record == nullptr) return 0;
    Begin(s, *record, variant.twoDigitTitle);
    std::span<const uint8_t> image;
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;
    if (!s.RfOff()) return 0;
    if (!TransferImage(s, image, "")) return 0;
    if (!ResetAcc(s)) return 0;
    if (variant.restoreBeforeTheWait) s.RestoreTimeout();
    if (s.Run().reconnectAfterReset && EndsTheProcedure(s.WaitForReader(variant.wait))) return 0;
    s.RestoreTimeout();
    s.Finish();
    return 0;
}

}  // namespace

static int UpdateAccPartitions(TransferSession& s) {
    FirmwareControllerRecord* record = s.RecordNumberedByDriver(CONTROLLER_ACC);
    if (record == nullptr) return 0;
    Begin(s, *record, true);
    const int deadlineS = RebootDeadlineS(*record);
    // Every partition is looked at before the first is sent: a damaged one must not leave
    // the controller with half an image.
    std::vector<std::pair<uint32_t, std::span<const uint8_t>>> partitions;
    for (const auto& [number, data] : record->PartitionImages()) {
        const auto size = record->partitionDataSize.find(number);
        std::span<const uint8_t> image;
        if (!s.ImageOf(data, size != record->partitionDataSize.end() ? size->second : 0, image)) return 0;
        partitions.emplace_back(number, image);
    }
    if (partitions.empty()) {
        std::span<const uint8_t> none;
        s.ImageOf({}, 0, none);
        return 0;
    }
    if (!s.RfOff()) return 0;
    for (const auto& [number, image] : partitions) {
        s.Say("Activate File Upload for Partition %u", number).ToProgress().ToLog();
        if (!TransferImage(s, image, "\t")) return 0;
    }
    if (record->accReset) {
        if (!ResetAcc(s)) return 0;
        if (s.Run().reconnectAfterReset) {
            WaitOptions options;
            options.deadlineS = deadlineS;
            if (EndsTheProcedure(s.WaitForReader(ReaderWait::AccPartitionsReboot, options))) return 0;
        }
    }
    s.RestoreTimeout();
    s.Finish();
    return 0;
}

// ---- the family's description ---------------------------------------------------------------
// What its requests do to the flash: the ACC takes its upload aside and writes it on the
// update-flash frame, whose last answer says it is written and checked; its reset restarts it.
namespace {

constexpr FlashStep kAccSteps[] = {
    {FlashRoad::Frame, FUNCTION_UPDATE_FLASH, kFlashWrites | kFlashConfirms, kFlashWrites | kFlashConfirms,
     UPD_ERR_WAIT_FLASH},
    {FlashRoad::Frame, FUNCTION_RESET, kFlashRestarts, kFlashRestarts, UPD_ERR_RESET},
};
constexpr FlashRules kAccFlash{.target = TARGET_ACC, .steps = kAccSteps};

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kAccWaits[] = {
    // UpdateAcc re-opens a USB device too, and authenticates again where the run does: the
    // next update of the run would otherwise meet a device that is gone or a locked reader.
    {.wait = ReaderWait::AccReboot,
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
constexpr FamilyCase kAccServes[] = {
    {CONTROLLER_ACC, CONTROLLER_ACC, {}, DispatchCondition::Always, Conversion::None},
};

}  // namespace

constexpr Family kAccFamily{.name = "UpdateAcc",
                            .steps = StepsOf<OneImage, UpdateOneImage, kUpdateAcc>,
                            .flash = &kAccFlash,
                            .waits = kAccWaits,
                            .serves = kAccServes};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kAccSingleImageWaits[] = {
    {.wait = ReaderWait::AccSingleImageReboot,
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
constexpr FamilyCase kAccSingleImageServes[] = {
    {CONTROLLER_ACC, CONTROLLER_ACC, {44, 94}, DispatchCondition::OneImage, Conversion::None},
};

}  // namespace

constexpr Family kAccSingleImageFamily{.name = "UpdateAccSingleImage",
                                       .steps = StepsOf<OneImage, UpdateOneImage, kUpdateAccSingleImage>,
                                       .flash = &kAccFlash,
                                       .waits = kAccSingleImageWaits,
                                       .serves = kAccSingleImageServes};

namespace {

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kAccPartitionsWaits[] = {
    {.wait = ReaderWait::AccPartitionsReboot,
     .title = kRebootTitle,
     .announce = true,
     .pauseMs = 10000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::Reopen,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText},
};

}  // namespace

namespace {

// The longest RebootDeadlineS of the file's ACC records.
int AccPartitionsDeadlineS(const ControllerRecordMap& records) {
    int longest = 0;
    const auto [first, last] = records.equal_range(CONTROLLER_ACC);
    for (auto it = first; it != last; ++it) {
        if (it->second) longest = std::max(longest, RebootDeadlineS(*it->second));
    }
    return longest;
}

// The reader types and records it serves.
constexpr FamilyCase kAccPartitionsServes[] = {
    {CONTROLLER_ACC, CONTROLLER_ACC, {44, 94}, DispatchCondition::Partitions, Conversion::None},
};

}  // namespace

constexpr Family kAccPartitionsFamily{.name = "UpdateAccPartitions",
                                      .steps = UpdateAccPartitions,
                                      .flash = &kAccFlash,
                                      .waits = kAccPartitionsWaits,
                                      .runTimeDeadlineS = AccPartitionsDeadlineS,
                                      .serves = kAccPartitionsServes,
                                      .records = RecordLook::HandedOut};
