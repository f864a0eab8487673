// The barcode engine of reader type 396 (controller 11, target 0x0B): the version decision,
// the record-wise upload, the engine's internal update, the reconnect after its reboot, the
// configuration reset and the new version read back.
#include "update/procedures/barcode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "library/reader/reader_info.h"
#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_session.h"

// ---- versions ----------------------------------------------------------------------------------

namespace {

// One integer as scanf's %d (base 10) or %i (base 0) reads it: white space, a sign, digits.
// A value beyond 32 bits is held at the limit instead of wrapping.
bool ReadInt(const char*& p, int32_t& out, int base) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(p, &end, base);
    if (end == p) return false;
    out = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    p = end;
    return true;
}

int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

TaggedVersion::TaggedVersion(int32_t major_, int32_t minor_, int32_t patch_, const std::string& tag_)
    : major(major_), minor(minor_), patch(patch_) {
    ParseTagOrder(tag_);
}

TaggedVersion::TaggedVersion(const std::string& text) {
    Parse(text);
}

void TaggedVersion::Reset() {
    major = minor = patch = -1;
    tag.clear();
    tagOrder = INT_MAX;
}

void TaggedVersion::Parse(const std::string& text) {
    Reset();
    const char* p = text.c_str();
    int32_t* numbers[] = {&major, &minor, &patch};
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p != '.') return;
            ++p;
        }
        if (!ReadInt(p, *numbers[i], 10)) return;
    }
    const size_t other = text.find_first_not_of("0123456789.");
    if (other == std::string::npos || other == 0 || text[other] != '-') return;
    ParseTagOrder(text.substr(other + 1));
}

void TaggedVersion::ParseTagOrder(const std::string& text) {
    struct Kind {
        const char* prefix;
        int64_t base;
    };
    static constexpr Kind kKinds[] = {{"alpha", 0}, {"beta", 1000}, {"rc", 2000}};
    for (const Kind& kind : kKinds) {
        const size_t length = std::strlen(kind.prefix);
        if (text.compare(0, length, kind.prefix) != 0) continue;
        const char* p = text.c_str() + length;
        int32_t n = 0;
        if (!ReadInt(p, n, 10)) continue;
        tag = text;
        tagOrder = Saturated(kind.base + n);
        return;
    }
    tag.clear();
    tagOrder = INT_MAX;
}

bool TaggedVersion::IsDifferent(const TaggedVersion& other) const {
    return major != other.major || minor != other.minor || patch != other.patch || tagOrder != other.tagOrder;
}

bool TaggedVersion::IsLess(const TaggedVersion& other) const {
    if (major != other.major) return major < other.major;
    if (minor != other.minor) return minor < other.minor;
    if (patch != other.patch) return patch < other.patch;
    return tagOrder < other.tagOrder;
}

bool ParseBarcodeEngineText(const char* text, TaggedVersion& out) {
    out.Reset();
    const char* p = text;
    if (*p++ != 'S' || !ReadInt(p, out.major, 0)) return false;
    if (*p++ != '-' || !ReadInt(p, out.minor, 0)) return false;
    if (*p++ != '-' || *p++ != 'R' || !ReadInt(p, out.patch, 0)) return false;
    return true;
}

// ---- the image ---------------------------------------------------------------------------------

int BarcodeImage::CountRecords() const {
    if (data_ == nullptr || size_ < 16) return -1;
    size_t p = kBarcodeImageHeader;
    int count = 0;
    while (data_[p] != 0) {
        p += data_[p] + 1 + kBarcodeRecordGap;
        ++count;
        if (p >= size_ - 2) return -1;
    }
    return p == size_ - 3 ? count : -1;
}

std::vector<uint8_t> BarcodeImage::GetFirstRecord() {
    cursor_ = kBarcodeImageHeader;
    return GetNextRecord();
}

std::vector<uint8_t> BarcodeImage::GetNextRecord() {
    if (data_ == nullptr || size_ < 2 || cursor_ >= size_ - 2 || data_[cursor_] == 0) return {};
    const size_t length = data_[cursor_];
    const size_t payload = cursor_ + 1 + kBarcodeRecordGap;
    // Only a validated image is walked by the procedure; a record cut off by the image's end
    // still yields nothing rather than bytes from beyond it.
    if (payload + length > size_) return {};
    std::vector<uint8_t> packet;
    packet.reserve(length + 1);
    packet.push_back(static_cast<uint8_t>(length));
    packet.insert(packet.end(), data_ + payload, data_ + payload + length);
    cursor_ = payload + length;
    return packet;
}

// ---- the procedure -----------------------------------------------------------------------------

namespace {

// The engine answers "busy" to its start-and-poll frame while it flashes itself.
// The family's own write sent again (the rows several families share are the engine's).
constexpr RewriteRow kEngineStartRewrite{
    3, SendAgainWhen::NoAnswer, "barcode engine",
    "the engine answers it busy while it installs its image, and done once it has: a start whose "
    "answer was lost is asked again as its own poll"};
constexpr uint8_t kEngineBusy = 0xFF;
constexpr uint32_t kEngineBusyPauseMs = 5000;
constexpr uint32_t kPauseBeforeActivateMs = 1000;
constexpr uint32_t kSettleAfterReconnectMs = 3000;
constexpr uint32_t kPauseAfterConfigResetMs = 500;
constexpr const char* kTimeoutAfterReconnect = "5000";
constexpr uint16_t kEnginePacketLimit = 4000;
// From this RFC firmware on, the engine's version comes as numbers rather than as a text.
const TaggedVersion kRfcWithBinaryEngineVersion{1, 99, 0, ""};
// Reader information mode and diagnostic mode of the engine; bit 2 of the diagnostic's first
// byte is the engine's error flag.
constexpr uint8_t kEngineInfoMode = 0x0B;
constexpr uint8_t kEngineDiagMode = 0x04;
constexpr uint8_t kEngineErrorFlag = 0x04;

TransferRequest EngineFrame(uint8_t function) {
    TransferRequest request;
    request.target = TARGET_BC;
    request.function = function;
    return request;
}

using EngineBlock = std::array<uint8_t, std::tuple_size_v<decltype(ReaderInfo::BarcodeModuleInfo)>>;

// The version the engine runs, from its reader information block (mode 0x0B). False when it
// cannot be told (an unreadable text, or numbers beyond the block), so the image is sent
// whatever the engine runs.
bool EngineVersion(const EngineBlock& block, const TaggedVersion& rfc, TaggedVersion& engine) {
    if (rfc.IsLess(kRfcWithBinaryEngineVersion)) {
        std::array<char, std::tuple_size_v<std::decay_t<decltype(block)>> + 1> text{};
        std::copy(block.begin() + 4, block.end(), text.begin());
        return ParseBarcodeEngineText(text.data(), engine);
    }
    const size_t at = 4u + block[3];
    if (at + 6 > block.size()) return false;
    auto word = [&](size_t i) { return static_cast<int32_t>(block[i] << 8 | block[i + 1]); };
    engine = TaggedVersion(word(at), word(at + 2), word(at + 4), "");
    return true;
}

}  // namespace

std::string BarcodeEngineVersionText(const ReaderInfo& info) {
    if (!info.IsModeValid(kEngineInfoMode) || !info.IsModeValid(0x00)) return "";
    const TaggedVersion rfc(info.RfcInfo[0], info.RfcInfo[1], info.RfcInfo[2], "");
    TaggedVersion engine;
    if (!EngineVersion(info.BarcodeModuleInfo, rfc, engine) || engine.major < 0 || engine.minor < 0 ||
        engine.patch < 0)
        return "";
    return std::to_string(engine.major) + "." + std::to_string(engine.minor) + "." +
           std::to_string(engine.patch);
}

namespace {

// One failure text of a reply that is not good: a transfer error, a short reply (with its
// bytes in the log), a status. False when the reply is good.
bool PacketFailed(TransferSession& s, const TransferReply& reply) {
    if (reply.Failed()) {
        s.Say("failed (error code = %d - %s)", reply.error, s.ResultText(reply.error)).ToProgress().ToLog();
    } else if (!reply.HasStatus()) {
        s.Say("failed: too less chars received (%d)", reply.Count()).ToProgress().ToLog();
    } else if (reply.Status() != kTransferStatusOk) {
        s.Say("failed (status byte = 0x%02X)", reply.Status()).ToProgress().ToLog();
    } else {
        return false;
    }
    return true;
}

// Every record in one frame of its own; -411 on the first that is not taken.
bool UploadRecords(TransferSession& s, BarcodeImage& image) {
    s.ProtocolLogOff();
    s.Say("3. Step: Upload and flash Data...").ToProgressNoLineEnd().ToLog();
    for (std::vector<uint8_t> record = image.GetFirstRecord(); !record.empty();
         record = image.GetNextRecord()) {
        s.PacketTick();
        const RunFields run = s.Run();
        const int packet = run.currentPacket;
        TransferRequest request = EngineFrame(FUNCTION_UPLOAD);
        request.flags = packet < run.totalPackets ? kTransferFlagMore : 0;
        request.parameter = static_cast<uint16_t>(packet);
        request.data = record;
        s.Say("Upload Package %u...", static_cast<unsigned>(packet)).ToLogNoLineEnd();
        const TransferReply reply = s.Exchange(request, kSmallReply);
        if (reply.Cancelled()) return false;
        if (PacketFailed(s, reply)) {
            s.Fail(UPD_ERR_UPLOAD);
            return false;
        }
    }
    s.ProtocolLogBack();
    s.Say("OK").ToProgress();
    return true;
}

// How the engine's internal update went as far as its answers tell.
enum class Install : uint8_t {
    Done,        // the engine answered that it is done
    AnswerLost,  // an answer was lost and no other told the end: the engine may be installing
    Failed,      // the procedure ends here (its outcome set, or a cancel before the start)
};

// Where the configuration reset could not follow a start that went out: what the engine may
// be doing, and what is still owed to it.
void TellConfigurationOwed(TransferSession& s) {
    s.Say(
         "The barcode engine may be installing its image by itself. Once it runs the new version, its "
         "configuration must be reset to its defaults before it is used: a rerun of this update does "
         "not do that.")
        .ToProgress()
        .ToLog();
}

// Starts the engine's internal update and polls it until it is done. The engine is given
// kFlashBusyLimitMs of busy answers. The delete went out before: a cancel waits until the engine
// holds its image and its configuration is reset (the stop rule, with the engine's flash rules). The start
// restarts the reader once the engine is done, so a start or poll whose answer was lost is "not yet" rather
// than a failure: it went out all the same and is polled again (the protocol library brings the line in step
// before the next poll, and sends nothing while it cannot: that poll had no answer either). Should the polls
// end otherwise than done once an answer was lost, the engine may be installing, or the reader restarting
// after it: the reader wait is the way back, and the engine's version the verdict.
Install RunInternalUpdate(TransferSession& s) {
    s.Say("4. Step: Start internal Update...").ToProgressNoLineEnd().ToLogNoLineEnd();
    if (s.StopsOnCancel()) return Install::Failed;
    const zv::os::Deadline busyLimit(kFlashBusyLimitMs);
    const TransferSession::Waiting installing(s, "Waiting for the barcode engine to install its image",
                                              kFlashBusyLimitMs);
    bool lost = false;
    uint8_t status = kEngineBusy;
    while (status == kEngineBusy) {
        // A start or poll whose answer was lost is polled again (kEngineStartRewrite), within the
        // engine's bound of busy answers.
        const TransferReply reply = s.SendWrite(
            kEngineStartRewrite, EngineFrame(FUNCTION_RESET), kLargeReply, AfterLoss::Poll,
            [&](int, const TransferReply& r, bool) {
                s.Say("%s (error code = %d - %s)", NotSentOutOfStep(r.error) ? "no answer" : "answer lost",
                      r.error, s.ResultText(r.error))
                    .ToProgress()
                    .ToLog();
                lost = true;
            },
            [&] { return busyLimit.Expired(); });
        if (reply.Cancelled()) return Install::Failed;
        if (reply.Failed() && (AnswerLost(reply.error) || NotSentOutOfStep(reply.error))) break;
        if (reply.Failed()) {
            s.Say("failed (error code = %d - %s)", reply.error, s.ResultText(reply.error))
                .ToProgress()
                .ToLog();
            break;
        }
        if (!reply.HasStatus()) {
            s.Say("failed: too less chars received (%d)", reply.Count())
                .ToProgress()
                .AppendDump(reply.frame)
                .ToLog();
            break;
        }
        status = reply.Status();
        if (status == kEngineBusy) {
            s.Say("busy").ToProgress().ToLog();
            if (busyLimit.Expired()) break;
            s.Pause(kEngineBusyPauseMs);
        } else if (status != kTransferStatusOk && !lost) {
            s.Say("failed (status byte = 0x%02X)", status).ToProgress().ToLog();
        }
    }
    if (status == kTransferStatusOk) return Install::Done;
    if (lost) return Install::AnswerLost;
    s.RestoreTimeout();
    s.Say("Update failed").ToProgress().ToLog();
    s.Fail(UPD_ERR_RESET);
    return Install::Failed;
}

// After a start whose answer was lost, once the reader is back: whether the engine runs the
// image's version now. Only a version read and equal to the image's says so: another one means
// that the start did not take effect, as far as can be seen now, and one that cannot be read or
// told proves nothing; both fail the update ("Update failed", -416).
bool EngineRunsTheImage(TransferSession& s, const TaggedVersion& rfc, const TaggedVersion& image) {
    std::array<uint8_t, 32> answer{};
    int length = 0;
    TaggedVersion engine;
    EngineBlock block{};
    const bool read = s.ReadInfoMode(kEngineInfoMode, answer, length) == 0;
    if (read) std::copy_n(answer.begin(), std::min(block.size(), static_cast<size_t>(length)), block.begin());
    if (read && EngineVersion(block, rfc, engine) && !image.IsDifferent(engine)) return true;
    if (!read) s.Say("Cannot read barcode info").ToProgress().ToLog();
    s.Say("Update failed").ToProgress().ToLog();
    s.Fail(UPD_ERR_RESET);
    return false;
}

// After the engine's reboot the reader is waited for on its port (a USB device closed and
// opened again under the engine's device id, six tries, -419) until it answers there, and
// logged in again where the run uses a key: the configuration reset needs the reader open. False when the
// reader is not back, or on a cancel.
bool Reconnect(TransferSession& s) {
    // The port "Timeout" goes back before the device is closed; the reconnected port keeps
    // the one set after.
    s.RestoreTimeout();
    return s.WaitForReader(ReaderWait::BarcodeEngineReboot) == WaitEnd::Back;
}

// The engine's configuration back to its defaults, then its new version and state (read only
// while no cancel waits: after one nothing more goes to the reader). False when the reset
// was not answered as done.
bool ResetConfigurationAndReport(TransferSession& s) {
    const int reset = s.ResetConfiguration(kEngineInfoMode, 0x01, 0x41, 0, 0);
    if (reset == 0) {
        s.Say("Barcode engine configuration reset").ToProgress().ToLog();
    } else {
        s.Say("Error %d on reset barcode engine configuration", reset).ToProgress().ToLog();
    }
    zv::os::SleepMs(kPauseAfterConfigResetMs);
    if (s.CancelInEffect()) return reset == 0;

    // One byte more than the answers may fill, so the version text always ends.
    std::array<uint8_t, 33> info{};
    std::array<uint8_t, 32> diag{};
    int infoLength = 0, diagLength = 0;
    const int infoResult = s.ReadInfoMode(kEngineInfoMode, std::span<uint8_t>(info.data(), 32), infoLength);
    const int diagResult = s.ReadDiagnostic(kEngineDiagMode, diag, diagLength);
    if (infoResult == 0 && diagResult == 0) {
        const char* text = reinterpret_cast<const char*>(info.data() + 4);
        const char* state = (diag[0] & kEngineErrorFlag) ? "Error" : "Ok";
        s.Say("New version of Barcode Engine: V%s\nState: %s", text, state).ToProgress().ToLog();
    } else {
        s.Say("Cannot read barcode info").ToProgress().ToLog();
    }
    return reset == 0;
}

}  // namespace

static int UpdateBarcodeEngine(TransferSession& s) {
    const ReaderInfo& info = s.Run().readerInfo;
    // The device the engine's reboot brings back; a reader whose device id was not read is
    // found again under the id of the device it is connected through.
    s.SaveUsbDeviceId();
    if (info.GetDeviceId() != 0) s.SaveUsbDeviceId(info.GetDeviceId());
    const TaggedVersion rfc(info.RfcInfo[0], info.RfcInfo[1], info.RfcInfo[2], "");
    FirmwareControllerRecord* record = s.SingleRecord(CONTROLLER_BC);
    if (record == nullptr) return 0;

    TaggedVersion engine;
    const TaggedVersion image(record->firmwareVersion);
    if (EngineVersion(info.BarcodeModuleInfo, rfc, engine) && !image.IsDifferent(engine)) {
        s.Say("No update required").ToProgress().ToLog();
        s.ClearLastError();
        return 0;
    }

    const std::vector<uint8_t>& bytes = record->Image();
    const size_t size = std::min(bytes.size(), static_cast<size_t>(std::max(record->dataSize, 0)));
    BarcodeImage records(bytes.data(), size);
    const int count = records.CountRecords();
    if (count <= 0) {
        s.Say("Corrupt update image").ToProgress().ToLog();
        s.Fail(UPD_ERR_FILE_CORRUPTION);
        return 0;
    }
    s.SetPacketTotal(count);
    s.RestartPacketCount();
    s.ProgressTotal();
    s.ProgressReset();
    s.SaveTimeout();
    if (!s.Pause(kPauseBeforeActivateMs)) return 0;

    s.Say("1. Step: Activate File Upload...").ToProgressNoLineEnd().ToLogNoLineEnd();
    ActivateRules activate;
    activate.packetLimit = kEnginePacketLimit;
    if (!s.Activate(EngineFrame(FUNCTION_ACTIVATE), activate)) return 0;
    s.SetTimeout(s.Run().maxTimeout);
    s.ProgressTotal();

    s.Say("2. Step: Delete Flash...").ToProgressNoLineEnd().ToLogNoLineEnd();
    StepRules erase;
    erase.failCode = UPD_ERR_DELETE_FLASH;
    if (!s.Step(EngineFrame(FUNCTION_DELETE), erase)) return 0;

    if (!UploadRecords(s, records)) return 0;
    const Install install = RunInternalUpdate(s);
    if (install == Install::Failed) return 0;
    // From its start on the engine installs the uploaded image by itself (the run's record has it
    // handed over); what the engine is still owed is told where it is owed.
    // The reader is waited for as after a good start: the engine installs by itself.
    if (install == Install::Done) s.Say("OK").ToProgress().ToLog();
    if (!Reconnect(s)) {
        TellConfigurationOwed(s);
        return 0;
    }
    s.LeaveTimeout(kTimeoutAfterReconnect);
    s.Pause(kSettleAfterReconnectMs);
    if (install == Install::AnswerLost && !EngineRunsTheImage(s, rfc, image)) {
        TellConfigurationOwed(s);
        return 0;
    }
    // The engine is usable only with its configuration reset: one it did not get fails the
    // update, with what it is owed. A read-back that fails is told, not an error of the update.
    if (!ResetConfigurationAndReport(s)) {
        TellConfigurationOwed(s);
        s.Fail(UPD_ERR_RESET);
        return 0;
    }
    s.ClearLastError();
    return 0;
}

// ---- the family's description ---------------------------------------------------------------
// What its requests do to the flash: the engine installs the image it was handed when its internal
// update starts, and says so when it is done. The engine is usable only with its configuration
// reset after its install and reboot: a stop waits for that too (a rerun would find the new
// version and never reset the configuration).
namespace {

constexpr FlashRules kBarcodeFlash{.target = TARGET_BC, .steps = kInstallerSteps, .holdsToEnd = true};

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kBarcodeEngineWaits[] = {
    // The barcode engine's internal update restarts the reader. A USB device is opened again
    // in six tries a second apart (-419, "... timed out."); on a serial line or TCP the reader
    // is searched for, or connected to anew, on the port of the run. Logged in again on every
    // port: the engine's configuration reset follows.
    {.wait = ReaderWait::BarcodeEngineReboot,
     .title = kRebootTitle,
     .pauseMs = 4000,
     .deadlineS = 60,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenTries,
     .tcp = PortPoll::Reconnect,
     .reauthenticate = true,
     .doneText = kBackText,
     .usbTries = 6,
     .usbFailText = "... timed out."},
};

// The reader types and records it serves.
constexpr FamilyCase kBarcodeEngineServes[] = {
    {CONTROLLER_BC, CONTROLLER_BC, {396}, DispatchCondition::Always, Conversion::None},
};

}  // namespace

constexpr Family kBarcodeEngineFamily{.name = "UpdateBarcodeEngine",
                                      .steps = UpdateBarcodeEngine,
                                      .flash = &kBarcodeFlash,
                                      .waits = kBarcodeEngineWaits,
                                      .serves = kBarcodeEngineServes};
