#pragma once
// The transfer engine of the controller update procedures.
//
// The engine hands each procedure one TransferSession for its call (RunProcedure), and the
// procedure reads like the list of its steps:
// find the record, save the port time-out, activate, upload, flash, reset, wait for the
// reader. The session is made of parts, each an object of one concern that the session holds
// (session/session_parts.h), each read top to bottom:
//   session/procedure_texts.*   what the procedure tells (progress, update log), its result,
//                               and the run's state it reads (a RunFields copy) and writes
//   session/record_selection.*  the record and bank being written, and its image
//   session/reader_road*.*      the one road to the reader: every request, the line in step,
//                               the login on request, the cancel's look before a frame, the
//                               port's settings (reader_road.cpp, reader_road_requests.cpp,
//                               reader_road_port.cpp)
//   session/bootloader_terminal.*  the raw bytes of the bootloader terminal
//   session/reader_wait.cpp     the wait for the reader after a reboot (each wait's row is in
//                               the description of the family that waits: family.h)
//   transfer_session.*          this file: the steps every transfer shares (activate, step,
//                               upload, flash poll), with the rules that tell them apart
// The run's record of each controller's outcome (update/flash_record.*) is fed by the road
// where every request passes.
//
// Steps return true when the procedure may go on; a failed step has set the procedure's result
// (ProcedureTexts::Fail) and written its texts.
//
// The parts under session/ reach the run they are made over (the update module, through the
// interface session/run_host.h), the reader object and the port libraries; the procedures and the
// steps here do not. The session holds its parts behind a pointer to a type this header only names,
// so a procedure's code cannot name a part's member, take the session apart or find the run in it.
// Their objects are checked besides for any call of the reader object or a port library
// (update/CMakeLists.txt), and for the headers they read (tests/update/CMakeLists.txt).
//
// How to write a procedure on it: update/procedures/README.md.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/firmware_data.h"
#include "update/fwupd_types.h"
#include "update/procedures/port_kind.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/session_terms.h"
#include "update/procedures/transfer_frame.h"
#include "update/update_errors.h"

// What the session is made over and of: named here, laid out only where the engine makes them
// (session/run_host.h, session/session_parts.h), so a procedure can neither reach nor take them apart.
class RunHost;
struct SessionParts;
struct FileVerdict;
struct FileCheckInput;

// ---- constants shared by the procedures ----------------------------------------------------

// Texts of the flash poll's 0x94 answers are collected up to this size; a piece that would
// reach it is dropped.
inline constexpr size_t kFlashTextCollectorSize = 16384;
// A reader that keeps answering "busy" while it flashes is given up after this long
// (program time; longer than any real flash).
inline constexpr int64_t kFlashBusyLimitMs = 5 * 60 * 1000;
// Pause between two busy answers of the flash poll, and the busy marks per line.
inline constexpr uint32_t kFlashBusyPauseMs = 1000;
inline constexpr int kBusyMarksPerLine = 42;

// ---- rules of the common steps --------------------------------------------------------------

// Status 0x18 (kTransferStatusBootloader): the target refused the frame and put an error code of
// its own in the answer's first data byte. Whose code a family's target gives decides the text;
// a family whose target gives none tells the status byte alone.
enum class TargetErrorCode : uint8_t {
    StatusByteOnly,      // "failed (status byte = 0x18)"
    Bootloader,          // "failed (status byte = 0x%02X, bootloader error code = %d)"
    KeyboardController,  // "failed (status byte = 0x%02X, keyboard controller error code = %d)"
};

// How the reply of an activate, delete or reset step is judged.
struct StepRules {
    int failCode = 0;  // result of every failure of the step
    int minLength = kReplyOverhead;
    int replySize = kSmallReply;
    Order statusOrder = Order::ProgressFirst;
    TargetErrorCode targetError = TargetErrorCode::StatusByteOnly;
    bool statusText = false;  // "failed (status byte = 0x%02X - %s)" with the reader's text
    const char* shortText = "failed: too less chars received (%d)";
    bool failedOnError =
        true;  // "failed" to the progress and the log before the error text of a failed transfer
    // A reset that restarts the reader: an answer that did not come or came damaged, or a status
    // that does not say the reset was left undone (FlashRecord::AnswerOfStatus: failed, not
    // refused), is told as a failure would be, and the step goes on to the reboot wait (the reader
    // may be restarting); the version it tells afterwards says whether the reset was taken.
    // On every port: a reader that answers no probe after the loss may be booting, and its reboot
    // wait brings the line in step (AfterLoss::MayRestart) instead of the run ending there.
    bool restarts = false;
    // The reader restarts as it answers (the ACC's reset): a lost answer is not probed for, since
    // the reader hears nothing while it boots; the reboot wait finds it. Otherwise a late answer
    // is the reset's own, the line brought in step as for any frame.
    bool downAtOnce = false;
};

// The activate step: its reply rules and what the packet length may be.
struct ActivateRules {
    uint16_t packetLimit = 0;  // a longer packet length is refused (-410)
    uint16_t serialCap = 0;    // on a serial port a longer one becomes this; 0: none
    Order statusOrder = Order::ProgressFirst;
    bool statusText = false;
    const char* indent = "";  // before the packet-length lines ("\t" where they are indented)
};

// ---- writes sent again ------------------------------------------------------------------------
// A write whose answer came damaged or not at all may have taken effect all the same. The session
// brings the line in step first (a late answer is the write's own, judged as such); a write is sent
// again only where the reader takes the second for what it is. A write that may go out again has
// a row saying how often, after which failed send, and why that is sound: the rows that several
// families share are here, a family's own stand in its description (the bootloaders' delete in
// bootloader.cpp, the barcode engine's start in barcode.cpp); every other write goes out once.
// (docs/host-protocol.md, "Writes sent again", has them all by family.)

// Which failed send of a write is sent again (while its sends last).
enum class SendAgainWhen : uint8_t {
    Failed,      // any failed transfer
    LostInStep,  // an answer lost (none in time, a damaged one) while the run still sends: the line
                 // came in step without the write's answer
    NoAnswer,    // an answer lost, or no send at all as the line was out of step (a poll)
};

struct RewriteRow {
    int sends;             // in all, the first one included
    SendAgainWhen when;    // which failed send is sent again
    const char* families;  // the procedures that send it again
    const char* why;       // why the reader takes a second one for what it is
};

// A write that goes out once.
inline constexpr RewriteRow kSentOnce{1, SendAgainWhen::Failed, "every other write", "not sent again"};
// An upload packet that carries its number (PacketNumbers::CountedSentAgain).
inline constexpr RewriteRow kCountedPacketRewrite{
    3, SendAgainWhen::Failed,
    "bootloader of type 64; RF controller through the loader, types 50, 62 and 64; RF controller "
    "through the flash loader on the WLAN types; WLAN module, type 64 and Kermit",
    "the packet carries its number, and the reader drops a packet whose number it took already "
    "(a Kermit packet carries its sequence number as well)"};
// The update-flash frame of the flash poll.
inline constexpr RewriteRow kUpdateFlashRewrite{
    3, SendAgainWhen::Failed, "ACC; RF controller with FPGA (types 44 and 94)",
    "the reader answers it busy while it writes the image, and done once it has: a second one "
    "asks for what the first began"};

// What the sender of a write hears of each failed send that its row counts (`again`: it goes out
// once more), so the family writes its own log line; nothing for a send that succeeded.
using FailedSend = std::function<void(int send, const TransferReply& reply, bool again)>;

enum class PacketNumbers : uint8_t {
    Zero,              // parameter bytes 00 00
    Counted,           // the packet number, from 1, big-endian
    CountedSentAgain,  // counted, and a packet whose answer did not come (or came damaged) sent
                       // again, kCountedPacketRewrite.sends times in all: only a counted
                       // packet may be, as the reader drops a number it took already
};

// How a failed send of an upload packet is logged before the packet is judged.
enum class SendFailureLog : uint8_t {
    None,
    OneTry,   // "failed 0. time (error code = %d)" (the upload has one try)
    PerSend,  // "failed %d. time (error code = %d - %s)" for each send, numbered from 1
};

struct UploadRules {
    uint8_t target = 0;
    PacketNumbers numbers = PacketNumbers::Zero;
    SendFailureLog sendFailureLog = SendFailureLog::None;
    bool transferFailureText = true;  // "failed (error code = %d - %s)" once the sends failed
    bool cancelAfterSend = false;     // a cancel seen after a send leaves the loop at once
    Order failureOrder = Order::ProgressFirst;
    TargetErrorCode targetError = TargetErrorCode::StatusByteOnly;
    int replySize = kSmallReply;
    const char* indent = "";  // before "Upload Package %d..."
};

struct UploadOutcome {
    enum End : uint8_t { Done, Cancelled, TransferFailed, StatusFailed };
    End end = Done;
    bool Ok() const { return end == Done; }
};

// ---- the way back from a flash loader ----------------------------------------------------------
// Once a family has handed its reader to the RF controller's flash loader (host command 0x55), a
// stop that takes effect before anything of the flash was erased leaves the reader in the loader,
// where it stays until it is switched off and on: the stop sends the loader's reset, which
// restarts the reader into the firmware its flash still holds, and waits for the reader. What
// tells the families apart is this row.
struct LoaderWayBack {
    // The loader's start was answered (or its answer cut by the stop): the loader may run from here
    // on, until its reset restarts the reader.
    bool started = false;
    // The wait that finds the loader on the port where its start cost the connection and the
    // family's own wait for it did not end with the reader there (a stop cut it, or the start's
    // answer); none: the port is as the loader start left it.
    std::optional<ReaderWait> reach;
    // The port the reader was on as the loader started: a wait the stop cut may have left it
    // closed.
    PortKind port = PortKind::None;
    uint32_t settleMs = 0;  // the loader's time after its start before it takes a frame
    TargetErrorCode targetError = TargetErrorCode::Bootloader;  // whose code a status 0x18 carries
    ReaderWait reboot = ReaderWait::Count;                      // the wait for the reader after the reset
};

// ---- the steps every transfer shares ------------------------------------------------------------

// The one object a procedure is handed. It is made of its parts (session/session_parts.h: the
// texts, the record selection, the road, the bootloader terminal), which it holds behind a
// pointer to a type the procedures never see, and it offers a procedure the operations
// procedures use, each handed to the part that owns it (session/transfer_session_parts.cpp). It
// owns the steps every transfer shares, the one sender of writes sent again (SendWrite) and the
// rows several families share. It must not hold what a single family does: that is the family's
// description, run through these steps; nor hand out a part, the module, the reader or the port.
//
// A part's operation no procedure uses stays the part's.
class TransferSession {
  public:
    // A session of its own over the run `host` (the update module), for one procedure (RunProcedure)
    // or one request of the engine's own.
    explicit TransferSession(RunHost& host);
    ~TransferSession();
    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // ---- the steps every transfer shares

    // Judges a reply by the rules: on a failure writes the texts and sets the rules' code;
    // else "OK" to the progress and the log. True when the reply is good.
    bool CheckReply(const TransferReply& reply, const StepRules& rules);
    // Sends a step's frame (delete, reset, ...) and judges its reply. After a cancel nothing
    // is sent: the procedure ends the cancel's way (StopsOnCancel).
    bool Step(const TransferRequest& request, const StepRules& rules);
    // Activate: sends the frame and judges the reply (-410 with the texts), then takes the
    // packet length and the maximum time-out from it: a length of 0 or above the limit is
    // refused (-410), the serial cap applied; both are logged. After a cancel nothing is sent,
    // as with Step.
    bool Activate(const TransferRequest& request, const ActivateRules& rules);
    // The judging half of Activate, for a procedure that looks at a failed transfer itself
    // before the common checks (one that counts it as a failed try).
    bool JudgeActivate(const TransferReply& reply, const ActivateRules& rules);
    // The one sender of a write that may go out again: sends `request` and, while its answer
    // failed as the row `write` counts it, sends it again up to the row's sends in all
    // (kSentOnce: once). `failedSend` hears of each failed send the row counts, in
    // order; `giveUp`, when given, ends the sends early (a bound of the caller's). A cancel ends
    // them at once (the reply is Cancelled()). The last reply.
    TransferReply SendWrite(const RewriteRow& write, const TransferRequest& request, int replySize,
                            AfterLoss afterLoss, const FailedSend& failedSend,
                            const std::function<bool()>& giveUp = {});
    // After the activate: totalPackets for `bytes`, the port "Timeout" := maxTimeout, and
    // PROGRESS_TOTAL.
    void BeginTransfer(size_t bytes);
    // Uploads the image in packets of packetLength bytes, the more-flag on all but the last,
    // one tick and one log line per packet. Sets no result code: the caller decides what a
    // failed upload means (one try, or another try from the activate).
    UploadOutcome Upload(std::span<const uint8_t> image, const UploadRules& rules);
    // Upload() in one try: a failed packet ends the upload with -411.
    UploadOutcome UploadInOneTry(std::span<const uint8_t> image, const UploadRules& rules);
    // After a loop that a cancel or a failure may have ended (the upload, the flash poll):
    // protocol logging back; a cancel ends the procedure (StopsOnCancel); a failure ends it as
    // it is, with "Timeout" back. True when the procedure must end here.
    bool StopsOnCancelOrFailure();
    // The update-flash poll: busy answers (marks "+", at most kFlashBusyLimitMs), 0x94 text
    // pieces collected, done. Failures (transfer failed three times in a row, another
    // status, the reader busy beyond the bound) set `failCode`. A cancel ends the poll.
    // True when the reader has written the image.
    bool PollUpdateFlash(uint8_t target, int failCode);
    // After a flash-loader start whose answer did not come (lost, or its wait cut by a
    // cancel): the loader may run, which the log says with what brings `device` back.
    void TellLoaderMayRun(const char* device = "Reader");
    // The procedure ends once the RF controller's flash loader was started (`way.started`: its
    // answer in, or its wait cut by the stop). After a stop that took effect before anything of
    // the flash was touched: the way back of `way` (the loader found again where needed, its reset,
    // the family's wait for the reader, and the reset sent again where its answer did not come and
    // that wait found the loader answering still), every step going out whatever the stop says,
    // told to the views while it lasts. The reader is told to run its firmware again only where it
    // answers as its firmware does (its information with the version of its RF controller as the
    // firmware told it before: a loader answers a probe as well); else the log names the loader and
    // what brings the reader back. The stop's code stands. Where the procedure failed, the line lost
    // step (nothing can go out) or the flash was touched (the stop rule finishes it), nothing is
    // sent: the log says that the reader may still be in its flash loader, and what to do.
    void GiveBackFromLoader(const LoaderWayBack& way);

    // ---- what the procedure tells, and its result (ProcedureTexts, session/procedure_texts.h)
    // The run's state as it is now: a copy (what a procedure changes of the run goes through
    // the operations below).
    RunFields Run() const;
    // The loaded file's records.
    const ControllerRecordMap& Records() const;
    ProcedureMessage Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Fail(int code);
    void Finish();
    bool Failed() const;
    int LastError() const;
    void ClearLastError();
    std::string ErrorText(int code);
    bool ImageUpdated() const;
    bool ImageTouched() const;
    void NotWritten(const char* why);
    void ProgressReset();
    void ProgressTotal();
    void ProgressTotal(const char* text);
    void PacketTick();
    void AnnounceRetry(int tryNumber);
    void GiveUp(const char* device = "Reader");
    // What a procedure changes of the run, each by name (no field of the module is written).
    void NoteFactoryDefaults(bool note);
    void SetPacketTotal(int total);
    void SetPacketLength(int length);
    void SetMaxTimeout(int ms);
    void CorrectReaderRevision(uint8_t revision);
    void RestartPacketCount();

    // ---- the record and bank it installs (RecordSelection, session/record_selection.h)
    FirmwareControllerRecord* SingleRecord(ControllerType type);
    FirmwareControllerRecord* RecordOfCurrentBank(ControllerType type);
    FirmwareControllerRecord* RecordNumberedByDriver(ControllerType type);
    bool ImageOf(const std::vector<uint8_t>& data, int32_t size, std::span<const uint8_t>& image);

    // ---- the road to the reader (ReaderRoad, session/reader_road.h)
    bool HasReader() const;
    // The cancel, its holds and the one pause.
    bool CancelInEffect() const;
    bool StopsOnCancel();
    bool EndedOnCancel() const;
    void AskBeforeCancel(std::function<bool()> ask);
    bool AnswerCut() const;
    bool Pause(uint32_t programMs);

    // What a scope below holds of the part it is made on, while it lives (the engine's).
    class Scope;
    struct ScopeEnd {
        void operator()(Scope* scope) const;
    };
    using HeldScope = std::unique_ptr<Scope, ScopeEnd>;
    // While one lives, a cancel waits, and no wait for an answer is cut (ReaderRoad::HoldCancel).
    class HoldCancel {
      public:
        explicit HoldCancel(TransferSession& s);

      private:
        HeldScope scope_;
    };
    // A HoldCancel that gives the reader back from `from` ("its flash loader", "its bootloader
    // terminal"), told to the views as what the stop waits for (ReaderRoad::GivingBack).
    class GivingBack {
      public:
        GivingBack(TransferSession& s, const char* from);

      private:
        HeldScope scope_;
    };
    // A wait the user sees while it lasts (ReaderRoad::Waiting).
    class Waiting {
      public:
        Waiting(TransferSession& s, const std::string& what, int64_t boundMs);

      private:
        HeldScope scope_;
    };
    // The reader's own frames in the advanced kind while one lives (ReaderRoad::AdvancedFrames).
    class AdvancedFrames {
      public:
        explicit AdvancedFrames(TransferSession& s);

      private:
        HeldScope scope_;
    };
    // Requests.
    int ProbeWithinTimeout();
    TransferReply Exchange(const TransferRequest& request, int replySize,
                           AfterLoss afterLoss = AfterLoss::Probe);
    int Command(uint8_t command);
    int ResetConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock,
                           uint8_t blockCount);
    bool RfOff();
    int Query(uint8_t command, WhenLocked whenLocked = WhenLocked::LogIn);
    int ReadConfigBlock(uint8_t block);
    int ReadConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock, uint8_t count);
    const ReaderInfo* ReadReaderInfo(int frame, bool whole = true);
    int ReadInfoMode(uint8_t mode, std::span<uint8_t> answer, int& length);
    int ReadDiagnostic(uint8_t mode, std::span<uint8_t> answer, int& length);
    int BuildPeripheralFrame(uint8_t busAddress, uint8_t command, std::span<const uint8_t> data,
                             std::span<uint8_t> frame);
    int Piggyback(uint8_t channel, uint8_t variant, std::span<const uint8_t> frame, std::span<uint8_t> answer,
                  int& answerLength, uint8_t function, bool last, AfterLoss afterLoss = AfterLoss::Probe);
    // The port's settings.
    PortKind Port() const;
    void SaveTimeout();
    int SavedTimeout() const;
    void SetTimeout(int ms);
    void SetTimeoutText(const char* text);
    void RestoreTimeout();
    void LeaveTimeout(const char* text);
    std::string TimeoutText();
    void SaveUsbDeviceId();
    void SaveUsbDeviceId(uint32_t id);
    void ProtocolLogOff();
    void ProtocolLogBack();
    // The reader as a procedure may know it without a frame.
    unsigned ReaderType() const;
    const ReaderInfo& ReaderInformation() const;
    bool ButtonPressed() const;
    const char* ResultText(int result);
    // The wait for the reader after a reboot: one row of the table (reader_wait.h).
    WaitEnd WaitForReader(ReaderWait wait, const WaitOptions& options = {});

    // ---- the bootloader terminal (BootloaderTerminal, session/bootloader_terminal.h)
    int TerminalReceive(uint8_t* into, int room);
    int TerminalTransceive(const uint8_t* bytes, int count, uint8_t* into, int room);
    bool TerminalSend(const uint8_t* bytes, int count);
    void ReadLine(char* baud, size_t baudSize, char* frame, size_t frameSize);
    void SetLine(const char* baud, const char* frame);

  private:
    // CheckReply's texts; with `fails` false the step's failure is told and not set (a reset whose
    // verdict is the reader's after its restart).
    bool Judge(const TransferReply& reply, const StepRules& rules, bool fails);
    // What the common steps ask of the road and no procedure does.
    ProcedureMessage SayV(const char* format, va_list args);
    bool SendingStopped() const;
    bool CancelRequested() const;
    static bool MayHaveBeenCarriedOut(int status);
    // After the way back's reset and the wait: whether the reader answers as its firmware does (its
    // information read whole, of the run's reader type, with its RF controller's version as the
    // firmware told it at the run's start: the flash was not touched).
    bool AnswersAsItsFirmware();
    // The log's word on a loader that may still run where no way back goes out; `touched`: its
    // flash was, and only a new update writes it whole.
    void TellLoaderMayStillRun(bool touched);

    // The file check asks the reader what no procedure does (the reader object's name, the USB
    // device's, a type-60 reader's block 48 written back) and corrects the reader's port kinds: it
    // reaches the parts for that. The module's own requests (its connect, the line before a run)
    // make parts of their own.
    friend FileVerdict JudgeFileAgainstReader(TransferSession& session, const FileCheckInput& input);

    std::unique_ptr<SessionParts> parts_;
};
