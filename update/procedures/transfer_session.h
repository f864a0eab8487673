#pragma once
// The transfer engine of the controller update procedures.
//
// A procedure makes one TransferSession for its call and reads like the list of its steps:
// find the record, save the port time-out, activate, upload, flash, reset, wait for the
// reader. The session builds the 0x0F frames, sends them (by default with
// ZVRLX_SendTransparent), checks the replies with the texts every procedure shares and sends
// each text where the procedure says: to the progress (P with a line end, Pn without) and to
// the update log (L, Ln). On every way out of the procedure, its destructor puts the port's
// "Timeout" and the protocol library's "LOGPROT" back as they were found.
//
// Results follow the procedures' contract: a procedure returns 0 and leaves its outcome in
// the module's last error and `failed` flag. Fail() sets both; Finish() clears the last
// error when nothing failed. Steps return true when the procedure may go on.
//
// The names of the update module's fields are those of the module (reconnectAfterReset,
// failed, maxTimeout, currentBank, bankDefined, bankCode, factoryDefaultsNote); the port
// and the authentication to reconnect with are in its `settings`.
//
// How to write a procedure on it: update/procedures/README.md.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/firmware_data.h"
#include "update/flash_record.h"
#include "update/fwupd_types.h"
#include "update/procedures/port_kind.h"
#include "update/procedures/record_choice.h"
#include "update/procedures/transfer_frame.h"
#include "update/update_errors.h"

class ZVDM_FwUpdModule;
class ZVDM_RLXReaderModule;
class ZVDM_DataBase;
struct ReaderInfo;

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
// Real milliseconds between two looks at the cancel while a procedure pauses: a cancel ends
// any pause within about this, whatever the time scale.
inline constexpr int kCancelLookRealMs = 20;

// Whether a result of the protocol library says that the request went out and no good
// answer came (none in time, or a damaged one): the request may have taken effect.
bool AnswerLost(int result);
// Whether a result says that the protocol library sent nothing because the line to the reader
// was not in step (an answer still owed, none shown since): no answer, and nothing carried out.
bool NotSentOutOfStep(int result);

// ---- rules of the common steps --------------------------------------------------------------

// How a reply with status 0x18 is told.
enum class Status18 : uint8_t {
    Plain,       // "failed (status byte = 0x18)"
    Bootloader,  // "failed (status byte = 0x%02X, bootloader error code = %d)"
    Keyboard,    // "failed (status byte = 0x%02X, keyboard controller error code = %d)"
};

// How the reply of an activate, delete or reset step is judged.
struct StepRules {
    int failCode = 0;  // result of every failure of the step
    int minLength = kReplyOverhead;
    int replySize = kSmallReply;
    Order statusOrder = Order::ProgressFirst;
    Status18 status18 = Status18::Plain;
    bool statusText = false;  // "failed (status byte = 0x%02X - %s)" with the reader's text
    const char* shortText = "failed: too less chars received (%d)";
    bool failedOnError = true;  // "failed" P, L before the error text of a failed transfer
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
// again only where the reader takes the second for what it is. These are all the writes the
// procedures send again, how often, and why that is sound; every other write goes out once.
// (docs/host-protocol.md, "Writes sent again", has the same table by family.)
enum class Rewrite : uint8_t {
    CountedPacket,  // an upload packet that carries its number (PacketNumbers::CountedSentAgain)
    Delete,         // a bootloader's delete whose answer the reader did not give
    UpdateFlash,    // the update-flash frame of the flash poll
    EngineStart,    // the barcode engine's start of its internal update, which is also its poll
};

struct RewriteRow {
    Rewrite write;
    int sends;             // in all, the first one included
    const char* families;  // the procedures that send it again
    const char* why;       // why the reader takes a second one for what it is
};

inline constexpr RewriteRow kRewrites[] = {
    {Rewrite::CountedPacket, 3,
     "bootloader of type 64; RF controller through the loader, types 50, 62 and 64; RF controller "
     "through the flash loader on the WLAN types; WLAN module, type 64 and Kermit",
     "the packet carries its number, and the reader drops a packet whose number it took already "
     "(a Kermit packet carries its sequence number as well)"},
    {Rewrite::Delete, 3, "every bootloader",
     "sent again only where the line came in step without the delete's answer (the reader dropped "
     "it, or its answer was damaged): a second delete erases nothing the first did not"},
    {Rewrite::UpdateFlash, 3, "ACC; RF controller with FPGA (types 44 and 94)",
     "the reader answers it busy while it writes the image, and done once it has: a second one "
     "asks for what the first began"},
    {Rewrite::EngineStart, 3, "barcode engine",
     "the engine answers it busy while it installs its image, and done once it has: a start whose "
     "answer was lost is asked again as its own poll"},
};

// How often `write` goes out in all.
constexpr int SendsOf(Rewrite write) {
    for (const RewriteRow& row : kRewrites)
        if (row.write == write) return row.sends;
    return 1;
}

enum class PacketNumbers : uint8_t {
    Zero,              // parameter bytes 00 00
    Counted,           // the packet number, from 1, big-endian
    CountedSentAgain,  // counted, and a packet whose answer did not come (or came damaged) sent
                       // again, SendsOf(Rewrite::CountedPacket) times in all: only a counted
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
    Status18 status18 = Status18::Plain;
    int replySize = kSmallReply;
    const char* indent = "";  // before "Upload Package %d..."
};

struct UploadOutcome {
    enum End : uint8_t { Done, Cancelled, TransferFailed, StatusFailed };
    End end = Done;
    bool Ok() const { return end == Done; }
};

// ---- the session -------------------------------------------------------------------------------

class TransferSession : public RecordChoice {
  public:
    explicit TransferSession(ZVDM_FwUpdModule& module);
    // Puts "LOGPROT" and "Timeout" back when they were changed and not restored yet.
    ~TransferSession();
    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    ZVDM_FwUpdModule& Module() { return module_; }
    // False when the module has no reader: the procedure ends at once (the session has
    // set -121 then). The session and the reader wait are the one road to the reader: the
    // reader object is theirs alone (ReaderWaitPort), a procedure asks them.
    bool HasReader() const { return reader_ != nullptr; }

    // ---- stopping
    // A cancel is a promise that nothing more is written to the reader but what gives it
    // back. It is looked at immediately before every frame or command that changes the
    // reader (Exchange, Command, and the procedures' own ways to the reader), and in every
    // pause and wait; it takes effect there, and nowhere else.
    //
    // Whether a cancel takes effect: asked for, not declined by the user, and not held off by
    // a FinishFirst (ZVDM_FwUpdModule::CancelTakesEffect). Reads only.
    bool CancelRequested() const;
    // Whether a cancel was asked for and the user has not declined it, held off or not (after one,
    // a procedure reads nothing more of the reader it would only tell).
    bool CancelInEffect() const;
    // The one check: when a cancel is in effect (and the user, where the procedure asks, does
    // not decline it), ends the procedure the cancel's way: protocol logging and "Timeout"
    // back, -417 without `failed`, "failed (error code = %d - ...)" L, P with the code of the
    // last transfer when it failed, else -417 (never a byte count); written once per
    // procedure, however many steps look. True when the procedure ends here.
    bool StopsOnCancel();
    // Whether the procedure has ended on a cancel (StopsOnCancel returned true).
    bool EndedOnCancel() const { return cancelTold_; }
    // A procedure whose cancel would leave the reader worse off asks the user first: `ask`
    // returns false when the user wants the update to go on (the module then declines the
    // requests made before the question). None by default.
    void AskBeforeCancel(std::function<bool()> ask) { ask_ = std::move(ask); }
    // A frame that went out may have taken effect, whatever became of its answer. When
    // `result` says that the port library cut the wait for the answer short (a cancel took
    // effect meanwhile), the procedure ends the cancel's way here and AnswerCut() tells that
    // the frame went out; true then. Every send of the procedures that a cancel may cut comes
    // through here.
    bool CutShort(int result);
    // A frame or command of this session went out and the cancel cut the wait for its answer
    // (the procedure has ended the cancel's way there).
    bool AnswerCut() const { return answerCut_; }

    // While one lives, a cancel waits, and no wait for an answer is cut: the steps that
    // finish a flash the reader needs whole go on to their end. It begins before the frame
    // whose effect it finishes goes out (a bootloader's delete, the RF controller's last
    // XMODEM block, the barcode engine's internal update), so that frame's answer is waited
    // for as well. The window learns from the module what is being finished; with
    // CANCEL_HOLD_NONE it learns nothing (a way back after a cancel that took effect, which
    // must not be cut short itself). When it ends and a cancel is waiting, the log says that
    // the flash was finished first.
    class FinishFirst {
      public:
        FinishFirst(TransferSession& session, CancelHold what, const char* finished = nullptr);
        ~FinishFirst();
        // What it held is not finished after all (a transfer started again, or given up): it
        // ends without saying that anything was finished first.
        void Unneeded() { finished_ = nullptr; }
        FinishFirst(const FinishFirst&) = delete;
        FinishFirst& operator=(const FinishFirst&) = delete;

      private:
        TransferSession& s_;
        CancelHold what_;
        const char* finished_;
    };

    // An exchange that changes nothing on the reader (a read of its configuration or its
    // information) is answered whole: a cancel waits for its answer and takes effect at the
    // next look, so what the answer tells (a note owed to the user) is not lost.
    template <class Query>
    auto Whole(Query&& query) {
        const FinishFirst answered(*this, CANCEL_HOLD_NONE);
        return query();
    }

    // ---- port
    int PortHandle();
    PortKind Port() { return PortKindOf(PortHandle()); }
    // Reads the port's "Timeout" as the one every way out puts back.
    void SaveTimeout();
    int SavedTimeout() const { return savedTimeout_; }
    // Writes the port's "Timeout" (ms); the session puts the saved one back at its end.
    void SetTimeout(int ms);
    void SetTimeoutText(const char* text);
    // Writes the saved "Timeout" back when a port is open.
    void RestoreTimeout();
    // On a USB port: reads "Device-ID" (up to 8 hexadecimal digits, padded on the left) as
    // the device the reboot wait re-opens. Other ports, or a text that is not such an id: 0.
    void SaveUsbDeviceId();
    // The device the reboot wait re-opens, known otherwise (the reader's own information).
    void SaveUsbDeviceId(uint32_t id) { usbDeviceId_ = id; }
    uint32_t SavedUsbDeviceId() const { return usbDeviceId_; }
    // Writes the port's "Timeout" (a text) that stays after the procedure.
    void LeaveTimeout(const char* text);
    // Protocol logging off for an upload: the first call keeps the value found, "1"
    // becomes "0". ProtocolLogBack writes the kept value back (also at the session's end).
    void ProtocolLogOff();
    void ProtocolLogBack();

    // ---- the reader as a procedure may know it (nothing is sent)
    unsigned ReaderType();
    // The reader object's own information record (the module keeps a copy of its own).
    const ReaderInfo& ReaderInformation();
    uint8_t BusAddress();
    // The request fields and the results of host commands in the reader object's data store.
    ZVDM_DataBase& Store();

    // ---- reads that change nothing on the reader
    // What a request answered with "authentication required" (status 0x19) leads to.
    enum class WhenLocked : uint8_t {
        LogIn,  // the reader is logged in once with the run's key and the request sent again
        Tell,   // the status is the request's result: the caller logs in (the reader wait, which
                // logs in once after a reboot)
    };
    // A host command that changes nothing and is asked again and again (an input or a poll):
    // sent whatever a cancel says (the pause or wait around it looks at the cancel), answered as
    // any command (CutShort; a reader asking for its key as `whenLocked` says). A lost answer is
    // "not yet": the protocol library brings the line in step before the next request. Its result.
    int Query(uint8_t command, WhenLocked whenLocked = WhenLocked::LogIn);
    // Where the line lost an answer, a probe (host command 0x52) sent as a request of its own,
    // within the port's time-out: a wait that polls sends it before each poll, so the probe waits
    // no longer than the poll may (the protocol library's own probe is given a window of its own,
    // which would outlast the deadline of the wait). 0 when the line is in step already; else the
    // probe's result (an answer with any status shows the reader there).
    int ProbeWithinTimeout();
    // A host command that reads (changes nothing): as Query, but a lost answer is followed at
    // once by the line brought in step (see Exchange), and the command asked again once it is.
    int Read(uint8_t command);
    // Configuration block `block` read with host command 0x80, answered whole: its status.
    int ReadConfigBlock(uint8_t block);
    // Configuration block `block` written back as the reader object read it (host command 0x81):
    // its status. It changes the reader: the caller looks at the cancel first.
    int WriteConfigBlock(uint8_t block);
    // The reader's information read anew (its own record), answered whole unless `whole` is
    // false (a run's first request, which a cancel may cut); nullptr on a failure.
    const ReaderInfo* ReadReaderInfo(int frame, bool whole = true);
    // The serial baud-rate search of the reader object, a cancel of the run stopping it: its
    // result (0, a reader status, or an error). A reader that asks for its key is logged in once.
    int SearchBaudRate();
    // Before a run's first request: where an earlier run left an answer owed on the port (a wait
    // its cancel cut), the line is brought in step by the rule of every request. 0; -417 when a
    // cancel cut the wait; -4021 when the line did not come in step in time.
    int BringLineInStep();
    // Reader information of `mode` (host command 0x66) and diagnostic data of `mode` (0x6E)
    // into `answer`, answered whole: the command's result; `length` the bytes written.
    int ReadInfoMode(uint8_t mode, std::span<uint8_t> answer, int& length);
    int ReadDiagnostic(uint8_t mode, std::span<uint8_t> answer, int& length);

    // ---- frames
    // What follows a request whose answer was lost (none in time, a damaged one, another
    // command's). Answers carry no sequence number, so nothing more goes to the reader until the
    // line is in step again (ZVRLX_SyncLine): a probe the reader answers at once, or, where it
    // answers no frame now, the request's time waited out; bounded by the longest time-out the
    // reader announced (the module's maxTimeout). An answer that comes late is the request's,
    // judged as its own. When nothing shows the line in step, the run is out of step
    // (module.StopSending): nothing more is sent in it, and the request stays lost.
    enum class AfterLoss : uint8_t {
        Probe,      // a probe (host command 0x52) brings the line in step
        WaitItOut,  // the reader may answer no frame now (a loader it starts): waited for
        Poll,       // asked again and again: a lost answer is "not yet" (the library keeps the
                    // line in step before the next request)
        AskAgain,   // a read (changes nothing): as Probe, and once the line is in step the read is
                    // asked once more, whether a late answer came or none (a damaged one)
        Restarts,   // the reader restarts on the frame (a CPU reset): it hears nothing while it
                    // boots, so a probe now would be lost; the reboot wait that follows finds it
                    // again, probing within its deadline, and so brings the line in step
    };

    // One exchange; the reply is valid until the next one. A frame that cannot be built
    // gives the builder's error as the reply's error. After a cancel nothing is sent: the
    // procedure ends the cancel's way (StopsOnCancel) and the reply is Cancelled(). A lost
    // answer is followed as `afterLoss` says: the reply is the late answer when it came.
    TransferReply Exchange(const TransferRequest& request, int replySize,
                           AfterLoss afterLoss = AfterLoss::Probe);
    // Whether this run stopped sending (a lost answer whose line did not come in step): nothing
    // more goes to the reader in it.
    bool SendingStopped() const;
    // A host command that changes the reader (a flash-loader start, a CPU reset), sent by
    // the reader object; after a cancel it is not sent, as with Exchange (-417). A cut wait
    // for its answer ends the procedure the cancel's way as well (-417, AnswerCut()).
    int Command(uint8_t command);
    // Host command 0x8C (configuration back to its defaults) of `mode`, sent as a Command.
    int ResetConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock,
                           uint8_t blockCount);
    // After a flash-loader start whose answer did not come (lost, or its wait cut by a
    // cancel): the loader may run, which the log says with what brings `device` back.
    void TellLoaderMayRun(const char* device = "Reader");

    // ---- the reader's peripheral bus
    // A frame of `command` with `data` for the device at `busAddress` on the reader's peripheral
    // bus, built by the protocol library into `frame`: its length, or an error.
    int BuildPeripheralFrame(uint8_t busAddress, uint8_t command, std::span<const uint8_t> data,
                             std::span<uint8_t> frame);
    // Sends a built frame to a device behind the reader through host command 0x9F (`channel`,
    // `variant`), as Exchange sends its frames: after a cancel nothing is sent (-417), the frame
    // and its answer are noted in the run's record (`function`: of the device's transfer frame, 0
    // for another command; `last`: an upload frame without the more-flag), a reader asking for
    // its key is logged in once, a cut wait ends the procedure the cancel's way (-417), a lost
    // answer followed as `afterLoss` says. The command's result; `answerLength` the bytes of the
    // device's answer in `answer`.
    int Piggyback(uint8_t channel, uint8_t variant, std::span<const uint8_t> frame, std::span<uint8_t> answer,
                  int& answerLength, uint8_t function, bool last, AfterLoss afterLoss = AfterLoss::Probe);
    // While one lives, the protocol library sends the reader's own frames in the advanced kind
    // (the tunnelled frames need it); the kind found is put back.
    class AdvancedFrames {
      public:
        explicit AdvancedFrames(TransferSession& session);
        ~AdvancedFrames();
        AdvancedFrames(const AdvancedFrames&) = delete;
        AdvancedFrames& operator=(const AdvancedFrames&) = delete;

      private:
        TransferSession& s_;
        bool kept_ = false;
        char frame_[16] = {};
    };

    // ---- the bootloader's text terminal (the serial line in raw mode, or the USB raw channel)
    // Reads what came within the port's "Timeout" into into[room]: bytes, or an error.
    int TerminalReceive(uint8_t* into, int room);
    // Sends `bytes` and reads the answer: bytes, or an error. After a cancel nothing is sent
    // (-417; the procedure has ended the cancel's way).
    int TerminalTransceive(const uint8_t* bytes, int count, uint8_t* into, int room);
    // Sends `bytes` without waiting for an answer; false when a cancel took effect instead.
    // Within a FinishFirst (a way back, a flash being finished) it always sends.
    bool TerminalSend(const uint8_t* bytes, int count);
    // A serial line's baud rate and character frame ("38400", "8N1"); other ports: nothing.
    void ReadLine(char* baud, size_t baudSize, char* frame, size_t frameSize);
    void SetLine(const char* baud, const char* frame);
    // The port's "Timeout" as its text.
    std::string TimeoutText();

    // ---- authentication
    // Host command 0xAE with the run's key type and key (the key bytes in the request fields are
    // wiped afterwards): the command's result; a key that cannot be stored gives the store's
    // error and nothing is sent.
    int Authenticate(AfterLoss afterLoss = AfterLoss::Probe);
    // Result of the last exchange (byte count or error).
    int LastResult() const { return lastResult_; }
    // The reader's text of a result: an error's text, a status byte's text, "OK" for 0.
    const char* ResultText(int result);

    // ---- the common steps
    // RF field off with host command 0x6A (results not looked at), sent as a Command: false when
    // the procedure ended on a cancel there.
    bool RfOff();
    // Judges a reply by the rules: on a failure writes the texts and sets the rules' code;
    // else "OK" P, L. True when the reply is good.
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
    // The one pause of the procedures: it looks at the cancel every kCancelLookRealMs of real
    // time (whatever the time scale) and is cut short when one takes effect; false then, and
    // the procedure has ended the cancel's way (StopsOnCancel).
    bool Pause(uint32_t programMs);

  private:
    // The run's record of what the requests do to a flash: a request about to go out, and then
    // its answer (or that it did not go out after all).
    void NoteSent(FlashRoad road, uint8_t target, uint8_t code, bool last);
    void NoteAnswer(FlashRecord::Answer answer);
    // The end of a cancelled procedure.
    void EndCancelled();
    // Whether `status` asks for the reader's key and this run has one to give: then the reader
    // is logged in once (true when that succeeded and the request is to be sent again).
    bool LoggedInWhenAsked(int status);
    // Sends a request the one way every request of a procedure goes: `send` sends it once and
    // gives its result, `statusOf` reads the reader's status from that result (-1: none). A
    // request whose settling wait a cancel cut sent nothing: sent once more when the cancel
    // does not take effect after all; a reader that asks for its key is logged in once and
    // the request sent again; a wait for the answer that a cancel cut ends the procedure the
    // cancel's way (CutShort). The last result, or -417 when the procedure ended on a cancel.
    template <class SendOnce, class StatusOf, class TakeLate>
    int SendOnTheRoad(SendOnce send, StatusOf statusOf, TakeLate takeLate, AfterLoss afterLoss);
    // After a request whose answer `lost` was lost: brings the line in step (ZVRLX_SyncLine) and
    // hands over the late answer in `late` when it came; `inStep` whether the line is in step
    // again. `lost`, or the cancel's -4019; a line that does not come in step puts the run out of
    // step (told in the progress and the log).
    int InStepAgain(int lost, AfterLoss afterLoss, std::span<const uint8_t>& late, bool& inStep);
    // The reader instance's "AnnouncedTimeout" for the next request: how long beyond its own
    // time-out its answer stays owed should it be lost (0 for a poll).
    void AnnounceTimeout(int ms);
    // A read of up to answer.size() bytes (`read` sends it with the reader's handle, bus address
    // and that size, and sets `length`), answered whole.
    template <class ReadOnce>
    int ReadWhole(std::span<uint8_t> answer, int& length, ReadOnce read);

    friend class ReaderWaitPort;

    ZVDM_FwUpdModule& module_;
    ZVDM_RLXReaderModule* reader_;
    std::vector<uint8_t> late_;  // room for a late answer
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> reply_;
    int lastResult_ = 0;
    // A request on the bootloader terminal is under way: its answer is no host command's.
    bool onTerminal_ = false;
    // The last request of SendOnTheRoad may have reached the reader.
    bool wentOut_ = false;
    // The request noted in the run's record (NoteSent) whose answer is to be noted.
    struct Noted {
        bool open = false;
        FlashRoad road = FlashRoad::Frame;
        uint8_t target = 0;
        uint8_t code = 0;
        bool last = false;
    };
    Noted noted_;
    bool timeoutSaved_ = false;
    bool timeoutChanged_ = false;
    bool announced_ = false;  // the reader instance's "AnnouncedTimeout" was set above 0
    int savedTimeout_ = 0;
    uint32_t usbDeviceId_ = 0;
    bool logprotOff_ = false;
    std::string keptLogprot_;
    bool cancelTold_ = false;
    bool answerCut_ = false;
    std::function<bool()> ask_;
    bool loggingIn_ = false;
};
