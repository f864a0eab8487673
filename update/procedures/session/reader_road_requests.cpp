// The kinds of request a procedure sends, each on the road (reader_road.cpp): the firmware transfer's
// frames, host commands that change the reader, polls and reads that change nothing, the login,
// and frames for a device behind the reader. Each says how it goes out once, which status its
// result tells, and how a late answer is taken in its place; the road does the rest.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/zvrlx.h"
#include "update/flash_record.h"
#include "update/procedures/session/reader_road.h"
#include "update/procedures/session/run_host.h"

namespace {

// The request fields of host command 0xAE (reader authentication).
constexpr const char* kAuthKeyField = "03 10 50 03 32 00 00";
constexpr int kAuthKeyFieldBytes = 32;
// Configuration block address of host command 0x80.
constexpr const char* kConfigBlockField = "03 10 01 02 01 00 00";
constexpr uint8_t kCmdReadConfigBlock = 0x80;
// The request fields of host command 0x8A (several configuration blocks).
constexpr const char* kConfigurationModeField = "03 10 01 08 01 00 00";
constexpr const char* kConfigurationB1Field = "03 10 01 09 01 00 00";
constexpr const char* kConfigurationLocationField = "03 10 01 10 01 00 00";
constexpr const char* kConfigurationFirstBlockField = "03 10 01 11 02 00 00";
constexpr const char* kConfigurationCountField = "03 10 01 13 01 00 00";
constexpr uint8_t kCmdReadConfiguration = 0x8A;
// Configuration block address of host command 0x81.
constexpr const char* kConfigBlockWriteField = "03 10 01 03 01 00 00";
constexpr uint8_t kCmdWriteConfigBlock = 0x81;
// The request byte of host command 0x6A (RF field on or off).
constexpr const char* kRfOnOffField = "03 10 01 01 01 00 00";
constexpr uint8_t kCmdRfOnOff = 0x6A;
constexpr uint8_t kCmdAuthenticate = 0xAE;
constexpr uint8_t kCmdStartFlashLoader = 0x55;
constexpr uint8_t kCmdCpuReset = 0x63;
// What the status of a transfer answer (-1: no readable answer) says of the request, by the
// record's one table of status bytes.
FlashRecord::Answer AnswerOfReply(int status) {
    return FlashRecord::AnswerOfStatus(status);
}

// What the result of a host command says of it: done, refused or failed by its status, or lost.
FlashRecord::Answer AnswerOfResult(int result) {
    return result < 0 ? FlashRecord::Answer::Lost : FlashRecord::AnswerOfStatus(result);
}

}  // namespace

bool ReaderRoad::MayHaveBeenCarriedOut(int status) {
    // A failure after the deed, or "not yet" (busy, a piece of a text): either may end with the
    // request done.
    if (status <= 0) return false;
    const FlashRecord::Answer answer = AnswerOfReply(status);
    return answer == FlashRecord::Answer::Failed || answer == FlashRecord::Answer::Lost;
}

namespace {

// A request sent in one call (`send`), whose result is the reader's status or an error; with
// `roadReadsStatus` false, a status the caller judges itself (the road logs in on none).
template <class Send>
class CallRequest final : public RoadRequest {
  public:
    CallRequest(AfterLoss afterLoss, Send send, bool roadReadsStatus = true)
        : RoadRequest(afterLoss), send_(std::move(send)), roadReadsStatus_(roadReadsStatus) {}
    int SendOnce() override { return send_(); }
    int StatusOf(int result) const override { return roadReadsStatus_ ? result : -1; }

  private:
    Send send_;
    bool roadReadsStatus_;
};

// A read that changes nothing: where its answer was lost it is asked once more when the line is in
// step again, whether the late answer came or not (the reader object takes no bare frame, so a
// late answer is not taken in its place).
template <class Send>
class ReadRequest final : public RoadRequest {
  public:
    explicit ReadRequest(Send send) : RoadRequest(AfterLoss::AskAgain), send_(std::move(send)) {}
    int SendOnce() override { return send_(); }
    int TakeLateAnswer(std::span<const uint8_t>) override { return send_(); }

  private:
    Send send_;
};

// A firmware-transfer frame, sent as built, its answer read into `reply`: the reply's length, or an
// error. A late answer is the lost frame's reply.
class FrameRequest final : public RoadRequest {
  public:
    FrameRequest(AfterLoss afterLoss, int handle, std::span<const uint8_t> frame, std::span<uint8_t> reply)
        : RoadRequest(afterLoss), handle_(handle), frame_(frame), reply_(reply) {}
    int SendOnce() override {
        return ZVRLX_SendTransparent(handle_, frame_.data(), static_cast<int>(frame_.size()), reply_.data(),
                                     static_cast<int>(reply_.size()), 1, 0);
    }
    int StatusOf(int sent) const override { return StatusOfReply(sent); }
    int TakeLateAnswer(std::span<const uint8_t> late) override {
        if (late.size() > reply_.size()) return ZVRLX_ERR_BUFFER_TOO_SMALL;
        std::copy(late.begin(), late.end(), reply_.begin());
        return static_cast<int>(late.size());
    }
    // The status of a reply of `sent` bytes; -1 when it holds none.
    int StatusOfReply(int sent) const {
        return sent >= kReplyOverhead && sent <= static_cast<int>(reply_.size()) ? reply_[5] : -1;
    }

  private:
    int handle_;
    std::span<const uint8_t> frame_;
    std::span<uint8_t> reply_;
};

// A frame for a device behind the reader, carried by host command 0x9F; the device's answer frame
// goes into `answer` (its length into `answerLength`), and the result is the reader's status.
class TunnelRequest final : public RoadRequest {
  public:
    struct Path {
        int handle;
        uint8_t bus;
        uint8_t channel;
        uint8_t variant;
    };
    TunnelRequest(AfterLoss afterLoss, Path path, std::span<const uint8_t> frame, std::span<uint8_t> answer,
                  int& answerLength)
        : RoadRequest(afterLoss), path_(path), frame_(frame), answer_(answer), answerLength_(answerLength) {}
    int SendOnce() override {
        answerLength_ = 0;
        return ZVRLX_0x9F_Piggyback_Command(path_.handle, path_.bus, 0, path_.channel, path_.variant,
                                            frame_.data(), static_cast<int>(frame_.size()), answer_.data(),
                                            static_cast<int>(answer_.size()), &answerLength_);
    }
    int TakeLateAnswer(std::span<const uint8_t> late) override {
        // The reader's answer carries the device's whole answer frame after its status.
        const size_t at = late[0] == 0x02 ? 6 : 4;
        const int status = StatusOfFrame(late);
        if (status < 0 || late.size() < at + 2)
            return status < 0 ? status : static_cast<int>(ZVRLX_ERR_FRAME);
        const size_t device = late.size() - at - 2;
        if (device > answer_.size()) return ZVRLX_ERR_BUFFER_TOO_SMALL;
        std::copy_n(late.begin() + static_cast<std::ptrdiff_t>(at), device, answer_.begin());
        answerLength_ = static_cast<int>(device);
        if (status != 0) return status;
        uint8_t deviceStatus = 0;
        const int split = ZVRLX_SplitRecProtocol(path_.handle, answer_.data(), answerLength_, &deviceStatus,
                                                 nullptr, nullptr, 0, nullptr, 0);
        return split < 0 ? split : deviceStatus;
    }

  private:
    Path path_;
    std::span<const uint8_t> frame_;
    std::span<uint8_t> answer_;
    int& answerLength_;
};

}  // namespace

// ---- frames and host commands that change the reader --------------------------------------------

TransferReply ReaderRoad::Exchange(const TransferRequest& request, int replySize, AfterLoss afterLoss) {
    if (Reader() == nullptr) return TransferReply{ZVDM_ERR_NULL_POINTER, {}};
    const int length = BuildTransferFrame(Reader()->GetBusAddress(), request, frame_);
    if (length < 0) {
        lastResult_ = length;
        return TransferReply{length, {}};
    }
    // The last look before the frame goes out: after the progress tick, before the send.
    if (StopsOnCancel()) return TransferReply{UPD_ERR_CANCELED, {}};
    // The run's record learns what the frame may do to a flash, and what its answer says.
    const bool last = request.function == FUNCTION_UPLOAD && (request.flags & kTransferFlagMore) == 0;
    NoteSent(FlashRoad::Frame, request.target, request.function, last);
    const size_t size = static_cast<size_t>(std::clamp(replySize, 1, static_cast<int>(reply_.size())));
    FrameRequest frame(afterLoss, Reader()->GetReaderHandle(),
                       std::span<const uint8_t>(frame_).first(static_cast<size_t>(length)),
                       std::span<uint8_t>(reply_).first(size));
    const int result = SendOnTheRoad(frame);
    NoteAnswer(frame, AnswerOfReply(frame.StatusOfReply(result)));
    if (result == UPD_ERR_CANCELED) return TransferReply{UPD_ERR_CANCELED, {}};
    lastResult_ = result;
    if (result < 0) return TransferReply{result, {}};
    return TransferReply{
        0, std::span<const uint8_t>(reply_.data(), std::min(static_cast<size_t>(result), size))};
}

int ReaderRoad::Command(uint8_t command) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    if (StopsOnCancel()) return UPD_ERR_CANCELED;
    // A loader started by the command may speak no host protocol: its answer is waited for,
    // not probed for.
    AfterLoss afterLoss = AfterLoss::Probe;
    if (command == kCmdStartFlashLoader) afterLoss = AfterLoss::WaitItOut;
    if (command == kCmdCpuReset) afterLoss = AfterLoss::Restarts;
    NoteSent(FlashRoad::Command, 0, command, false);
    CallRequest sent(afterLoss, [&] { return Reader()->SendCommand(command); });
    // A reader answers its CPU reset at once or not at all (it restarts): the answer is given a
    // probe's window, not the port's time-out, and a lost one goes to the reboot wait at once,
    // which finds the reader as it comes back.
    const int handle = Reader()->GetReaderHandle();
    const bool restarts = afterLoss == AfterLoss::Restarts;
    char kept[32] = "0";
    if (restarts) {
        ZVRLX_GetReaderPara(handle, "Timeout", kept, sizeof kept);
        const int port = std::atoi(TimeoutText().c_str());
        const int window = ZVRLX_GetProbeWindowMs();
        const int ms = port > 0 ? std::min(port, window) : window;
        ZVRLX_SetReaderPara(handle, "Timeout", std::to_string(ms).c_str());
    }
    const int result = SendOnTheRoad(sent);
    if (restarts) ZVRLX_SetReaderPara(handle, "Timeout", kept);
    NoteAnswer(sent, AnswerOfResult(result));
    return result;
}

int ReaderRoad::ResetConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock,
                                   uint8_t blockCount) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    if (StopsOnCancel()) return UPD_ERR_CANCELED;
    CallRequest reset(AfterLoss::Probe, [&] {
        return ZVRLX_0x8C_ResetConfiguration(Reader()->GetReaderHandle(), Reader()->GetBusAddress(), mode, b1,
                                             location, firstBlock, blockCount);
    });
    return SendOnTheRoad(reset);
}

bool ReaderRoad::RfOff() {
    if (Reader() == nullptr) return false;
    Reader()->SetUInt8(kRfOnOffField, 0);
    Command(kCmdRfOnOff);
    return !EndedOnCancel();
}

int ReaderRoad::WriteConfigBlock(uint8_t block) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    Reader()->SetUInt8(kConfigBlockWriteField, block);
    CallRequest write(AfterLoss::Probe, [&] { return Reader()->SendCommand(kCmdWriteConfigBlock); });
    return SendOnTheRoad(write);
}

// ---- polls and reads that change nothing ------------------------------------------------------------

int ReaderRoad::Query(uint8_t command, WhenLocked whenLocked) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    // A status the caller judges itself is not looked at for a login.
    CallRequest query(
        AfterLoss::Poll, [&] { return Reader()->SendCommand(command); }, whenLocked == WhenLocked::LogIn);
    return SendOnTheRoad(query);
}

int ReaderRoad::Read(uint8_t command) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    ReadRequest read([&] { return Reader()->SendCommand(command); });
    return SendOnTheRoad(read);
}

int ReaderRoad::ReadConfigBlock(uint8_t block) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    Reader()->SetUInt8(kConfigBlockField, block);
    return AnsweredWhole([&] { return Read(kCmdReadConfigBlock); });
}

int ReaderRoad::ReadConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock,
                                  uint8_t count) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    ZVDM_RLXReaderModule& reader = *Reader();
    reader.SetUInt8(kConfigurationLocationField, location);
    reader.SetUInt8(kConfigurationModeField, mode);
    reader.SetUInt8(kConfigurationB1Field, b1);
    reader.SetUInt32(kConfigurationFirstBlockField, firstBlock);
    reader.SetUInt8(kConfigurationCountField, count);
    return AnsweredWhole([&] { return Read(kCmdReadConfiguration); });
}

const ReaderInfo* ReaderRoad::ReadReaderInfo(int frame, bool whole) {
    if (Reader() == nullptr) return nullptr;
    const ReaderInfo* info = nullptr;
    const auto read = [&] {
        ReadRequest request([&] {
            info = Reader()->QueryReaderInfo(frame);
            if (info != nullptr) return 0;
            const int error = Reader()->GetLastError();
            return error < 0 ? error : Reader()->GetLastStatus();
        });
        return SendOnTheRoad(request);
    };
    const int result = whole ? AnsweredWhole(read) : read();
    return result == 0 ? info : nullptr;
}

const ReaderInfo* ReaderRoad::ReadReaderInfoAsItSpeaks() {
    if (Reader() == nullptr) return nullptr;
    return ReadReaderInfo(Reader()->GetProtocolFrame(), true);
}

int ReaderRoad::SearchBaudRate() {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    // Each setting's probe that nobody answers is the next setting's turn, not a lost answer.
    CallRequest search(AfterLoss::Poll, [&] { return host_.DetectBaudRate(300, 3); });
    return SendOnTheRoad(search);
}

int ReaderRoad::ReadWhole(std::span<uint8_t> answer, int& length,
                          const std::function<int(int handle, uint8_t bus, int size)>& read) {
    length = 0;
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    ReadRequest request([&] {
        length = 0;
        return read(Reader()->GetReaderHandle(), Reader()->GetBusAddress(), static_cast<int>(answer.size()));
    });
    const int result = AnsweredWhole([&] { return SendOnTheRoad(request); });
    if (length < 0 || length > static_cast<int>(answer.size())) length = 0;
    return result;
}

int ReaderRoad::ReadInfoMode(uint8_t mode, std::span<uint8_t> answer, int& length) {
    return ReadWhole(answer, length, [&](int handle, uint8_t bus, int size) {
        return ZVRLX_0x66_ReaderInfo(handle, bus, mode, answer.data(), size, &length);
    });
}

int ReaderRoad::ReadDiagnostic(uint8_t mode, std::span<uint8_t> answer, int& length) {
    return ReadWhole(answer, length, [&](int handle, uint8_t bus, int size) {
        return ZVRLX_0x6E_RdDiag(handle, bus, mode, nullptr, 0, answer.data(), size, &length);
    });
}

// ---- the login -------------------------------------------------------------------------------------

int ReaderRoad::Authenticate(AfterLoss afterLoss) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    const FwUpdSettings& settings = host_.Settings();
    const std::string& key = settings.authenticationKey;
    CallRequest login(afterLoss, [&] {
        ZVDM_RLXReaderModule& reader = *Reader();
        reader.SetUInt8("03 10 50 00 01 00 00", 0);
        reader.SetUInt8("03 10 50 01 01 00 00", settings.authenticationKeyType);
        reader.SetUInt8("03 10 50 02 01 00 00", static_cast<uint8_t>(key.size() / 2));
        if (const int rc = reader.SetHexString(kAuthKeyField, key.c_str()); rc < 0) return rc;
        const int result = reader.SendCommand(kCmdAuthenticate);
        // The key has done its work; it does not stay in the request fields.
        const std::array<uint8_t, kAuthKeyFieldBytes> zeros{};
        reader.SetBytes(kAuthKeyField, zeros.data(), static_cast<int>(zeros.size()));
        return result;
    });
    // The login itself is never answered by a request for the login.
    const bool wasLoggingIn = std::exchange(loggingIn_, true);
    const int result = SendOnTheRoad(login);
    loggingIn_ = wasLoggingIn;
    return result;
}

// ---- the reader's peripheral bus ------------------------------------------------------------------

int ReaderRoad::BuildPeripheralFrame(uint8_t busAddress, uint8_t command, std::span<const uint8_t> data,
                                     std::span<uint8_t> frame) {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    return ZVRLX_BuildSendProtocol(Reader()->GetReaderHandle(), busAddress, command, data.data(),
                                   static_cast<int>(data.size()), frame.data(),
                                   static_cast<int>(frame.size()), 0);
}

int ReaderRoad::Piggyback(uint8_t channel, uint8_t variant, std::span<const uint8_t> frame,
                          std::span<uint8_t> answer, int& answerLength, uint8_t function, bool last,
                          AfterLoss afterLoss) {
    answerLength = 0;
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    if (StopsOnCancel()) return UPD_ERR_CANCELED;
    if (function != 0) NoteSent(FlashRoad::Tunnel, 0, function, last);
    TunnelRequest tunnel(afterLoss,
                         {Reader()->GetReaderHandle(), Reader()->GetBusAddress(), channel, variant}, frame,
                         answer, answerLength);
    const int result = SendOnTheRoad(tunnel);
    if (answerLength < 0 || answerLength > static_cast<int>(answer.size())) answerLength = 0;
    if (function != 0) NoteAnswer(tunnel, AnswerOfResult(result));
    return result;
}

ReaderRoad::AdvancedFrames::AdvancedFrames(ReaderRoad& session) : s_(session) {
    if (s_.Reader() == nullptr) return;
    const int handle = s_.Reader()->GetReaderHandle();
    kept_ = ZVRLX_GetReaderPara(handle, "FrameSupport", frame_, sizeof frame_) == 0;
    ZVRLX_SetReaderPara(handle, "FrameSupport", "Advanced");
}

ReaderRoad::AdvancedFrames::~AdvancedFrames() {
    if (kept_ && s_.Reader() != nullptr)
        ZVRLX_SetReaderPara(s_.Reader()->GetReaderHandle(), "FrameSupport", frame_);
}
