// Accessories on the reader's peripheral bus: the gate people counters (controller 6, reader
// types 44 and 43), the LED controller (9, type 43) and the people counter of the UHF gates
// (10, types 130 and 131).
//
// The reader receives only the frame that opens the update ("0. Step") and, except for the
// UPC, the one that closes it. Everything for an accessory is a complete frame for the
// accessory's own bus address, carried to it inside host command 0x9F: start its flash
// loader (0x55), activate, delete and upload for its controller 0x03, reset, then poll with
// 0x77 until it runs again. Every accessory of the procedure's device type in the reader's
// peripheral list gets the same image; the tries of the transfer are shared by all of them.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/reader_info.h"
#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/record_rules.h"
#include "update/procedures/transfer_session.h"

namespace {

// What tells the members of the family apart.
struct Accessory {
    ControllerType controller;
    uint8_t target;      // the reader's side of the update
    uint8_t deviceType;  // in the reader's peripheral list
    uint8_t channel, variant;
    const char* openText;
    const char* name;        // in "Firmware Update of <name> at busaddress ..."
    const char* loaderText;  // "1. Step: ..."
    const char* device;      // in the give-up text
    const char* resetText;   // "5. Step: ..."
    const char* rebootText;
    const char* closeText;  // "6. Step: ..."; nullptr: no closing frame
};

constexpr Accessory kGpcType44{.controller = CONTROLLER_GPC,
                               .target = TARGET_GPC,
                               .deviceType = 1,
                               .channel = 13,
                               .variant = 2,
                               .openText = "0. Step: Activate File Upload of GPC...",
                               .name = "GPC",
                               .loaderText = "1. Step: Start the Flash Loader in the Reader...",
                               .device = "Reader",
                               .resetText = "5. Step: Reset Bootloader...",
                               .rebootText = "Waiting for reboot of Reader...",
                               .closeText = "6. Step: Reset Bootloader of GPC..."};
constexpr Accessory kGpcType43{.controller = CONTROLLER_GPC,
                               .target = TARGET_GPC,
                               .deviceType = 1,
                               .channel = 13,
                               .variant = 2,
                               .openText = "0. Step: Activate File Upload of GPC...",
                               .name = "GPC",
                               .loaderText = "1. Step: Start the Flash Loader in the GPC...",
                               .device = "GPC",
                               .resetText = "5. Step: Reset Bootloader of GPC...",
                               .rebootText = "Waiting for reboot of GPC...",
                               .closeText = "6. Step: Reset Bootloader of Reader..."};
constexpr Accessory kLed{.controller = CONTROLLER_LED,
                         .target = TARGET_LED,
                         .deviceType = 3,
                         .channel = 14,
                         .variant = 2,
                         .openText = "0. Step: Activate File Upload of LED-Controller...",
                         .name = "LED-Controller",
                         .loaderText = "1. Step: Start the Flash Loader in the LED-Controller...",
                         .device = "LED-Controller",
                         .resetText = "5. Step: Reset Bootloader of LED-Controller...",
                         .rebootText = "Waiting for reboot of LED-Controller...",
                         .closeText = "6. Step: Reset Bootloader of Reader..."};
constexpr Accessory kUpc{.controller = CONTROLLER_UPC,
                         .target = TARGET_UPC,
                         .deviceType = 4,
                         .channel = 15,
                         .variant = 1,
                         .openText = "0. Step: Activate File Upload of UPC-Controller...",
                         .name = "UPC-Controller",
                         .loaderText = "1. Step: Start the Flash Loader in the UPC-Controller...",
                         .device = "UPC-Controller",
                         .resetText = "5. Step: Reset Bootloader of UPC-Controller...",
                         .rebootText = "Waiting for reboot of UPC-Controller...",
                         .closeText = nullptr};

constexpr uint8_t kCmdStartLoader = 0x55;
constexpr uint8_t kCmdRestartPoll = 0x77;
// The accessory's own controller in its transfer frames.
constexpr uint8_t kOwnController = 0x03;
// A flash loader that was running already answers with this.
constexpr int kLoaderRunning = 0x10;
constexpr uint16_t kAccessoryPacketLimit = 256;
constexpr int kLastTry = 4;
constexpr int kRestartDeadlineS = 20;
constexpr uint32_t kPauseMs = 1000;

// Frames to one accessory through host command 0x9F.
class Tunnel {
  public:
    Tunnel(TransferSession& s, const Accessory& kind, uint8_t busAddress)
        : s_(s),
          kind_(kind),
          busAddress_(busAddress),
          frame_(kAccessoryPacketLimit + 64),
          answer_(kLargeReply) {}

    // Builds the frame of `command` with `data`; the frame's length, or 0 or less.
    int Build(uint8_t command, std::span<const uint8_t> data) {
        // Only a transfer frame of the accessory's controller touches its flash.
        if (command != kFirmwareTransferCommand) {
            function_ = 0;
            flags_ = 0;
        }
        built_ = s_.BuildPeripheralFrame(busAddress_, command, data, frame_);
        return built_;
    }
    // Sends the frame built last: 0 when the accessory answered with status 0, above 0 a
    // status, below 0 an error. After a cancel nothing is sent (-417; the procedure has ended
    // the cancel's way). A lost answer is followed as `afterLoss` says.
    int Send(AfterLoss afterLoss = AfterLoss::Probe) {
        const auto frame =
            std::span<const uint8_t>(frame_).first(std::min(static_cast<size_t>(built_), frame_.size()));
        const bool lastPacket = function_ == FUNCTION_UPLOAD && (flags_ & kTransferFlagMore) == 0;
        last_ = s_.Piggyback(kind_.channel, kind_.variant, frame, answer_, answerLength_, function_,
                             lastPacket, afterLoss);
        return last_;
    }
    int Call(uint8_t command, std::span<const uint8_t> data = {}) {
        if (Build(command, data) <= 0) return built_ < 0 ? built_ : ZVDM_ERR_BUFFER_LENGTH;
        return Send();
    }
    // Builds the 0x0F request for the accessory's controller: function, flags, data.
    int BuildTransfer(uint8_t function, uint8_t flags = 0, std::span<const uint8_t> data = {}) {
        request_.assign({kOwnController, function, flags, 0x00, 0x00});
        request_.insert(request_.end(), data.begin(), data.end());
        function_ = function;
        flags_ = flags;
        return Build(kFirmwareTransferCommand, request_);
    }
    int Transfer(uint8_t function) {
        if (BuildTransfer(function) <= 0) return built_ < 0 ? built_ : ZVDM_ERR_BUFFER_LENGTH;
        return Send();
    }

    std::span<const uint8_t> Answer() const { return {answer_.data(), static_cast<size_t>(answerLength_)}; }
    int AnswerLength() const { return answerLength_; }
    uint16_t AnswerWord(size_t offset) const {
        return answerLength_ > static_cast<int>(offset + 1)
                   ? static_cast<uint16_t>(answer_[offset] << 8 | answer_[offset + 1])
                   : 0;
    }
    int Last() const { return last_; }

  private:
    TransferSession& s_;
    const Accessory& kind_;
    uint8_t busAddress_;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> answer_;
    int built_ = 0;
    uint8_t function_ = 0;  // of the transfer request built last (0: another command)
    uint8_t flags_ = 0;     // its flags
    int answerLength_ = 0;
    int last_ = 0;
};

// Judges the result of a step sent through the tunnel: an error, a status, an answer shorter
// than `minLength`. On a failure writes its texts and sets `failCode` (0: told only).
bool CheckStep(TransferSession& s, Tunnel& t, int result, int minLength, int failCode) {
    if (result == UPD_ERR_CANCELED) return false;  // nothing was sent; the cancel's end is written
    if (result < 0) {
        s.Say("failed").ToProgress().ToLog();
        s.Say("%s", s.ErrorText(result).c_str()).ToLog();
    } else if (result > 0) {
        s.Say("failed (status byte = 0x%02X)", result).ToProgress().ToLog();
    } else if (t.AnswerLength() < minLength) {
        s.Say("failed: too less chars received (%d)", t.AnswerLength())
            .ToProgress()
            .AppendDump(t.Answer())
            .ToLog();
    } else {
        s.Say("OK").ToProgress().ToLog();
        return true;
    }
    if (failCode != 0) s.Fail(failCode);
    return false;
}

// The work of one call: the try budget all accessories share.
struct Budget {
    int repeats = 0;
};

// How one try ended: the image is in (or a cancel stopped the upload), a packet was refused
// (another try may follow), or the work on the accessories ends here (its outcome set).
enum class Try : uint8_t { Done, PacketFailed, Stop };

// Activate, delete and upload of one try.
Try TryTransfer(TransferSession& s, Tunnel& t, std::span<const uint8_t> image) {
    s.Say("2. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    if (!CheckStep(s, t, t.Transfer(FUNCTION_ACTIVATE), 12, UPD_ERR_ACTIVATION)) return Try::Stop;
    s.SetPacketLength(t.AnswerWord(6));
    s.SetMaxTimeout(t.AnswerWord(8));
    const RunFields run = s.Run();
    if (run.packetLength == 0 || run.packetLength > kAccessoryPacketLimit) {
        s.Say(run.packetLength == 0 ? "Packet length (%d) is not valid" : "Packet length (%d) is oversized",
              run.packetLength)
            .ToProgress()
            .ToLog();
        s.Fail(UPD_ERR_ACTIVATION);
        return Try::Stop;
    }
    s.Say("Packet length responded from reader is: %d", run.packetLength).ToLog();
    s.Say("Max. Timeout responded from reader is: %dms", run.maxTimeout).ToLog();
    s.BeginTransfer(image.size());

    s.NoteFactoryDefaults(false);
    s.Say("3. Step: Delete Flash...").ToProgressNoLineEnd().ToLogNoLineEnd();
    if (!CheckStep(s, t, t.Transfer(FUNCTION_DELETE), kReplyOverhead, UPD_ERR_DELETE_FLASH)) return Try::Stop;

    s.Say("4. Step: Upload and flash Data...").ToProgressNoLineEnd().ToLog();
    s.ProtocolLogOff();
    const size_t packet = static_cast<size_t>(run.packetLength);
    size_t offset = 0;
    s.RestartPacketCount();
    while (offset < image.size()) {
        const size_t bytes = std::min(packet, image.size() - offset);
        s.PacketTick();
        const int number = s.Run().currentPacket;
        s.Say("Upload Package %d...", number).ToLogNoLineEnd();
        const uint8_t flags = number < s.Run().totalPackets ? kTransferFlagMore : 0x00;
        if (t.BuildTransfer(FUNCTION_UPLOAD, flags, image.subspan(offset, bytes)) <= 0) {
            s.Say("Error: Bulid internal Protocol for reader").ToLog();
            s.Fail(UPD_ERR_FILE_CORRUPTION);
            return Try::Stop;
        }
        const int result = t.Send();
        if (result == UPD_ERR_CANCELED) return Try::Stop;
        if (result == 0) {
            s.Say("OK").ToLog();
            offset += bytes;
            continue;
        }
        if (result < 0) {
            s.Say("failed (error code = %d - %s)", result, s.ResultText(result)).ToProgress().ToLog();
        } else {
            s.Say("failed (status byte = 0x%02X)", result).ToProgress().ToLog();
        }
        return Try::PacketFailed;
    }
    return Try::Done;
}

// "5. Step": reset the accessory's bootloader; then wait until it answers the restart poll
// (the deadline counts from the end of the first pause). False when the reset failed (-416)
// or on a cancel before the reset; a restart poll that never succeeds sets -419 and the work
// goes on with the next accessory. Once the reset goes out the accessory restarts: a cancel
// waits until it answers again (or the deadline has passed), so that nothing meets it while it
// boots, the next run's first frame included. The wait ends by its deadline: each poll waits
// at most what is left of it (the accessory's own time-out is the longest the protocol has).
// As the way back after a stop (`wayBack`), failures are told and not set: the stop's code
// stands. `back`, where given, learns whether the accessory answered after its reset.
bool ResetAndWait(TransferSession& s, Tunnel& t, const Accessory& kind, bool wayBack = false,
                  bool* back = nullptr) {
    if (back != nullptr) *back = false;
    s.Say("%s", kind.resetText).ToProgressNoLineEnd().ToLogNoLineEnd();
    if (s.StopsOnCancel()) return false;
    if (!CheckStep(s, t, t.Transfer(FUNCTION_RESET), kReplyOverhead, wayBack ? 0 : UPD_ERR_RESET))
        return false;

    const TransferSession::Waiting waiting(s, kind.rebootText, kPauseMs + kRestartDeadlineS * 1000LL);
    s.Say("%s", kind.rebootText).ToProgressNoLineEnd().ToLogNoLineEnd();
    if (!s.Pause(kPauseMs)) return false;
    const zv::os::Deadline deadline(kRestartDeadlineS * 1000LL);
    const int64_t ownTimeoutMs = std::max(s.Run().maxTimeout, 1);
    // A poll is asked again and again: a lost answer is "not yet". After one, the line is probed
    // within the poll's time-out first, so no probe outlasts the deadline.
    const auto answered = [&] {
        s.SetTimeout(static_cast<int>(std::clamp<int64_t>(deadline.RemainingMs(), 1, ownTimeoutMs)));
        return s.ProbeWithinTimeout() >= 0 && t.Send(AfterLoss::Poll) == 0;
    };
    bool restarted = t.Build(kCmdRestartPoll, {}) > 0;
    while (restarted && !answered()) {
        const int64_t left = deadline.RemainingMs();
        if (left > 0 && !s.Pause(static_cast<uint32_t>(std::min<int64_t>(kPauseMs, left)))) return false;
        if (deadline.Expired()) restarted = false;
    }
    if (!restarted) {
        s.Say("failed after %ds elapsed.", kRestartDeadlineS).ToProgress().ToLog();
        if (!wayBack) s.Fail(UPD_ERR_RECONNECT);
    } else {
        s.Say("reconnected successful").ToProgress().ToLog();
    }
    if (back != nullptr) *back = restarted;
    s.RestoreTimeout();
    return true;
}

// A stop once the accessory's flash loader may run (its start answered, or its wait cut by the
// stop) and before its flash was touched: the loader's reset restarts the accessory into the
// firmware its flash holds, and it is asked until it answers again, as the way back (every step
// goes out whatever the stop says). The log says whether it answers, or what brings it back.
void GiveBack(TransferSession& s, Tunnel& t, const Accessory& kind) {
    if (!s.EndedOnCancel() || s.ImageTouched()) return;
    const TransferSession::GivingBack giving(s, "its flash loader");
    s.Say(
         "The flash of the %s was not changed: its flash loader is reset; the %s should restart with its "
         "firmware",
         kind.name, kind.device)
        .ToProgress()
        .ToLog();
    bool back = false;
    ResetAndWait(s, t, kind, true, &back);
    if (back) {
        s.Say("The %s answers: it was restarted with its firmware", kind.device).ToProgress().ToLog();
    } else {
        s.Say(
             "The %s does not answer in its firmware: it may still be in its flash loader. Switch the Reader "
             "off and on to start its firmware again.",
             kind.device)
            .ToProgress()
            .ToLog();
    }
}

// One accessory: flash loader, tries, reset, restart. False when the work on the
// accessories ends here.
bool UpdateOne(TransferSession& s, const Accessory& kind, uint8_t busAddress, std::span<const uint8_t> image,
               const std::string& version, Budget& budget) {
    s.Say("Firmware Update of %s at busaddress %d to V%s", kind.name, busAddress, version.c_str())
        .ToProgress()
        .ToLog();
    Tunnel t(s, kind, busAddress);
    // A stop once the loader may run and before the flash was touched gives the accessory back.
    const auto stopped = [&] {
        GiveBack(s, t, kind);
        return false;
    };
    s.Say("%s", kind.loaderText).ToProgressNoLineEnd().ToLogNoLineEnd();
    const int loader = t.Call(kCmdStartLoader);
    if (s.AnswerCut()) return stopped();
    if (loader == UPD_ERR_CANCELED) return false;
    if (loader != 0 && loader != kLoaderRunning) {
        s.Say("failed").ToProgress().ToLog();
        if (loader < 0) s.Say("%s", s.ErrorText(loader).c_str()).ToLog();
        if (AnswerLost(loader)) s.TellLoaderMayRun(kind.name);
        s.Fail(UPD_ERR_ACTIVATION);
        return false;
    }
    s.Say("OK").ToProgress().ToLog();
    if (!s.Pause(kPauseMs)) return stopped();

    for (int attempt = budget.repeats + 1;;) {
        const Try outcome = TryTransfer(s, t, image);
        if (outcome == Try::Done) break;
        if (outcome == Try::Stop) return stopped();
        ++budget.repeats;
        if (++attempt > kLastTry) {
            s.GiveUp(kind.device);
            return false;
        }
        s.AnnounceRetry(attempt);
    }
    s.ProtocolLogBack();
    // An earlier accessory that did not come back has failed the call, and this one goes on.
    if (s.StopsOnCancel()) return false;
    s.Say("OK").ToProgress();
    return ResetAndWait(s, t, kind);
}

// The reader's closing frame. A failure of it is reported as an error: the reader may still
// hold its bus for the update.
void Close(TransferSession& s, const Accessory& kind, bool cancelled) {
    // The closing frame gives the reader its bus back and changes no flash: it goes out after
    // a cancel as well.
    const TransferSession::HoldCancel wayBack(s);
    // The reader answers with the port's own time-out again, not an accessory's.
    s.RestoreTimeout();
    const bool ok = !s.Failed() && !cancelled;
    if (ok) s.ClearLastError();
    if (kind.closeText == nullptr) {
        if (ok) {
            s.Say("OK").ToProgress().ToLog();
            if (s.ImageUpdated()) s.Say("Ready").ToProgress();
        } else {
            s.Say("failed").ToProgress().ToLog();
        }
        return;
    }
    s.Say("%s", kind.closeText).ToProgressNoLineEnd().ToLogNoLineEnd();
    TransferRequest request;
    request.target = kind.target;
    request.function = FUNCTION_RESET;
    const TransferReply reply = s.Exchange(request, kLargeReply);
    bool closed = false;
    if (reply.Failed()) {
        s.Say("failed").ToProgress().ToLog();
    } else if (!reply.HasStatus()) {
        s.Say("failed: too less chars received (%d)", reply.Count())
            .ToProgress()
            .AppendDump(reply.frame)
            .ToLog();
    } else if (reply.Status() != kTransferStatusOk) {
        s.Say("failed (status byte = 0x%02X)", reply.Status()).ToProgress().ToLog();
    } else {
        closed = true;
    }
    if (!closed) {
        // The first error of the call stays; a closing frame that alone failed gives its own.
        s.Fail(s.LastError() != 0 ? s.LastError() : UPD_ERR_RESET);
        // "Ready" only where every accessory took its image as the run's record has it.
        if (s.ImageUpdated()) s.Say("Ready").ToProgress();
        return;
    }
    // The reader took the closing frame. A cancel has been told by its own line, so the line
    // of the closing frame says what became of it ("OK"); after a failed update it closes with
    // "failed". Only an update that ran through, every accessory's image confirmed, ends with
    // "Ready".
    s.Say(s.Failed() ? "failed" : "OK").ToProgress().ToLog();
    if (ok && s.ImageUpdated()) s.Say("Ready").ToProgress();
}

int UpdateAccessories(TransferSession& s, const Accessory& kind) {
    FirmwareControllerRecord* record = s.SingleRecord(kind.controller);
    if (record == nullptr) return 0;
    if (const std::string missing = MissingAccessoryText(kind.controller, s.ReaderInformation());
        !missing.empty()) {
        s.Say("%s", missing.c_str()).ToProgress().ToLog();
        s.Fail(UPD_ERR_FIRMWARE_REQUIREMENTS);
        return 0;
    }
    s.ProgressReset();
    s.SaveTimeout();
    std::span<const uint8_t> image;
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;

    s.Say("%s", kind.openText).ToProgressNoLineEnd().ToLogNoLineEnd();
    TransferRequest open;
    open.target = kind.target;
    open.function = FUNCTION_ACTIVATE;
    StepRules openRules;
    openRules.failCode = UPD_ERR_ACTIVATION;
    openRules.minLength = 12;
    if (!s.Step(open, openRules)) return 0;

    bool cancelled = false;
    {
        const TransferSession::AdvancedFrames advanced(s);
        const ReaderInfo& info = s.ReaderInformation();
        const int count = info.GetPeripheralDeviceCount();
        Budget budget;
        for (int i = 0; i < count; ++i) {
            const uint8_t type = info.PeripheralDeviceList[1 + 2 * i];
            const uint8_t address = info.PeripheralDeviceList[2 + 2 * i];
            if (type != kind.deviceType) continue;
            if (!UpdateOne(s, kind, address, image, record->firmwareVersion, budget)) {
                cancelled = s.EndedOnCancel();
                break;
            }
        }
    }
    Close(s, kind, cancelled);
    return 0;
}

}  // namespace

std::string MissingAccessoryText(ControllerType controller, const ReaderInfo& info) {
    // The people counter's presence is the file check's (it counts the external I/O unit
    // too); the LED and UPC controllers have no other check.
    const Accessory* kind = controller == CONTROLLER_LED   ? &kLed
                            : controller == CONTROLLER_UPC ? &kUpc
                                                           : nullptr;
    if (kind == nullptr) return "";
    const int count = info.GetPeripheralDeviceCount();
    for (int i = 0; i < count; ++i)
        if (info.PeripheralDeviceList[1 + 2 * static_cast<size_t>(i)] == kind->deviceType) return "";
    return std::string("A Reader without ") + kind->name + " is detected.\nPlease connect your " +
           kind->name + " and try again.";
}

// ---- the family's description ---------------------------------------------------------------
// What their requests do to the flash: every device of the family's type in the reader's
// peripheral list takes the image through the tunnel; its reset confirms and restarts it. An
// accessory restarts after its reset until it answers again, and its reader gets its bus back
// with the procedure's closing frame: a stop waits for both once its flash was touched.
namespace {

constexpr FlashStep kAccessorySteps[] = {
    {FlashRoad::Tunnel, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {FlashRoad::Tunnel, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashEndsImage},
    {FlashRoad::Tunnel, FUNCTION_RESET, kFlashConfirms | kFlashRestarts, kFlashConfirms | kFlashRestarts,
     UPD_ERR_RESET},
};
constexpr FlashRules kGpcFlash{
    .steps = kAccessorySteps, .accessoryType = kGpcType44.deviceType, .holdsToEnd = true};
constexpr FlashRules kLedFlash{
    .steps = kAccessorySteps, .accessoryType = kLed.deviceType, .holdsToEnd = true};
constexpr FlashRules kUpcFlash{
    .steps = kAccessorySteps, .accessoryType = kUpc.deviceType, .holdsToEnd = true};
static_assert(kGpcType43.deviceType == kGpcType44.deviceType, "both people counters share their rules");

// The reader types and records it serves.
constexpr FamilyCase kGpcType44Serves[] = {
    {CONTROLLER_GPC, CONTROLLER_GPC, {44}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kGpcType44Family{.name = "UpdateGpcType44",
                                  .steps = StepsOf<Accessory, UpdateAccessories, kGpcType44>,
                                  .flash = &kGpcFlash,
                                  .serves = kGpcType44Serves};

namespace {

// The reader types and records it serves.
constexpr FamilyCase kGpcType43Serves[] = {
    {CONTROLLER_GPC, CONTROLLER_GPC, {43}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kGpcType43Family{.name = "UpdateGpcType43",
                                  .steps = StepsOf<Accessory, UpdateAccessories, kGpcType43>,
                                  .flash = &kGpcFlash,
                                  .serves = kGpcType43Serves};

namespace {

// The reader types and records it serves.
constexpr FamilyCase kLedControllerServes[] = {
    {CONTROLLER_LED, CONTROLLER_LED, {43}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kLedControllerFamily{.name = "UpdateLedController",
                                      .steps = StepsOf<Accessory, UpdateAccessories, kLed>,
                                      .flash = &kLedFlash,
                                      .serves = kLedControllerServes};

namespace {

// The reader types and records it serves.
constexpr FamilyCase kUpcControllerServes[] = {
    {CONTROLLER_UPC, CONTROLLER_UPC, {130, 131}, DispatchCondition::Always, Conversion::S3},
};

}  // namespace

constexpr Family kUpcControllerFamily{.name = "UpdateUpcController",
                                      .steps = StepsOf<Accessory, UpdateAccessories, kUpc>,
                                      .flash = &kUpcFlash,
                                      .serves = kUpcControllerServes};
