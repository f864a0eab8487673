#include "update/procedures/transfer_session.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "library/base/errors.h"
#include "library/base/hex_conversions.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "platform/zvusb.h"
#include "update/fwupd_module.h"
#include "update/procedures/record_rules.h"

namespace {

// Room for a late answer: the longest frame of the host protocol.
constexpr size_t kLateAnswerRoom = 65535;

// The request fields of host command 0xAE (reader authentication).
constexpr const char* kAuthKeyField = "03 10 50 03 32 00 00";
constexpr int kAuthKeyFieldBytes = 32;
// Configuration block address of host command 0x80.
constexpr const char* kConfigBlockField = "03 10 01 02 01 00 00";
constexpr uint8_t kCmdReadConfigBlock = 0x80;
// Configuration block address of host command 0x81.
constexpr const char* kConfigBlockWriteField = "03 10 01 03 01 00 00";
constexpr uint8_t kCmdWriteConfigBlock = 0x81;
constexpr uint8_t kCmdAuthenticate = 0xAE;
constexpr uint8_t kCmdStartFlashLoader = 0x55;
constexpr uint8_t kCmdCpuReset = 0x63;
// Host command 0x52: its answer says nothing but "here".
constexpr uint8_t kCmdProbe = 0x52;
// The USB channel of the bootloader terminal.
constexpr const char* kRawChannel = "Ulvo-RCI2";
// A module that installs its image by itself (the barcode engine, the WLAN module) answers this
// while it is at work.
constexpr int kModuleBusyStatus = 0xFF;

// What the status of a transfer answer (-1: no readable answer) says of the request: done, not
// carried out, or not yet (busy, a piece of a text, the busy of a module installing its image).
FlashRecord::Answer AnswerOfReply(int status) {
    if (status < 0) return FlashRecord::Answer::Lost;
    if (status == kTransferStatusOk) return FlashRecord::Answer::Good;
    if (status == kTransferStatusBusy || status == kTransferStatusMoreData || status == kModuleBusyStatus)
        return FlashRecord::Answer::Lost;
    return FlashRecord::Answer::Refused;
}

}  // namespace

PortKind PortKindOf(int handle) {
    if (handle <= 0) return PortKind::None;
    if ((handle & 0xF0000000) == 0) return PortKind::Serial;
    if (handle & ZVDM_PORT_USB_BIT) return PortKind::Usb;
    if (handle & ZVDM_PORT_TCP_BIT) return PortKind::Tcp;
    return PortKind::Other;
}

// ---- the session ----------------------------------------------------------------------------

TransferSession::TransferSession(ZVDM_FwUpdModule& module)
    : RecordChoice(module), module_(module), reader_(module.readerModule), reply_(kLargeReply) {
    if (reader_ == nullptr) Fail(ZVDM_ERR_NULL_POINTER);
}

TransferSession::~TransferSession() {
    if (reader_ == nullptr) return;
    // What the reader announced holds for this session's requests only.
    if (announced_) ZVRLX_SetReaderPara(reader_->GetReaderHandle(), "AnnouncedTimeout", "0");
    ProtocolLogBack();
    if (timeoutChanged_) RestoreTimeout();
}

bool TransferSession::CancelRequested() const {
    return module_.CancelTakesEffect();
}

bool TransferSession::CancelInEffect() const {
    return module_.CancelInEffect();
}

// ---- port ---------------------------------------------------------------------------------------

int TransferSession::PortHandle() {
    return reader_ != nullptr ? reader_->GetPortHandle() : 0;
}

void TransferSession::SaveTimeout() {
    int value = 0;
    if (reader_ != nullptr && reader_->ReadPortSetting("Timeout", value) == 0) {
        savedTimeout_ = value;
        timeoutSaved_ = true;
    }
}

void TransferSession::SetTimeout(int ms) {
    if (reader_ == nullptr) return;
    reader_->WritePortSetting("Timeout", ms);
    timeoutChanged_ = true;
}

void TransferSession::SetTimeoutText(const char* text) {
    if (reader_ == nullptr) return;
    reader_->WritePortSetting("Timeout", text);
    timeoutChanged_ = true;
}

void TransferSession::LeaveTimeout(const char* text) {
    if (reader_ == nullptr) return;
    reader_->WritePortSetting("Timeout", text);
}

void TransferSession::RestoreTimeout() {
    if (!timeoutSaved_ || PortHandle() <= 0) return;
    reader_->WritePortSetting("Timeout", savedTimeout_);
    timeoutChanged_ = false;
}

void TransferSession::SaveUsbDeviceId() {
    usbDeviceId_ = 0;
    if (Port() != PortKind::Usb) return;
    char text[32] = {};
    if (reader_->ReadPortSetting("Device-ID", text, sizeof text) != 0) return;
    const std::string id(text);
    // Ids are 32-bit numbers: more digits than 8 are no id this program could re-open.
    if (id.empty() || id.size() > 8) return;
    const std::string padded = std::string(8 - id.size(), '0') + id;
    uint32_t value = 0;
    if (HexTextToUInt32(padded.c_str(), 8, &value) == 0) usbDeviceId_ = value;
}

void TransferSession::ProtocolLogOff() {
    if (reader_ == nullptr) return;
    const int handle = reader_->GetReaderHandle();
    char value[16] = {};
    if (ZVRLX_GetReaderPara(handle, "LOGPROT", value, sizeof value) != 0) return;
    if (!logprotOff_) {
        keptLogprot_ = value;
        logprotOff_ = true;
    }
    if (std::string(value) == "1") ZVRLX_SetReaderPara(handle, "LOGPROT", "0");
}

void TransferSession::ProtocolLogBack() {
    if (!logprotOff_ || reader_ == nullptr) return;
    ZVRLX_SetReaderPara(reader_->GetReaderHandle(), "LOGPROT", keptLogprot_.c_str());
    logprotOff_ = false;
}

// ---- frames -------------------------------------------------------------------------------------

template <class SendOnce, class StatusOf, class TakeLate>
int TransferSession::SendOnTheRoad(SendOnce send, StatusOf statusOf, TakeLate takeLate, AfterLoss afterLoss) {
    wentOut_ = false;
    // A run that stopped sending (a lost answer whose line did not come in step) sends nothing more.
    if (module_.SendingStopped()) return ZVRLX_ERR_OUT_OF_STEP;
    const bool endedBefore = EndedOnCancel();  // a way back after a cancel sends all the same
    // The answer of a request whose loss is waited for may come as late as the reader announced,
    // and stays owed that long on the port should the wait be cut (a later run waits for it).
    // A poll's is owed its own time-out only: the next poll follows.
    AnnounceTimeout(afterLoss == AfterLoss::Poll ? 0 : module_.maxTimeout);
    // Whether the request may have reached the reader: all but a settling wait that a cancel cut
    // and a line out of step leave it on its way.
    const auto sendOnce = [&] {
        const int r = send();
        if (r != ZVRLX_ERR_NOT_SENT && r != ZVRLX_ERR_OUT_OF_STEP) wentOut_ = true;
        return r;
    };
    int result = sendOnce();
    // Nothing went out: a cancel the user then declined (or that waits behind a hold) lets
    // the request go now.
    if (result == ZVRLX_ERR_NOT_SENT && !StopsOnCancel()) result = sendOnce();
    // A reader that restarted (or started its flash loader) takes nothing before its key;
    // the request was not carried out, so it goes out again once the reader is logged in.
    if (LoggedInWhenAsked(statusOf(result))) {
        wentOut_ = false;
        if (!endedBefore && StopsOnCancel()) return UPD_ERR_CANCELED;
        result = sendOnce();
    }
    // An answer lost: the line is brought in step before anything else goes out, and an answer
    // that comes late is this request's, judged as its own. A read, which changes nothing, is
    // asked once more whenever the line is in step again, also when its answer came damaged or
    // not at all.
    if (afterLoss != AfterLoss::Poll && afterLoss != AfterLoss::Restarts && AnswerLost(result)) {
        std::span<const uint8_t> late;
        bool inStep = false;
        result = InStepAgain(result, afterLoss, late, inStep);
        if (!late.empty() || (inStep && afterLoss == AfterLoss::AskAgain)) result = takeLate(late);
    }
    if (!endedBefore && EndedOnCancel()) return UPD_ERR_CANCELED;
    // An answer of the host protocol: the reader's firmware (or its loader) runs, not its terminal.
    if (result >= 0 && !onTerminal_) module_.flashRecord.ReaderAnswered();
    return CutShort(result) ? UPD_ERR_CANCELED : result;
}

int TransferSession::InStepAgain(int lost, AfterLoss afterLoss, std::span<const uint8_t>& late,
                                 bool& inStep) {
    late = {};
    inStep = false;
    if (reader_ == nullptr) return lost;
    // The reader announced how long it may take; a probe is given its window beyond that.
    const int bound = std::max(module_.maxTimeout, 0);
    const bool probe = afterLoss != AfterLoss::WaitItOut;
    if (!probe) Say("waiting up to %d s for the answer...", (bound + 999) / 1000).Pn().Ln();
    late_.resize(kLateAnswerRoom);
    int length = 0;
    const int64_t startMs = zv::os::NowMs();
    const int rc = ZVRLX_SyncLine(reader_->GetReaderHandle(), probe ? ZVRLX_SYNC_PROBE : ZVRLX_SYNC_WAIT,
                                  bound, late_.data(), static_cast<int>(late_.size()), &length);
    const int64_t waitedMs = zv::os::NowMs() - startMs;
    inStep = rc == 0 || rc == ZVRLX_ERR_BUFFER_TOO_SMALL;
    if (rc == 0 && length > 0) {
        Say("answered late...").Ln();
        late = std::span<const uint8_t>(late_.data(), static_cast<size_t>(length));
        return lost;
    }
    // In step without its answer: the reader dropped the request, or its answer was damaged.
    if (inStep) return lost;
    // A cancel cut the wait: the cancel's end (CutShort), the request having gone out.
    if (rc == ZVRLX_ERR_CANCELLED) return rc;
    // The connection is gone (a reader that restarts): a new one starts in step.
    if (rc != ZVRLX_ERR_OUT_OF_STEP) return lost;
    module_.StopSending();
    Say("answer lost (error code = %d - %s); the Reader did not show within %d s that it answers again, so "
        "nothing more is sent to it in this run...",
        lost, ResultText(lost), static_cast<int>((waitedMs + 500) / 1000))
        .Pn()
        .Ln();
    return lost;
}

bool TransferSession::LoggedInWhenAsked(int status) {
    if (status != ZVDM_STATUS_AUTH_REQUIRED || !module_.settings.authenticationUsed || loggingIn_)
        return false;
    const int rc = Authenticate();
    // A login whose answer a cancel cut: the procedure ends there.
    return !CutShort(rc) && rc == 0;
}

TransferReply TransferSession::Exchange(const TransferRequest& request, int replySize, AfterLoss afterLoss) {
    if (reader_ == nullptr) return TransferReply{ZVDM_ERR_NULL_POINTER, {}};
    const int length = BuildTransferFrame(reader_->GetBusAddress(), request, frame_);
    if (length < 0) {
        lastResult_ = length;
        return TransferReply{length, {}};
    }
    // The last look before the frame goes out: after the progress tick, before the send.
    if (StopsOnCancel()) return TransferReply{UPD_ERR_CANCELED, {}};
    // The run's record learns what the frame may do to a flash, and what its answer says.
    const bool last = request.function == FUNCTION_UPLOAD && (request.flags & kTransferFlagMore) == 0;
    NoteSent(FlashRoad::Frame, request.target, request.function, last);
    const int size = std::clamp(replySize, 1, static_cast<int>(reply_.size()));
    const int result = SendOnTheRoad(
        [&] {
            return ZVRLX_SendTransparent(reader_->GetReaderHandle(), frame_.data(), length, reply_.data(),
                                         size, 1, 0);
        },
        [&](int sent) { return sent >= kReplyOverhead && sent <= size ? reply_[5] : -1; },
        [&](std::span<const uint8_t> late) {
            if (late.size() > static_cast<size_t>(size)) return static_cast<int>(ZVRLX_ERR_BUFFER_TOO_SMALL);
            std::copy(late.begin(), late.end(), reply_.begin());
            return static_cast<int>(late.size());
        },
        afterLoss);
    NoteAnswer(AnswerOfReply(result >= kReplyOverhead && result <= size ? reply_[5] : -1));
    if (result == UPD_ERR_CANCELED) return TransferReply{UPD_ERR_CANCELED, {}};
    lastResult_ = result;
    if (result < 0) return TransferReply{result, {}};
    return TransferReply{
        0, std::span<const uint8_t>(reply_.data(), static_cast<size_t>(std::min(result, size)))};
}

namespace {

// The status of a late answer frame (either frame kind): the result of the command it answers.
int StatusOfFrame(std::span<const uint8_t> frame) {
    const size_t at = !frame.empty() && frame[0] == 0x02 ? 5 : 3;
    return frame.size() > at + 2 ? frame[at] : static_cast<int>(ZVRLX_ERR_FRAME);
}

}  // namespace

int TransferSession::Command(uint8_t command) {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    if (StopsOnCancel()) return UPD_ERR_CANCELED;
    // A loader started by the command may speak no host protocol: its answer is waited for,
    // not probed for.
    AfterLoss afterLoss = AfterLoss::Probe;
    if (command == kCmdStartFlashLoader) afterLoss = AfterLoss::WaitItOut;
    if (command == kCmdCpuReset) afterLoss = AfterLoss::Restarts;
    NoteSent(FlashRoad::Command, 0, command, false);
    const int result = SendOnTheRoad([&] { return reader_->SendCommand(command); },
                                     [](int sent) { return sent; }, StatusOfFrame, afterLoss);
    NoteAnswer(result == 0  ? FlashRecord::Answer::Good
               : result > 0 ? FlashRecord::Answer::Refused
                            : FlashRecord::Answer::Lost);
    return result;
}

int TransferSession::Query(uint8_t command, WhenLocked whenLocked) {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    // A status the caller judges itself is not looked at for a login.
    const bool logIn = whenLocked == WhenLocked::LogIn;
    return SendOnTheRoad([&] { return reader_->SendCommand(command); },
                         [logIn](int sent) { return logIn ? sent : -1; }, StatusOfFrame, AfterLoss::Poll);
}

int TransferSession::ProbeWithinTimeout() {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    return module_.LineInStep() ? 0 : Query(kCmdProbe, WhenLocked::Tell);
}

void TransferSession::AnnounceTimeout(int ms) {
    if (reader_ == nullptr) return;
    const int bound = std::clamp(ms, 0, 65535);
    if (ZVRLX_SetReaderPara(reader_->GetReaderHandle(), "AnnouncedTimeout", std::to_string(bound).c_str()) ==
        0)
        announced_ = announced_ || bound > 0;
}

int TransferSession::Read(uint8_t command) {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    const auto send = [&] { return reader_->SendCommand(command); };
    // A read changes nothing: once the line is in step it is simply asked again (the reader
    // object takes no bare frame, so a late answer is not taken in its place).
    return SendOnTheRoad(
        send, [](int sent) { return sent; }, [&](std::span<const uint8_t>) { return send(); },
        AfterLoss::AskAgain);
}

int TransferSession::ReadConfigBlock(uint8_t block) {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    reader_->SetUInt8(kConfigBlockField, block);
    return Whole([&] { return Read(kCmdReadConfigBlock); });
}

int TransferSession::WriteConfigBlock(uint8_t block) {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    reader_->SetUInt8(kConfigBlockWriteField, block);
    return SendOnTheRoad([&] { return reader_->SendCommand(kCmdWriteConfigBlock); },
                         [](int sent) { return sent; }, StatusOfFrame, AfterLoss::Probe);
}

const ReaderInfo* TransferSession::ReadReaderInfo(int frame, bool whole) {
    if (reader_ == nullptr) return nullptr;
    const ReaderInfo* info = nullptr;
    const auto send = [&] {
        info = reader_->QueryReaderInfo(frame);
        if (info != nullptr) return 0;
        const int error = reader_->GetLastError();
        return error < 0 ? error : reader_->GetLastStatus();
    };
    const auto read = [&] {
        return SendOnTheRoad(
            send, [](int sent) { return sent; }, [&](std::span<const uint8_t>) { return send(); },
            AfterLoss::AskAgain);
    };
    const int result = whole ? Whole(read) : read();
    return result == 0 ? info : nullptr;
}

int TransferSession::SearchBaudRate() {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    // Each setting's probe that nobody answers is the next setting's turn, not a lost answer.
    return SendOnTheRoad(
        [&] { return reader_->DetectBaudRate(&module_.cancelRequested, 300, 3, nullptr, nullptr); },
        [](int found) { return found; }, StatusOfFrame, AfterLoss::Poll);
}

int TransferSession::BringLineInStep() {
    if (reader_ == nullptr || reader_->GetReaderHandle() <= 0) return 0;
    late_.resize(kLateAnswerRoom);
    int length = 0;
    const int rc = ZVRLX_SyncLine(reader_->GetReaderHandle(), ZVRLX_SYNC_PROBE, 0, late_.data(),
                                  static_cast<int>(late_.size()), &length);
    if (rc == ZVRLX_ERR_CANCELLED) return UPD_ERR_CANCELED;
    // Another failure (a port that is gone) is the first request's to tell.
    return rc == ZVRLX_ERR_OUT_OF_STEP ? rc : 0;
}

template <class ReadOnce>
int TransferSession::ReadWhole(std::span<uint8_t> answer, int& length, ReadOnce read) {
    length = 0;
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    const auto send = [&] {
        length = 0;
        return read(reader_->GetReaderHandle(), reader_->GetBusAddress(), static_cast<int>(answer.size()));
    };
    const int result = Whole([&] {
        return SendOnTheRoad(
            send, [](int sent) { return sent; }, [&](std::span<const uint8_t>) { return send(); },
            AfterLoss::AskAgain);
    });
    if (length < 0 || length > static_cast<int>(answer.size())) length = 0;
    return result;
}

int TransferSession::ReadInfoMode(uint8_t mode, std::span<uint8_t> answer, int& length) {
    return ReadWhole(answer, length, [&](int handle, uint8_t bus, int size) {
        return ZVRLX_0x66_ReaderInfo(handle, bus, mode, answer.data(), size, &length);
    });
}

int TransferSession::ReadDiagnostic(uint8_t mode, std::span<uint8_t> answer, int& length) {
    return ReadWhole(answer, length, [&](int handle, uint8_t bus, int size) {
        return ZVRLX_0x6E_RdDiag(handle, bus, mode, nullptr, 0, answer.data(), size, &length);
    });
}

int TransferSession::ResetConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock,
                                        uint8_t blockCount) {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    if (StopsOnCancel()) return UPD_ERR_CANCELED;
    return SendOnTheRoad(
        [&] {
            return ZVRLX_0x8C_ResetConfiguration(reader_->GetReaderHandle(), reader_->GetBusAddress(), mode,
                                                 b1, location, firstBlock, blockCount);
        },
        [](int sent) { return sent; }, StatusOfFrame, AfterLoss::Probe);
}

bool TransferSession::CutShort(int result) {
    // A settling wait cut before the request went out: the cancel's end, but nothing was sent.
    if (result == ZVRLX_ERR_NOT_SENT) return StopsOnCancel();
    // Within a FinishFirst the port libraries cut no wait; a wait cut outside one is the
    // cancel's, and the frame before it went out.
    if (result != ZVRLX_ERR_CANCELLED || !StopsOnCancel()) return false;
    answerCut_ = true;
    return true;
}

void TransferSession::NoteSent(FlashRoad road, uint8_t target, uint8_t code, bool last) {
    // Noted before the request goes out, so that whoever looks while its answer is awaited finds
    // it as a request that may have taken effect.
    noted_ = Noted{true, road, target, code, last};
    module_.flashRecord.Sent(road, target, code, last);
}

void TransferSession::NoteAnswer(FlashRecord::Answer answer) {
    if (!noted_.open) return;
    noted_.open = false;
    // A request that never went out (a line out of step, a settling wait a cancel cut, one the
    // reader refused for want of its key and not sent again) took no effect.
    if (!wentOut_) {
        module_.flashRecord.Withdraw();
        return;
    }
    module_.flashRecord.Answered(noted_.road, noted_.target, noted_.code, noted_.last, answer);
}

// ---- the reader as a procedure may know it -----------------------------------------------------

unsigned TransferSession::ReaderType() {
    return reader_ != nullptr ? reader_->GetReaderType() : 0;
}

const ReaderInfo& TransferSession::ReaderInformation() {
    return reader_->GetReaderInfo();
}

uint8_t TransferSession::BusAddress() {
    return reader_ != nullptr ? reader_->GetBusAddress() : 0;
}

ZVDM_DataBase& TransferSession::Store() {
    return *reader_;
}

int TransferSession::Authenticate(AfterLoss afterLoss) {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    const std::string& key = module_.settings.authenticationKey;
    const auto send = [&] {
        reader_->SetUInt8("03 10 50 00 01 00 00", 0);
        reader_->SetUInt8("03 10 50 01 01 00 00", module_.settings.authenticationKeyType);
        reader_->SetUInt8("03 10 50 02 01 00 00", static_cast<uint8_t>(key.size() / 2));
        if (const int rc = reader_->SetHexString(kAuthKeyField, key.c_str()); rc < 0) return rc;
        const int result = reader_->SendCommand(kCmdAuthenticate);
        // The key has done its work; it does not stay in the request fields.
        const std::array<uint8_t, kAuthKeyFieldBytes> zeros{};
        reader_->SetBytes(kAuthKeyField, zeros.data(), static_cast<int>(zeros.size()));
        return result;
    };
    // The login itself is never answered by a request for the login.
    const bool wasLoggingIn = std::exchange(loggingIn_, true);
    const int result = SendOnTheRoad(
        send, [](int sent) { return sent; }, StatusOfFrame, afterLoss);
    loggingIn_ = wasLoggingIn;
    return result;
}

// ---- the reader's peripheral bus --------------------------------------------------------------

int TransferSession::BuildPeripheralFrame(uint8_t busAddress, uint8_t command, std::span<const uint8_t> data,
                                          std::span<uint8_t> frame) {
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    return ZVRLX_BuildSendProtocol(reader_->GetReaderHandle(), busAddress, command, data.data(),
                                   static_cast<int>(data.size()), frame.data(),
                                   static_cast<int>(frame.size()), 0);
}

int TransferSession::Piggyback(uint8_t channel, uint8_t variant, std::span<const uint8_t> frame,
                               std::span<uint8_t> answer, int& answerLength, uint8_t function, bool last,
                               AfterLoss afterLoss) {
    answerLength = 0;
    if (reader_ == nullptr) return ZVDM_ERR_NULL_POINTER;
    if (StopsOnCancel()) return UPD_ERR_CANCELED;
    if (function != 0) NoteSent(FlashRoad::Tunnel, 0, function, last);
    const int result = SendOnTheRoad(
        [&] {
            answerLength = 0;
            return ZVRLX_0x9F_Piggyback_Command(reader_->GetReaderHandle(), reader_->GetBusAddress(), 0,
                                                channel, variant, frame.data(),
                                                static_cast<int>(frame.size()), answer.data(),
                                                static_cast<int>(answer.size()), &answerLength);
        },
        [](int sent) { return sent; },
        [&](std::span<const uint8_t> late) {
            // The reader's answer carries the device's whole answer frame after its status.
            const size_t at = late[0] == 0x02 ? 6 : 4;
            const int status = StatusOfFrame(late);
            if (status < 0 || late.size() < at + 2)
                return status < 0 ? status : static_cast<int>(ZVRLX_ERR_FRAME);
            const size_t device = late.size() - at - 2;
            if (device > answer.size()) return static_cast<int>(ZVRLX_ERR_BUFFER_TOO_SMALL);
            std::copy_n(late.begin() + static_cast<std::ptrdiff_t>(at), device, answer.begin());
            answerLength = static_cast<int>(device);
            if (status != 0) return status;
            uint8_t deviceStatus = 0;
            const int split = ZVRLX_SplitRecProtocol(reader_->GetReaderHandle(), answer.data(), answerLength,
                                                     &deviceStatus, nullptr, nullptr, 0, nullptr, 0);
            return split < 0 ? split : deviceStatus;
        },
        afterLoss);
    if (answerLength < 0 || answerLength > static_cast<int>(answer.size())) answerLength = 0;
    if (function != 0) {
        NoteAnswer(result == 0  ? FlashRecord::Answer::Good
                   : result > 0 ? FlashRecord::Answer::Refused
                                : FlashRecord::Answer::Lost);
    }
    return result;
}

TransferSession::AdvancedFrames::AdvancedFrames(TransferSession& session) : s_(session) {
    if (s_.reader_ == nullptr) return;
    const int handle = s_.reader_->GetReaderHandle();
    kept_ = ZVRLX_GetReaderPara(handle, "FrameSupport", frame_, sizeof frame_) == 0;
    ZVRLX_SetReaderPara(handle, "FrameSupport", "Advanced");
}

TransferSession::AdvancedFrames::~AdvancedFrames() {
    if (kept_ && s_.reader_ != nullptr)
        ZVRLX_SetReaderPara(s_.reader_->GetReaderHandle(), "FrameSupport", frame_);
}

// ---- the bootloader's text terminal ----------------------------------------------------------

// The terminal speaks no frames: nothing of it is probed for or logged in, but its sends take
// the road every request takes (a run out of step sends nothing; a cancel cuts a wait the
// cancel's way).
int TransferSession::TerminalReceive(uint8_t* into, int room) {
    const int handle = PortHandle();
    onTerminal_ = true;
    const int result = SendOnTheRoad(
        [&] {
            if (Port() == PortKind::Serial) {
                // Raw bytes: the serial library's frame handling off for the read.
                ZVCOM_SetPortPara(handle, "UseUlvo", "0");
                const int result = ZVCOM_Receive(handle, into, room);
                ZVCOM_SetPortPara(handle, "UseUlvo", "1");
                return result;
            }
            return ZVUSB_Receive(handle, kRawChannel, into, room);
        },
        [](int) { return -1; }, StatusOfFrame, AfterLoss::Poll);
    onTerminal_ = false;
    if (result > 0 && result <= room)
        module_.flashRecord.TerminalReceived({into, static_cast<size_t>(result)});
    return result;
}

int TransferSession::TerminalTransceive(const uint8_t* bytes, int count, uint8_t* into, int room) {
    if (StopsOnCancel()) return UPD_ERR_CANCELED;
    const int handle = PortHandle();
    onTerminal_ = true;
    const int result = SendOnTheRoad(
        [&] {
            if (Port() == PortKind::Serial) {
                ZVCOM_SetPortPara(handle, "UseUlvo", "0");
                const int result = ZVCOM_Transceive(handle, bytes, count, into, room);
                ZVCOM_SetPortPara(handle, "UseUlvo", "1");
                return result;
            }
            return ZVUSB_Transceive(handle, kRawChannel, 0, bytes, count, into, room);
        },
        [](int) { return -1; }, StatusOfFrame, AfterLoss::Poll);
    onTerminal_ = false;
    // What was typed, and what the terminal answered, as the run's record tells them apart.
    if (wentOut_ && count > 0) module_.flashRecord.TerminalSent({bytes, static_cast<size_t>(count)});
    if (result > 0 && result <= room)
        module_.flashRecord.TerminalReceived({into, static_cast<size_t>(result)});
    return result;
}

bool TransferSession::TerminalSend(const uint8_t* bytes, int count) {
    if (StopsOnCancel()) return false;
    onTerminal_ = true;
    SendOnTheRoad(
        [&] {
            return Port() == PortKind::Serial ? ZVCOM_Transmit(PortHandle(), bytes, count)
                                              : ZVUSB_Transmit(PortHandle(), kRawChannel, bytes, count);
        },
        [](int) { return -1; }, StatusOfFrame, AfterLoss::Poll);
    onTerminal_ = false;
    if (wentOut_ && count > 0) module_.flashRecord.TerminalSent({bytes, static_cast<size_t>(count)});
    return true;
}

void TransferSession::ReadLine(char* baud, size_t baudSize, char* frame, size_t frameSize) {
    if (Port() != PortKind::Serial) return;
    ZVCOM_GetPortPara(PortHandle(), "Baud", baud, baudSize);
    ZVCOM_GetPortPara(PortHandle(), "Frame", frame, frameSize);
}

void TransferSession::SetLine(const char* baud, const char* frame) {
    if (Port() != PortKind::Serial) return;
    ZVCOM_SetPortPara(PortHandle(), "Baud", baud);
    ZVCOM_SetPortPara(PortHandle(), "Frame", frame);
}

std::string TransferSession::TimeoutText() {
    char text[32] = {};
    if (reader_ != nullptr) reader_->ReadPortSetting("Timeout", text, sizeof text);
    return text;
}

bool TransferSession::SendingStopped() const {
    return module_.SendingStopped();
}

void TransferSession::TellLoaderMayRun(const char* device) {
    Say("The answer to the start of the flash loader did not come: the %s may be running its flash "
        "loader. Switch the Reader off and on to start its firmware again.",
        device)
        .P()
        .L();
}

bool AnswerLost(int result) {
    return result == ZVRLX_ERR_TIMEOUT || result == ZVRLX_ERR_CRC || result == ZVRLX_ERR_FRAME ||
           result == ZVRLX_ERR_WRONG_COMMAND;
}

bool NotSentOutOfStep(int result) {
    return result == ZVRLX_ERR_OUT_OF_STEP;
}

const char* TransferSession::ResultText(int result) {
    if (reader_ == nullptr) return "";
    return result > 0 ? reader_->GetStatusText(result) : reader_->GetErrorText(result);
}

// ---- the common steps ---------------------------------------------------------------------------

bool TransferSession::RfOff() {
    if (reader_ == nullptr) return false;
    reader_->SetUInt8("03 10 01 01 01 00 00", 0);
    Command(0x6A);
    return !EndedOnCancel();
}

bool TransferSession::CheckReply(const TransferReply& reply, const StepRules& rules) {
    if (reply.Failed()) {
        if (rules.failedOnError) Say("failed").P().L();
        Say("%s", module_.GetErrorText(reply.error).c_str()).L();
        Fail(rules.failCode);
        return false;
    }
    // A reader that came back from a reboot locked answers with this status alone: that is
    // its key it wants, not a short answer.
    if (reply.Status() == ZVDM_STATUS_AUTH_REQUIRED) {
        auto message = Say(
            "failed (status byte = 0x19): the Reader asks for its key; please detect it again and log in");
        message.Both(rules.statusOrder);
        Fail(rules.failCode);
        return false;
    }
    if (reply.Count() < rules.minLength || !reply.HasStatus()) {
        Say(rules.shortText, reply.Count()).P().AppendDump(reply.frame).L();
        Fail(rules.failCode);
        return false;
    }
    const uint8_t status = reply.Status();
    if (status == kTransferStatusBootloader && rules.status18 != Status18::Plain) {
        const char* who = rules.status18 == Status18::Keyboard ? "keyboard controller" : "bootloader";
        auto message =
            Say("failed (status byte = 0x%02X, %s error code = %d)", status, who, reply.DataByte(0));
        message.Both(rules.statusOrder);
        Fail(rules.failCode);
        return false;
    }
    if (status != kTransferStatusOk) {
        auto message = rules.statusText
                           ? Say("failed (status byte = 0x%02X - %s)", status, reader_->GetStatusText(status))
                           : Say("failed (status byte = 0x%02X)", status);
        message.Both(rules.statusOrder);
        Fail(rules.failCode);
        return false;
    }
    Say("OK").P().L();
    return true;
}

bool TransferSession::Step(const TransferRequest& request, const StepRules& rules) {
    const TransferReply reply = Exchange(request, rules.replySize);
    return !reply.Cancelled() && CheckReply(reply, rules);
}

bool TransferSession::Activate(const TransferRequest& request, const ActivateRules& rules) {
    const TransferReply reply = Exchange(request, kSmallReply);
    return !reply.Cancelled() && JudgeActivate(reply, rules);
}

bool TransferSession::JudgeActivate(const TransferReply& reply, const ActivateRules& rules) {
    StepRules replyRules;
    replyRules.failCode = UPD_ERR_ACTIVATION;
    replyRules.minLength = 12;
    replyRules.statusOrder = rules.statusOrder;
    replyRules.statusText = rules.statusText;
    if (!CheckReply(reply, replyRules)) return false;

    int length = reply.DataWord(0);
    module_.packetLength = length;
    module_.maxTimeout = reply.DataWord(2);
    // A reader that announces no packet length cannot be uploaded to (and would make the
    // packet count a division by zero).
    if (length == 0) {
        Say("%sPacket length (%d) is not valid", rules.indent, length).P().L();
        Fail(UPD_ERR_ACTIVATION);
        return false;
    }
    if (length > rules.packetLimit) {
        Say("%sPacket length (%d) is oversized", rules.indent, length).P().L();
        Fail(UPD_ERR_ACTIVATION);
        return false;
    }
    if (rules.serialCap != 0 && Port() == PortKind::Serial && length > rules.serialCap)
        length = rules.serialCap;
    module_.packetLength = length;
    Say("%sPacket length responded from reader is: %d", rules.indent, length).L();
    Say("%sMax. Timeout responded from reader is: %dms", rules.indent, module_.maxTimeout).L();
    return true;
}

void TransferSession::BeginTransfer(size_t bytes) {
    const size_t length = static_cast<size_t>(std::max(module_.packetLength, 1));
    module_.totalPackets = static_cast<int>(bytes / length + (bytes % length != 0 ? 1 : 0));
    SetTimeout(module_.maxTimeout);
    ProgressTotal();
}

UploadOutcome TransferSession::Upload(std::span<const uint8_t> image, const UploadRules& rules) {
    UploadOutcome outcome;
    const size_t packet = static_cast<size_t>(std::max(module_.packetLength, 1));
    size_t offset = 0;
    const int sends = rules.numbers == PacketNumbers::CountedSentAgain ? SendsOf(Rewrite::CountedPacket) : 1;
    module_.currentPacket = 0;
    while (offset < image.size()) {
        const size_t bytes = std::min(packet, image.size() - offset);
        PacketTick();
        const int number = module_.currentPacket;
        Say("%sUpload Package %d...", rules.indent, number).Ln();

        TransferRequest request;
        request.target = rules.target;
        request.function = FUNCTION_UPLOAD;
        request.flags = number < module_.totalPackets ? kTransferFlagMore : 0x00;
        request.parameter = rules.numbers != PacketNumbers::Zero ? static_cast<uint16_t>(number) : 0;
        request.data = image.subspan(offset, bytes);

        TransferReply reply;
        for (int send = 1;; ++send) {
            reply = Exchange(request, rules.replySize);
            if (reply.Cancelled()) {
                outcome.end = UploadOutcome::Cancelled;
                return outcome;
            }
            if (!reply.Failed()) break;
            if (rules.sendFailureLog == SendFailureLog::PerSend) {
                Say("failed %d. time (error code = %d - %s)", send, reply.error,
                    reader_->GetErrorText(reply.error))
                    .L();
            }
            if (send >= sends) break;
        }
        if (rules.cancelAfterSend && CancelRequested()) {
            outcome.end = UploadOutcome::Cancelled;
            return outcome;
        }
        if (reply.Failed() && rules.sendFailureLog == SendFailureLog::OneTry) {
            Say("failed %d. time (error code = %d)", 0, reply.error).L();
        }
        if (reply.Failed() || reply.Count() == 0) {
            if (rules.transferFailureText) {
                const int result = reply.Result();
                auto message = Say("failed (error code = %d - %s)", result, reader_->GetErrorText(result));
                message.Both(rules.failureOrder);
            }
            outcome.end = UploadOutcome::TransferFailed;
            return outcome;
        }
        // A status is read only from a reply that holds one.
        if (!reply.HasStatus()) {
            auto message = Say("failed: too less chars received (%d)", reply.Count());
            message.Both(rules.failureOrder);
            outcome.end = UploadOutcome::StatusFailed;
            return outcome;
        }
        const uint8_t status = reply.Status();
        if (status != kTransferStatusOk) {
            auto message =
                status == kTransferStatusBootloader && rules.status18 != Status18::Plain
                    ? Say("failed (status byte = 0x%02X, %s error code = %d)", status,
                          rules.status18 == Status18::Keyboard ? "keyboard controller" : "bootloader",
                          reply.DataByte(0))
                    : Say("failed (status byte = 0x%02X)", status);
            message.Both(rules.failureOrder);
            outcome.end = UploadOutcome::StatusFailed;
            return outcome;
        }
        Say("OK").L();
        offset += bytes;
    }
    return outcome;
}

UploadOutcome TransferSession::UploadInOneTry(std::span<const uint8_t> image, const UploadRules& rules) {
    const UploadOutcome outcome = Upload(image, rules);
    if (outcome.end == UploadOutcome::TransferFailed || outcome.end == UploadOutcome::StatusFailed)
        Fail(UPD_ERR_UPLOAD);
    return outcome;
}

bool TransferSession::StopsOnCancelOrFailure() {
    ProtocolLogBack();
    if (StopsOnCancel()) return true;
    if (Failed()) {
        RestoreTimeout();
        return true;
    }
    return false;
}

bool TransferSession::StopsOnCancel() {
    // What a FinishFirst holds goes on, the way back after a cancel included.
    if (module_.cancelHolds.load() > 0) return false;
    // Ended already: whatever looks again is told the same.
    if (cancelTold_) return true;
    if (!module_.CancelInEffect()) return false;
    if (ask_) {
        // A request made while the question is open is not declined with the ones before it.
        const uint32_t mark = module_.CancelRequestMark();
        if (!ask_()) {
            module_.DeclineCancel(mark);
            return false;
        }
    }
    EndCancelled();
    return true;
}

void TransferSession::EndCancelled() {
    ProtocolLogBack();
    RestoreTimeout();
    module_.SetLastError(UPD_ERR_CANCELED);
    cancelTold_ = true;
    // The error that ended the last transfer, or the cancel itself: never a byte count.
    const int code = lastResult_ < 0 ? lastResult_ : UPD_ERR_CANCELED;
    Say("failed (error code = %d - %s)", code, module_.GetErrorText(code).c_str()).L().P();
}

TransferSession::FinishFirst::FinishFirst(TransferSession& session, CancelHold what, const char* finished)
    : s_(session), what_(what), finished_(finished) {
    ++s_.module_.cancelHolds;
    if (what_ != CANCEL_HOLD_NONE) s_.module_.cancelHeldFor = what_;
}

TransferSession::FinishFirst::~FinishFirst() {
    if (what_ != CANCEL_HOLD_NONE) s_.module_.cancelHeldFor = CANCEL_HOLD_NONE;
    if (--s_.module_.cancelHolds == 0 && finished_ != nullptr && !s_.Failed() && s_.module_.CancelInEffect())
        s_.Say("The update was cancelled while %s: it was finished first", finished_).P().L();
}

bool TransferSession::PollUpdateFlash(uint8_t target, int failCode) {
    TransferRequest request;
    request.target = target;
    request.function = FUNCTION_UPDATE_FLASH;
    std::string collected;
    const auto collect = [&](const TransferReply& reply) {
        const auto data = reply.Data();
        if (collected.size() + data.size() < kFlashTextCollectorSize)
            collected.append(data.begin(), data.end());
    };
    int busy = 0;
    const zv::os::Deadline bound(kFlashBusyLimitMs);
    for (;;) {
        TransferReply reply;
        for (int attempt = 1; attempt <= SendsOf(Rewrite::UpdateFlash); ++attempt) {
            reply = Exchange(request, kLargeReply);
            if (reply.Cancelled()) return false;
            if (!reply.Failed()) break;
            Say("failed %d. time (error code = %d)", attempt, reply.error).L();
        }
        if (reply.Failed() || reply.Count() == 0) {
            const int result = reply.Result();
            Fail(UPD_ERR_WAIT_FLASH);
            Say("failed (error code = %d - %s)", result, reader_->GetErrorText(result)).P();
            return false;
        }
        if (!reply.HasStatus()) {
            Say("...failed: too less chars received (%d)", reply.Count()).P().L();
            Fail(failCode);
            return false;
        }
        const uint8_t status = reply.Status();
        if (status == kTransferStatusBusy) {
            if (busy == 0) Say("\n\t").Pn();
            ++busy;
            Say("+").Busy();
            if (!Pause(kFlashBusyPauseMs)) return false;
            if (busy % kBusyMarksPerLine == 0) Say("\n\t").Pn();
            if (bound.Expired()) {
                Say("...failed (still busy after %d seconds)", static_cast<int>(kFlashBusyLimitMs / 1000))
                    .P()
                    .L();
                Fail(failCode);
                return false;
            }
            continue;
        }
        if (status == kTransferStatusMoreData) {
            collect(reply);
            continue;
        }
        if (status == kTransferStatusOk) {
            // The reader wrote and checked the image (the run's record has its answer).
            Say("...OK").P().L();
            if (!collected.empty()) {
                collect(reply);
                // Only the pieces that end a line are the reader's report; the rest are
                // progress texts overwritten in place (ended by a carriage return).
                std::string lines;
                size_t start = 0;
                while (start <= collected.size()) {
                    size_t end = collected.find('\r', start);
                    if (end == std::string::npos) end = collected.size();
                    const std::string_view piece(collected.data() + start, end - start);
                    if (piece.find('\n') != std::string_view::npos) lines.append(piece);
                    start = end + 1;
                }
                Say("%s", lines.c_str()).P().L();
            }
            return true;
        }
        Say("...failed (status byte = 0x%02X)", status).P().L();
        Fail(failCode);
        return false;
    }
}

bool TransferSession::Pause(uint32_t programMs) {
    // Slices of real time, not of program time: under a slow clock a program-time slice
    // could keep a cancel waiting for seconds.
    const int64_t slice = std::max<int64_t>(1, zv::os::ToProgramMs(kCancelLookRealMs));
    const zv::os::Deadline end(programMs);
    for (;;) {
        // A cancel the user declined lets the pause run on to its end.
        if (StopsOnCancel()) return false;
        const int64_t left = end.RemainingMs();
        if (left <= 0) return true;
        zv::os::SleepMs(static_cast<uint32_t>(std::min(left, slice)));
    }
}
