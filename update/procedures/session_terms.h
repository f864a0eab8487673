#pragma once
// The terms a procedure shares with its session: a message and where it goes, the run's fields it
// reads, and what follows a request whose answer was lost. Values and interfaces only: nothing
// here reaches the update module, the reader or a part of the session.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "library/reader/reader_info.h"

// Every message is formatted into one buffer of this size (terminating zero and the line
// ends the module appends included); a longer text is cut.
inline constexpr size_t kMessageBufferSize = 16384;
// The give-up text of the procedures with repeated tries ends with this contact.
inline constexpr const char* kSupportContact = "your reader's supplier.";

// The text of a printf format, cut to the message buffer.
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatMessageV(const char* format, va_list args);

// Which of a failure message's two destinations comes first (the log's line end then
// precedes the progress's, or the other way round).
enum class Order : uint8_t { ProgressFirst, LogFirst };

// Where a message goes: the progress (`kind` a PROGRESS_* of update/fwupd_types.h) and the update
// log. A line end is appended to the text in place ("\n" for the progress, "\r\n" for the log)
// before it goes out, so a text reported and then logged carries both.
class MessageSink {
  public:
    virtual void Progress(std::string& text, bool lineEnd, int kind) = 0;
    virtual void Log(std::string& text, bool lineEnd) = 0;

  protected:
    MessageSink() = default;
    ~MessageSink() = default;
    MessageSink(const MessageSink&) = default;
    MessageSink& operator=(const MessageSink&) = default;
};

// One message of a procedure, handed in the order of the calls to the progress and the log.
class ProcedureMessage {
  public:
    ProcedureMessage(MessageSink& sink, std::string text);

    // The text to the progress, ended by a line end; or left open, so that what follows (an "OK",
    // the busy marks) continues its line.
    ProcedureMessage& ToProgress();
    ProcedureMessage& ToProgressNoLineEnd();
    // The text to the update log, ended by a line end, or left open as above.
    ProcedureMessage& ToLog();
    ProcedureMessage& ToLogNoLineEnd();
    ProcedureMessage& Busy();  // progress without line end, as a busy mark
    // Both, with their line ends, in `order`.
    ProcedureMessage& Both(Order order);
    ProcedureMessage& Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // " - << " and one "%02X " per byte.
    ProcedureMessage& AppendDump(std::span<const uint8_t> bytes);
    const std::string& Text() const { return text_; }

  private:
    MessageSink& sink_;
    std::string text_;
};

// The state of the run as a procedure reads it: a copy, taken when asked (TransferSession::Run).
// What a procedure changes of the run goes through a named operation of its session
// (NoteFactoryDefaults, SetPacketTotal, ...), never through these values.
struct RunFields {
    ReaderInfo readerInfo;             // the run's copy of the reader's information
    bool reconnectAfterReset = false;  // the driver wants the reader back after the reset
    bool bankDefined = false;          // the record handed over is a bank item ...
    int currentBank = 0;               // ... of this bank
    int bankCode = 0;                  // the bank code of a multi-bank module's record
    int maxTimeout = 0;                // the reader's maximum time-out (activate answer, ms)
    int packetLength = 0;              // of the upload under way
    int currentPacket = 0;             // the packet just sent
    int totalPackets = 0;              // the packets of the upload
    int runMode = 0;                   // RunMode: only the wizard has a window
};

// Whether a result of the protocol library says that the request went out and no good
// answer came (none in time, or a damaged one): the request may have taken effect.
bool AnswerLost(int result);
// Whether a result says that nothing was sent because the line to the reader was not in step (an
// answer still owed, none shown since, or the run stopped sending): no answer, nothing carried out.
bool NotSentOutOfStep(int result);

// What follows a request whose answer was lost (none in time, a damaged one, another
// command's). Answers carry no sequence number, so nothing more goes to the reader until the
// line is in step again: a probe the reader answers at once, or, where it answers no frame now,
// the request's time waited out; bounded by the longest time-out the reader announced (the
// run's maxTimeout). An answer that comes late is the request's, judged as its own. When nothing
// shows the line in step, the run stops sending: nothing more is sent in it, and the request
// stays lost.
enum class AfterLoss : uint8_t {
    Probe,       // a probe (host command 0x52) brings the line in step
    WaitItOut,   // the reader may answer no frame now (a loader it starts): waited for
    Poll,        // asked again and again: a lost answer is "not yet" (the library keeps the
                 // line in step before the next request)
    AskAgain,    // a read (changes nothing): as Probe, and once the line is in step the read is
                 // asked once more, whether a late answer came or none (a damaged one)
    Restarts,    // the reader restarts on the frame (a CPU reset): it hears nothing while it
                 // boots, so a probe now would be lost; the reboot wait that follows finds it
                 // again, probing within its deadline, and so brings the line in step
    MayRestart,  // the reader may restart on the frame after its answer (the reset of a target
                 // that restarts it): as Probe, a late answer being the frame's own; a reader that
                 // answers no probe within the bound may be booting, so the run goes on sending,
                 // the answer stays owed, and the reboot wait that follows brings the line in step
                 // (its polls probe within its deadline) before anything else reaches the reader
};

// What a request answered with "authentication required" (status 0x19) leads to.
enum class WhenLocked : uint8_t {
    LogIn,  // the reader is logged in once with the run's key and the request sent again
    Tell,   // the status is the request's result: the caller logs in (the reader wait, which
            // logs in once after a reboot)
};
