/*
 * Formats a procedure's messages, hands them to the progress and the update log, and writes the
 * procedure's outcome into the run. Say formats a text into a ProcedureMessage, whose chained
 * calls pass that one buffer through the sink to the run host. Counters, last error and failed
 * flag live in the host, so everything here sees the same state. Fail has to come before Finish,
 * which otherwise ends the procedure as a success.
 */
#include "update/procedures/session/procedure_texts.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/os/message_box.h"
#include "update/fwupd_types.h"
#include "update/procedures/session/run_host.h"
#include "update/update_errors.h"

namespace {

// Room kept in the message buffer for the terminating zero and the line ends the run
// appends ("\n" for the progress, "\r\n" for the log).
constexpr size_t kMessageTextLimit = kMessageBufferSize - 4;

// Caption of the message boxes the procedures show.
constexpr const char* kBoxCaption = "Firmware Update";

// A text at the limit still has room for "\n", "\r\n" and the zero, 1 + 2 + 1 = 4 characters.
void CutToMessage(std::string& text) {
    if (text.size() > kMessageTextLimit) text.resize(kMessageTextLimit);
}

}  // namespace

// ---- messages ------------------------------------------------------------------------------

std::string FormatMessageV(const char* format, va_list args) {
    // Most texts are short: one formatting into a small buffer, a second only for a long one.
    std::string text(128, '\0');
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand.
    va_copy(again, args);
    int n = std::vsnprintf(text.data(), text.size(), format, args);
    // n is the length without the zero: 127 characters fit, while 128 need a second pass with 129.
    // The cast keeps the comparison signed, so an error's negative n does not pass for a huge
    // length.
    if (n >= static_cast<int>(text.size())) {
        text.resize(std::min(static_cast<size_t>(n) + 1, kMessageBufferSize));
        n = std::vsnprintf(text.data(), text.size(), format, again);
    }
    va_end(again);
    // Drops the zero and the unused rest: "abc" gives n = 3 and a size of 3. A formatting error
    // gives an empty text, and a text cut by the buffer keeps size - 1 characters.
    text.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), text.size() - 1));
    CutToMessage(text);
    return text;
}

std::string FormatMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatMessageV(format, args);
    va_end(args);
    return text;
}

// The sink is kept by reference, so a message must not outlive the ProcedureTexts it came from.
ProcedureMessage::ProcedureMessage(MessageSink& sink, std::string text)
    : sink_(sink), text_(std::move(text)) {
    CutToMessage(text_);
}

ProcedureMessage& ProcedureMessage::ToProgress() {
    sink_.Progress(text_, true, PROGRESS_TEXT);
    return *this;
}

ProcedureMessage& ProcedureMessage::ToProgressNoLineEnd() {
    sink_.Progress(text_, false, PROGRESS_TEXT);
    return *this;
}

ProcedureMessage& ProcedureMessage::ToLog() {
    sink_.Log(text_, true);
    return *this;
}

ProcedureMessage& ProcedureMessage::ToLogNoLineEnd() {
    sink_.Log(text_, false);
    return *this;
}

ProcedureMessage& ProcedureMessage::Busy() {
    sink_.Progress(text_, false, PROGRESS_BUSY);
    return *this;
}

// The order shows in the text as well as in time: the line end added for the first receiver is
// still in the buffer when the second gets it.
ProcedureMessage& ProcedureMessage::Both(Order order) {
    return order == Order::ProgressFirst ? ToProgress().ToLog() : ToLog().ToProgress();
}

// Only the new part is formatted, so a percent sign already in the text is left alone. After a
// report with a line end, the addition lands behind that line end.
ProcedureMessage& ProcedureMessage::Append(const char* format, ...) {
    va_list args;
    va_start(args, format);
    text_ += FormatMessageV(format, args);
    va_end(args);
    CutToMessage(text_);
    return *this;
}

ProcedureMessage& ProcedureMessage::AppendDump(std::span<const uint8_t> bytes) {
    text_ += " - << ";
    char hex[4];
    for (uint8_t b : bytes) {
        // Stops at whole bytes: each takes three characters, 0x0A giving "0A ", and one that would
        // not fit is left out entirely.
        if (text_.size() + 3 > kMessageTextLimit) break;
        std::snprintf(hex, sizeof hex, "%02X ", b);
        text_ += hex;
    }
    CutToMessage(text_);
    return *this;
}

// ---- the procedure's texts and result --------------------------------------------------------

void ProcedureTexts::RunSink::Progress(std::string& text, bool lineEnd, int kind) {
    // Passed as a pointer because resets and packet ticks report with no text at all.
    host_.ReportProgress(&text, lineEnd, kind);
}

void ProcedureTexts::RunSink::Log(std::string& text, bool lineEnd) {
    host_.WriteLogLine(text, lineEnd);
}

ProcedureTexts::ProcedureTexts(RunHost& host) : host_(host), sink_(host) {}

RunFields ProcedureTexts::Run() const {
    return host_.RunState();
}

const ControllerRecordMap& ProcedureTexts::Records() const {
    return host_.FileRecords();
}

void ProcedureTexts::NoteFactoryDefaults(bool note) {
    host_.NoteFactoryDefaults(note);
}

void ProcedureTexts::SetPacketTotal(int total) {
    host_.SetPacketTotal(total);
}

void ProcedureTexts::CorrectReaderRevision(uint8_t revision) {
    host_.CorrectReaderRevision(revision);
}

void ProcedureTexts::CorrectPortTypes(uint8_t ports) {
    host_.CorrectPortTypes(ports);
}

void ProcedureTexts::RestartPacketCount() {
    host_.ResetCurrentPacket();
}

void ProcedureTexts::SetMaxTimeout(int ms) {
    host_.SetMaxTimeout(ms);
}

void ProcedureTexts::SetPacketLength(int length) {
    host_.SetPacketLength(length);
}

ProcedureMessage ProcedureTexts::Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ProcedureMessage message = SayV(format, args);
    va_end(args);
    return message;
}

ProcedureMessage ProcedureTexts::SayV(const char* format, va_list args) {
    return ProcedureMessage(sink_, FormatMessageV(format, args));
}

void ProcedureTexts::Fail(int code) {
    host_.SetLastError(code);
    host_.NoteFailed();
}

void ProcedureTexts::Finish() {
    // After Fail the code stays for the caller. Otherwise an error left by an earlier step, which
    // the procedure got over, is cleared.
    if (!host_.Failed()) host_.SetLastError(0);
    // "Ready" says the controller holds its new image and the reader is back with it: only where
    // the reader's answers say so, and not after a failure (a reader that did not come back).
    if (!host_.Failed() && ImageUpdated()) Say("Ready").ToProgress();
}

bool ProcedureTexts::Failed() const {
    return host_.Failed();
}

int ProcedureTexts::LastError() const {
    return host_.GetLastError();
}

void ProcedureTexts::ClearLastError() {
    // Only the code is cleared; a failure noted by Fail is not taken back here.
    host_.SetLastError(0);
}

std::string ProcedureTexts::ErrorText(int code) {
    return host_.GetErrorText(code);
}

bool ProcedureTexts::ImageUpdated() const {
    return host_.CurrentUpdated();
}

bool ProcedureTexts::ImageTouched() const {
    return host_.CurrentTouched();
}

void ProcedureTexts::NotWritten(const char* why) {
    host_.RecordNotWritten(why);
}

void ProcedureTexts::ProgressReset() {
    host_.ReportProgress(nullptr, false, PROGRESS_RESET);
}

void ProcedureTexts::ProgressTotal() {
    host_.ReportProgress(nullptr, false, PROGRESS_TOTAL);
}

void ProcedureTexts::ProgressTotal(const char* text) {
    // The run ends the line in the text itself: a copy of the caller's.
    std::string line = text;
    host_.ReportProgress(&line, true, PROGRESS_TOTAL);
}

void ProcedureTexts::PacketTick() {
    // Counted first, so that the tick reported next already includes this packet.
    host_.CountPacket();
    host_.ReportProgress(nullptr, true, PROGRESS_TEXT);
}

void ProcedureTexts::AnnounceRetry(int tryNumber) {
    Say("Update will be repeated for %d. time", tryNumber).ToProgress().ToLog();
}

void ProcedureTexts::GiveUp(const char* device) {
    // Kept apart from the message, whose own copy gains line ends on its way to the progress and
    // the log; the box shows this one without them.
    const std::string text = FormatMessage(
        "Update process must be cancelled.\nThe %s may not work after power-up.\nPlease get in contact with "
        "%s",
        device, kSupportContact);
    // Goes through "%s" because the text is finished: a percent sign in the device name must not
    // be read as a format.
    Say("%s", text.c_str()).ToProgress().ToLog();
    // Set before the box opens, since the box blocks until it is closed and the run should hold
    // the failure meanwhile.
    Fail(UPD_ERR_UPLOAD);
    zv::os::MessageBox(text, kBoxCaption, zv::os::kMbOk | zv::os::kMbIconError);
}
