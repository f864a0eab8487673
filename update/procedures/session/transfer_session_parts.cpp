// The session made of its parts: each operation a procedure uses, handed to the part that owns it.
// Only this file (with the engine's) lays the parts out; a procedure sees the session's
// declaration, which names the parts' type and nothing of it.
#include <algorithm>
#include <utility>

#include "update/procedures/session/session_parts.h"
#include "update/procedures/transfer_session.h"

// Joins a procedure to the run: the constructor builds all parts over one RunHost, so they share
// the run's last error, cancel state and line to the reader. Calls pass straight through to a
// part, and its result comes back unchanged; the code here adds no checks of its own. Two places
// do more. AnswersAsItsFirmware combines the run's stored reader information with a fresh read,
// and the scope classes wrap the road's own scope objects so that their types stay out of the
// session's declaration.
TransferSession::TransferSession(RunHost& host) : parts_(std::make_unique<SessionParts>(host)) {}

// Defaulted here rather than in the header because destroying parts_ needs the complete
// SessionParts type, which the header only names.
TransferSession::~TransferSession() = default;

// ---- what the procedure tells, and its result ----------------------------------------------------

RunFields TransferSession::Run() const {
    return parts_->texts.Run();
}
// A reference to the run's own map, not a copy as Run() gives.
const ControllerRecordMap& TransferSession::Records() const {
    return parts_->texts.Records();
}
// The caller keeps its duty to call va_end, and must not read further arguments from args after
// this call.
ProcedureMessage TransferSession::SayV(const char* format, va_list args) {
    return parts_->texts.SayV(format, args);
}
void TransferSession::Fail(int code) {
    parts_->texts.Fail(code);
}
void TransferSession::Finish() {
    parts_->texts.Finish();
}
bool TransferSession::Failed() const {
    return parts_->texts.Failed();
}
int TransferSession::LastError() const {
    return parts_->texts.LastError();
}
void TransferSession::ClearLastError() {
    parts_->texts.ClearLastError();
}
std::string TransferSession::ErrorText(int code) {
    return parts_->texts.ErrorText(code);
}
bool TransferSession::ImageUpdated() const {
    return parts_->texts.ImageUpdated();
}
bool TransferSession::ImageTouched() const {
    return parts_->texts.ImageTouched();
}
void TransferSession::NotWritten(const char* why) {
    parts_->texts.NotWritten(why);
}
void TransferSession::ProgressReset() {
    parts_->texts.ProgressReset();
}
void TransferSession::ProgressTotal() {
    parts_->texts.ProgressTotal();
}
void TransferSession::ProgressTotal(const char* text) {
    parts_->texts.ProgressTotal(text);
}
void TransferSession::PacketTick() {
    parts_->texts.PacketTick();
}
void TransferSession::AnnounceRetry(int tryNumber) {
    parts_->texts.AnnounceRetry(tryNumber);
}
void TransferSession::GiveUp(const char* device) {
    parts_->texts.GiveUp(device);
}
void TransferSession::NoteFactoryDefaults(bool note) {
    parts_->texts.NoteFactoryDefaults(note);
}
void TransferSession::SetPacketTotal(int total) {
    parts_->texts.SetPacketTotal(total);
}
void TransferSession::SetPacketLength(int length) {
    parts_->texts.SetPacketLength(length);
}
void TransferSession::SetMaxTimeout(int ms) {
    parts_->texts.SetMaxTimeout(ms);
}
void TransferSession::CorrectReaderRevision(uint8_t revision) {
    parts_->texts.CorrectReaderRevision(revision);
}
void TransferSession::RestartPacketCount() {
    parts_->texts.RestartPacketCount();
}

// ---- the record and bank it installs -----------------------------------------------------------

FirmwareControllerRecord* TransferSession::SingleRecord(ControllerType type) {
    // On nullptr the refusal has already been told and its code set through Fail, so the caller
    // only has to leave; telling it again would double the message.
    return parts_->records.SingleRecord(type);
}
FirmwareControllerRecord* TransferSession::RecordOfCurrentBank(ControllerType type) {
    return parts_->records.RecordOfCurrentBank(type);
}
// A lone record is taken without looking at its number only while bankDefined is false. Otherwise
// the first record whose bankNumber equals currentBank wins: with records numbered 1, 2 and 3 and
// currentBank 2, the second is returned, and with currentBank 4 the result is nullptr and -425.
// The pointer still belongs to the file's record map, so the caller must not delete it.
FirmwareControllerRecord* TransferSession::RecordNumberedByDriver(ControllerType type) {
    return parts_->records.RecordNumberedByDriver(type);
}
// The image is a view into data, not a copy, so data must stay alive and unresized while it is
// being sent. With 1000 bytes in data, a size of 600 yields the first 600 and a size of 1000
// yields all; 0, -1 or 1001 fails, and image keeps whatever it held before.
bool TransferSession::ImageOf(const std::vector<uint8_t>& data, int32_t size,
                              std::span<const uint8_t>& image) {
    return parts_->records.ImageOf(data, size, image);
}

// ---- the road to the reader ---------------------------------------------------------------------

bool TransferSession::HasReader() const {
    return parts_->road.HasReader();
}
bool TransferSession::CancelInEffect() const {
    return parts_->road.CancelInEffect();
}
bool TransferSession::CancelRequested() const {
    return parts_->road.CancelRequested();
}
bool TransferSession::SendingStopped() const {
    return parts_->road.SendingStopped();
}
// Judged from the status alone, which is why it goes to the class and not to this session's road.
bool TransferSession::MayHaveBeenCarriedOut(int status) {
    return ReaderRoad::MayHaveBeenCarriedOut(status);
}
bool TransferSession::StopsOnCancel() {
    return parts_->road.StopsOnCancel();
}
bool TransferSession::EndedOnCancel() const {
    return parts_->road.EndedOnCancel();
}
void TransferSession::AskBeforeCancel(std::function<bool()> ask) {
    parts_->road.AskBeforeCancel(std::move(ask));
}
bool TransferSession::AnswerCut() const {
    return parts_->road.AnswerCut();
}
bool TransferSession::Pause(uint32_t programMs) {
    return parts_->road.Pause(programMs);
}

// A scope of the road (a hold, a way back, a wait told, the advanced frames), kept while the
// procedure's object that made it lives.
class TransferSession::Scope {
  public:
    // Must stay virtual: ScopeEnd deletes through a Scope pointer, and the destructor of the
    // road's scope object inside has to run for its effect to end.
    virtual ~Scope() = default;
};

namespace {

// Gives unrelated road scope types one common base, so that a single pointer type in the session's
// header can own any of them.
template <class Held>
class ScopeOf final : public TransferSession::Scope {
  public:
    // Forwarding keeps the road an lvalue, so Held is made over the session's own road and not
    // over a copy. Held is built in place and therefore need not be copyable or movable.
    template <class... Args>
    explicit ScopeOf(Args&&... args) : held_(std::forward<Args>(args)...) {}

  private:
    Held held_;
};

// Should the constructor of Held throw, the new expression frees the memory and no HeldScope
// exists, so nothing is ended that never began.
template <class Held, class... Args>
TransferSession::HeldScope MakeScope(Args&&... args) {
    return TransferSession::HeldScope(new ScopeOf<Held>(std::forward<Args>(args)...));
}

}  // namespace

// Defined where Scope is complete; deleting it where it is only declared would not run its
// destructor.
void TransferSession::ScopeEnd::operator()(Scope* scope) const {
    delete scope;
}

// Like the three scopes below, it is made over the road that the session owns, so it has to end
// before the session does.
TransferSession::HoldCancel::HoldCancel(TransferSession& s)
    : scope_(MakeScope<ReaderRoad::HoldCancel>(s.parts_->road)) {}

TransferSession::GivingBack::GivingBack(TransferSession& s, const char* from)
    : scope_(MakeScope<ReaderRoad::GivingBack>(s.parts_->road, from)) {}

TransferSession::Waiting::Waiting(TransferSession& s, const std::string& what, int64_t boundMs)
    : scope_(MakeScope<ReaderRoad::Waiting>(s.parts_->road, what, boundMs)) {}

TransferSession::AdvancedFrames::AdvancedFrames(TransferSession& s)
    : scope_(MakeScope<ReaderRoad::AdvancedFrames>(s.parts_->road)) {}

int TransferSession::ProbeWithinTimeout() {
    return parts_->road.ProbeWithinTimeout();
}
TransferReply TransferSession::Exchange(const TransferRequest& request, int replySize, AfterLoss afterLoss) {
    return parts_->road.Exchange(request, replySize, afterLoss);
}
int TransferSession::Command(uint8_t command) {
    return parts_->road.Command(command);
}
int TransferSession::ResetConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock,
                                        uint8_t blockCount) {
    return parts_->road.ResetConfiguration(mode, b1, location, firstBlock, blockCount);
}
bool TransferSession::RfOff() {
    return parts_->road.RfOff();
}
int TransferSession::Query(uint8_t command, WhenLocked whenLocked) {
    return parts_->road.Query(command, whenLocked);
}
int TransferSession::ReadConfigBlock(uint8_t block) {
    return parts_->road.ReadConfigBlock(block);
}
int TransferSession::ReadConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock,
                                       uint8_t count) {
    return parts_->road.ReadConfiguration(mode, b1, location, firstBlock, count);
}
// True only if the reader answers now with the same type and the same first three RfcInfo bytes as
// the run has on record. False does not tell a silent reader from a different one, nor from
// missing information on either side.
bool TransferSession::AnswersAsItsFirmware() {
    // A copy taken before the read, so that nothing the read changes in the run can alter what it
    // is compared with.
    const ReaderInfo before = Run().readerInfo;
    const ReaderInfo* now = parts_->road.ReadReaderInfoAsItSpeaks();
    // The order matters: the null check guards each use of now, and both sides must hold mode 0x00
    // before their values are compared. Bytes after the third are ignored: 1, 2, 3, 4 matches 1,
    // 2, 3, 9 but not 1, 2, 4, 4.
    return now != nullptr && now->IsModeValid(0x00) && before.IsModeValid(0x00) &&
           now->GetReaderType() == before.GetReaderType() &&
           std::equal(now->RfcInfo.begin(), now->RfcInfo.begin() + 3, before.RfcInfo.begin());
}
const ReaderInfo* TransferSession::ReadReaderInfo(int frame, bool whole) {
    return parts_->road.ReadReaderInfo(frame, whole);
}
int TransferSession::ReadInfoMode(uint8_t mode, std::span<uint8_t> answer, int& length) {
    return parts_->road.ReadInfoMode(mode, answer, length);
}
int TransferSession::ReadDiagnostic(uint8_t mode, std::span<uint8_t> answer, int& length) {
    return parts_->road.ReadDiagnostic(mode, answer, length);
}
int TransferSession::BuildPeripheralFrame(uint8_t busAddress, uint8_t command, std::span<const uint8_t> data,
                                          std::span<uint8_t> frame) {
    return parts_->road.BuildPeripheralFrame(busAddress, command, data, frame);
}
int TransferSession::Piggyback(uint8_t channel, uint8_t variant, std::span<const uint8_t> frame,
                               std::span<uint8_t> answer, int& answerLength, uint8_t function, bool last,
                               AfterLoss afterLoss) {
    return parts_->road.Piggyback(channel, variant, frame, answer, answerLength, function, last, afterLoss);
}
PortKind TransferSession::Port() const {
    return parts_->road.Port();
}
void TransferSession::SaveTimeout() {
    parts_->road.SaveTimeout();
}
int TransferSession::SavedTimeout() const {
    return parts_->road.SavedTimeout();
}
void TransferSession::SetTimeout(int ms) {
    parts_->road.SetTimeout(ms);
}
void TransferSession::SetTimeoutText(const char* text) {
    parts_->road.SetTimeoutText(text);
}
void TransferSession::RestoreTimeout() {
    parts_->road.RestoreTimeout();
}
void TransferSession::LeaveTimeout(const char* text) {
    parts_->road.LeaveTimeout(text);
}
std::string TransferSession::TimeoutText() {
    return parts_->road.TimeoutText();
}
void TransferSession::SaveUsbDeviceId() {
    parts_->road.SaveUsbDeviceId();
}
void TransferSession::SaveUsbDeviceId(uint32_t id) {
    parts_->road.SaveUsbDeviceId(id);
}
void TransferSession::ProtocolLogOff() {
    parts_->road.ProtocolLogOff();
}
void TransferSession::ProtocolLogBack() {
    parts_->road.ProtocolLogBack();
}
unsigned TransferSession::ReaderType() const {
    return parts_->road.ReaderType();
}
// Handed out by reference, unlike the snapshot in Run().readerInfo; copy it if the values must
// outlast a later read.
const ReaderInfo& TransferSession::ReaderInformation() const {
    return parts_->road.ReaderInformation();
}
bool TransferSession::ButtonPressed() const {
    return parts_->road.ButtonPressed();
}
const char* TransferSession::ResultText(int result) {
    return parts_->road.ResultText(result);
}
// Must follow a request sent with AfterLoss::Restarts before anything else goes to the reader,
// since that request leaves it to this wait's probes to bring the line in step. The same holds for
// MayRestart when its answer is still owed.
WaitEnd TransferSession::WaitForReader(ReaderWait wait, const WaitOptions& options) {
    return parts_->road.WaitForReader(wait, options);
}

// ---- the bootloader terminal ----------------------------------------------------------------------

int TransferSession::TerminalReceive(uint8_t* into, int room) {
    // The terminal part is built over the road alone, with neither the run nor the texts in hand,
    // so its traffic shares the road's port with the frame requests above.
    return parts_->terminal.TerminalReceive(into, room);
}
int TransferSession::TerminalTransceive(const uint8_t* bytes, int count, uint8_t* into, int room) {
    return parts_->terminal.TerminalTransceive(bytes, count, into, room);
}
bool TransferSession::TerminalSend(const uint8_t* bytes, int count) {
    return parts_->terminal.TerminalSend(bytes, count);
}
// Each size bounds the buffer named just before it. SetLine takes the two texts in the same order,
// baud first and frame second.
void TransferSession::ReadLine(char* baud, size_t baudSize, char* frame, size_t frameSize) {
    parts_->terminal.ReadLine(baud, baudSize, frame, frameSize);
}
void TransferSession::SetLine(const char* baud, const char* frame) {
    parts_->terminal.SetLine(baud, frame);
}
