#pragma once
// The one road from a procedure to the reader.
//
// Every frame, host command, read, raw terminal byte and reconnect of a procedure goes through
// here, so the rules of a request are written once and hold on every road (SendOnTheRoad, in
// reader_road.cpp, reads as their list):
//   - the run that stopped sending sends nothing more (RunHost::SendingStopped);
//   - a cancel is looked at immediately before every request that changes the reader, and takes
//     effect there (StopsOnCancel), unless a HoldCancel holds it off;
//   - a request whose settling wait a cancel cut went nowhere: it goes out once the cancel does
//     not take effect after all;
//   - a reader that asks for its key (status 0x19) is logged in once and the request sent again;
//   - after a lost answer (none in time, a damaged one, another command's) the line is brought
//     in step before anything else goes out, and a late answer is the request's own;
//   - a wait for an answer that a cancel cut ends the procedure the cancel's way, the request
//     having gone out (CutByCancel).
// The reader object, the port and the protocol library are the road's alone: nothing here hands
// them out, and the procedures' objects are checked at build time for any call of them.
//
// The port's "Timeout" and the protocol library's "LOGPROT" are put back as they were found on
// every way out of the procedure (the destructor).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "update/fwupd_types.h"
#include "update/procedures/port_kind.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/session/procedure_texts.h"
#include "update/procedures/session_terms.h"
#include "update/procedures/transfer_frame.h"

class RunHost;
// The run's record of outcomes is the road's to feed: a procedure sees none of it.
enum class FlashRoad : uint8_t;
enum class FlashAnswer : uint8_t;
class ZVDM_RLXReaderModule;
struct ReaderInfo;

// Real milliseconds between two looks at the cancel while a procedure pauses: a cancel ends
// any pause within about this, whatever the time scale.
inline constexpr int kCancelLookRealMs = 20;

// One request on the road: how it goes out once, which status its result tells, and how the lost
// request's late answer is taken in its place. The kinds are the road's own (reader_road_requests.cpp,
// bootloader_terminal.cpp).
class RoadRequest {
  public:
    explicit RoadRequest(AfterLoss afterLoss, bool onTerminal = false)
        : afterLoss(afterLoss), onTerminal(onTerminal) {}
    virtual ~RoadRequest() = default;
    RoadRequest(const RoadRequest&) = delete;
    RoadRequest& operator=(const RoadRequest&) = delete;

    // Sends the request once: its result (a byte count, a status, or an error).
    virtual int SendOnce() = 0;
    // The reader's status in a result of SendOnce; -1: none the road looks at (for a login).
    virtual int StatusOf(int result) const { return result; }
    // The result taken from the lost request's late answer (its whole frame; empty where a read is
    // asked again once the line is in step without it). By default the status the frame carries.
    virtual int TakeLateAnswer(std::span<const uint8_t> late);

    const AfterLoss afterLoss;
    // On the bootloader terminal: its answers are no host command's.
    const bool onTerminal;
    // The road's: the request may have reached the reader (all but a settling wait that a cancel
    // cut, and a line out of step, leave it on its way).
    bool wentOut = false;
};

// The status of an answer frame of either kind: the result of the command it answers.
int StatusOfFrame(std::span<const uint8_t> frame);

// The engine's part that reaches the reader: it owns the reader object, the port and the protocol
// library, and the rules every request obeys (listed above). It must not hand any of them out,
// nor decide what a family sends: a procedure says which request, the road how it goes.
class ReaderRoad {
  public:
    // Reaches the reader of `host`'s run, and tells what its requests meet (a late answer, a lost
    // line, a cancel) through `texts`, which outlives it.
    ReaderRoad(RunHost& host, ProcedureTexts& texts);
    ReaderRoad(const ReaderRoad&) = delete;
    ReaderRoad& operator=(const ReaderRoad&) = delete;
    // Puts "LOGPROT" and "Timeout" back when they were changed and not restored yet.
    ~ReaderRoad();

    // False when the run has no reader: the procedure ends at once (the session has set -121
    // then).
    bool HasReader() const;

    // ---- stopping
    // A cancel is a promise that nothing more is written to the reader but what gives it
    // back. It is looked at immediately before every frame or command that changes the
    // reader (Exchange, Command, and the procedures' own ways to the reader), and in every
    // pause and wait; it takes effect there, and nowhere else.
    //
    // Whether a cancel takes effect: asked for, not declined by the user, and not held off by
    // the stop rule (RunHost::CancelTakesEffect). Reads only.
    bool CancelRequested() const;
    // Whether a cancel was asked for and the user has not declined it, held off or not (after one,
    // a procedure reads nothing more of the reader it would only tell).
    bool CancelInEffect() const;
    // The one check: when a cancel is in effect (and the user, where the procedure asks, does
    // not decline it), ends the procedure the cancel's way: protocol logging and "Timeout"
    // back, -417 without `failed`, "failed (error code = %d - ...)" to the log, then the progress, with the
    // code of the last transfer when it failed, else -417 (never a byte count); written once per procedure,
    // however many steps look. True when the procedure ends here. A controller the run's record
    // has updated by then (its whole image confirmed, restarted and the reader back) was finished
    // before the stop took effect: its procedure ends there without the cancel's code, as any
    // procedure that finished, and the run stops after it.
    bool StopsOnCancel();
    // Whether the procedure has ended on a cancel (StopsOnCancel returned true).
    bool EndedOnCancel() const { return endedOnCancel_; }
    // A procedure whose flash the stop rule holds may let the user choose to stop all the same
    // (the wizard's question): `ask` is asked when a cancel meets the hold, and returns true to
    // stop at once, false when the user wants the update to go on (the run then declines the
    // requests made before the question). None by default: the hold stands.
    void AskBeforeCancel(std::function<bool()> ask) { ask_ = std::move(ask); }
    // A frame that went out may have taken effect, whatever became of its answer. When
    // `result` says that the port library cut the wait for the answer short (a cancel took
    // effect meanwhile), the procedure ends the cancel's way here and AnswerCut() tells that
    // the frame went out; true then. Every send of the procedures that a cancel may cut comes
    // through here.
    bool CutByCancel(int result);
    // A frame or command of this session went out and the cancel cut the wait for its answer
    // (the procedure has ended the cancel's way there).
    bool AnswerCut() const { return answerCut_; }
    // Whether an answer with `status` leaves open that the request was carried out: a failure
    // the reader may give after the deed, or one that says "not yet" (busy), not a refusal before
    // it took the request up (the record's one table of status bytes, FlashRecord::AnswerOfStatus).
    static bool MayHaveBeenCarriedOut(int status);
    // The one pause of the procedures: it looks at the cancel every kCancelLookRealMs of real
    // time (whatever the time scale) and is cut short when one takes effect; false then, and
    // the procedure has ended the cancel's way (StopsOnCancel).
    bool Pause(uint32_t programMs);

    // While one lives, a cancel waits, and no wait for an answer is cut: what gives the reader
    // back once a cancel took effect (a closing frame that changes no flash, the restart of a
    // loader the procedure started), and a read that must be answered whole. What finishes a
    // flash needs none: the stop rule holds a cancel while the run's record has a controller
    // erased or not yet whole (update/stop_rule.h).
    class HoldCancel {
      public:
        explicit HoldCancel(ReaderRoad& session);
        ~HoldCancel();
        HoldCancel(const HoldCancel&) = delete;
        HoldCancel& operator=(const HoldCancel&) = delete;

      private:
        ReaderRoad& s_;
    };
    // A HoldCancel that gives the reader back from where the procedure had handed it (`from`: "its
    // flash loader", "its bootloader terminal"): while it lives, the views are told that the stop
    // waits for it (StopRule::BeginGivingBack).
    class GivingBack {
      public:
        GivingBack(ReaderRoad& session, const char* from);
        ~GivingBack();
        GivingBack(const GivingBack&) = delete;
        GivingBack& operator=(const GivingBack&) = delete;

      private:
        HoldCancel hold_;
        ReaderRoad& s_;
    };

    // ---- waits
    // A wait the user sees while it lasts: what it waits for ("Waiting for reboot of Reader") and
    // its bound, announced as it begins and ends (the update log's texts stay the procedures').
    class Waiting {
      public:
        Waiting(ReaderRoad& session, const std::string& what, int64_t boundMs);
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

      private:
        ReaderRoad& s_;
    };

    // An exchange that changes nothing on the reader (a read of its configuration or its
    // information) is answered whole: a cancel waits for its answer and takes effect at the
    // next look, so what the answer tells (a note owed to the user) is not lost. `query`'s result.
    int AnsweredWhole(const std::function<int()>& query);

    // ---- the line
    // Whether this run stopped sending (a lost answer whose line did not come in step): nothing
    // more goes to the reader in it.
    bool SendingStopped() const;
    // Before a run's first request: where an earlier run left an answer owed on the port (a wait
    // its cancel cut), the line is brought in step by the rule of every request. 0; -417 when a
    // cancel cut the wait; -4021 when the line did not come in step in time.
    int BringLineInStep();
    // Where the line lost an answer, a probe (host command 0x52) sent as a request of its own,
    // within the port's time-out: a wait that polls sends it before each poll, so the probe waits
    // no longer than the poll may (the protocol library's own probe is given a window of its own,
    // which would outlast the deadline of the wait). 0 when the line is in step already; else the
    // probe's result (an answer with any status shows the reader there).
    int ProbeWithinTimeout();

    // ---- frames and host commands
    // One exchange; the reply is valid until the next one. A frame that cannot be built
    // gives the builder's error as the reply's error. After a cancel nothing is sent: the
    // procedure ends the cancel's way (StopsOnCancel) and the reply is Cancelled(). A lost
    // answer is followed as `afterLoss` says: the reply is the late answer when it came.
    TransferReply Exchange(const TransferRequest& request, int replySize,
                           AfterLoss afterLoss = AfterLoss::Probe);
    // A host command that changes the reader (a flash-loader start, a CPU reset), sent by
    // the reader object; after a cancel it is not sent, as with Exchange (-417). A cut wait
    // for its answer ends the procedure the cancel's way as well (-417, AnswerCut()).
    int Command(uint8_t command);
    // Host command 0x8C (configuration back to its defaults) of `mode`, sent as a Command.
    int ResetConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock,
                           uint8_t blockCount);
    // RF field off with host command 0x6A (results not looked at), sent as a Command: false when
    // the procedure ended on a cancel there.
    bool RfOff();
    // Result of the last exchange (byte count or error).
    int LastResult() const { return lastResult_; }

    // ---- reads that change nothing on the reader
    // A host command that changes nothing and is asked again and again (an input or a poll):
    // sent whatever a cancel says (the pause or wait around it looks at the cancel), answered as
    // any command (CutByCancel; a reader asking for its key as `whenLocked` says). A lost answer is
    // "not yet": the protocol library brings the line in step before the next request. Its result.
    int Query(uint8_t command, WhenLocked whenLocked = WhenLocked::LogIn);
    // A host command that reads (changes nothing): as Query, but a lost answer is followed at
    // once by the line brought in step (see Exchange), and the command asked again once it is.
    int Read(uint8_t command);
    // Configuration block `block` read with host command 0x80, answered whole: its status.
    int ReadConfigBlock(uint8_t block);
    // `count` configuration blocks from `firstBlock` of `location` (mode and b1 as host command
    // 0x8A takes them) read with host command 0x8A, answered whole: its status.
    int ReadConfiguration(uint8_t mode, uint8_t b1, uint8_t location, uint16_t firstBlock, uint8_t count);
    // Configuration block `block` written back as the reader object read it (host command 0x81):
    // its status. It changes the reader: the caller looks at the cancel first.
    int WriteConfigBlock(uint8_t block);
    // The reader's information read anew (its own record), answered whole unless `whole` is
    // false (a run's first request, which a cancel may cut); nullptr on a failure.
    const ReaderInfo* ReadReaderInfo(int frame, bool whole = true);
    // The same in the frame the reader object speaks now, answered whole.
    const ReaderInfo* ReadReaderInfoAsItSpeaks();
    // The serial baud-rate search of the reader object, a cancel of the run stopping it: its
    // result (0, a reader status, or an error). A reader that asks for its key is logged in once.
    int SearchBaudRate();
    // Reader information of `mode` (host command 0x66) and diagnostic data of `mode` (0x6E)
    // into `answer`, answered whole: the command's result; `length` the bytes written.
    int ReadInfoMode(uint8_t mode, std::span<uint8_t> answer, int& length);
    int ReadDiagnostic(uint8_t mode, std::span<uint8_t> answer, int& length);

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
        explicit AdvancedFrames(ReaderRoad& session);
        ~AdvancedFrames();
        AdvancedFrames(const AdvancedFrames&) = delete;
        AdvancedFrames& operator=(const AdvancedFrames&) = delete;

      private:
        ReaderRoad& s_;
        bool kept_ = false;
        char frame_[16] = {};
    };

    // ---- authentication
    // Host command 0xAE with the run's key type and key (the key bytes in the request fields are
    // wiped afterwards): the command's result; a key that cannot be stored gives the store's
    // error and nothing is sent.
    int Authenticate(AfterLoss afterLoss = AfterLoss::Probe);

    // ---- port settings
    // The kind of the port the reader is connected through (None when none is open).
    PortKind Port() const;
    // Reads the port's "Timeout" as the one every way out puts back.
    void SaveTimeout();
    int SavedTimeout() const { return savedTimeout_; }
    // Writes the port's "Timeout" (ms); the session puts the saved one back at its end.
    void SetTimeout(int ms);
    void SetTimeoutText(const char* text);
    // Writes the saved "Timeout" back when a port is open.
    void RestoreTimeout();
    // Writes the port's "Timeout" (a text) that stays after the procedure.
    void LeaveTimeout(const char* text);
    // The port's "Timeout" as its text.
    std::string TimeoutText();
    // On a USB port: reads "Device-ID" (up to 8 hexadecimal digits, padded on the left) as
    // the device the reboot wait re-opens. Other ports, or a text that is not such an id: 0.
    void SaveUsbDeviceId();
    // The device the reboot wait re-opens, known otherwise (the reader's own information).
    void SaveUsbDeviceId(uint32_t id) { usbDeviceId_ = id; }
    uint32_t SavedUsbDeviceId() const { return usbDeviceId_; }
    // Protocol logging off for an upload: the first call keeps the value found, "1"
    // becomes "0". ProtocolLogBack writes the kept value back (also at the session's end).
    void ProtocolLogOff();
    void ProtocolLogBack();

    // ---- the reader as a procedure may know it (nothing is sent)
    unsigned ReaderType() const;
    // The reader object's own information record (the run keeps a copy of its own).
    const ReaderInfo& ReaderInformation() const;
    uint8_t BusAddress() const;
    // The reader object's model name (by the reader type it was given).
    std::string ReaderName() const;
    // The PC/SC name a USB device tells of itself ("PCSC-Name") into `name`; false where the port
    // tells none.
    bool UsbDeviceName(std::string& name) const;
    // Whether the reader's answer to the last input query (host command 0x74, Query) says that
    // the user pressed the reader's button.
    bool ButtonPressed() const;
    // The reader's text of a result: an error's text, a status byte's text, "OK" for 0.
    const char* ResultText(int result);

    // ---- waiting for the reader after a reboot (reader_wait.cpp)
    // Runs the wait `wait` as its family describes it (WaitRow, update/procedures/reader_wait.h):
    // what is gone with the reboot closed, the pause, the port made anew and polled until the
    // reader answers there or the deadline has passed, the login again where the run uses one.
    WaitEnd WaitForReader(ReaderWait wait, const WaitOptions& options = {});

  protected:
    // The bootloader terminal's raw bytes take this road too, on this port.
    friend class BootloaderTerminal;
    // Sends `request` the one way every request of a procedure goes (reader_road.cpp): the last result,
    // or -417 when the procedure ended on a cancel.
    int SendOnTheRoad(RoadRequest& request);
    // The handle of the port the reader is connected through (0: none).
    int PortHandle() const;
    // The run's record of each controller's outcome, which the requests feed where they pass: the
    // bootloader terminal's bytes, typed and received.
    void RecordTerminalSent(std::span<const uint8_t> bytes);
    void RecordTerminalReceived(std::span<const uint8_t> bytes);

  private:
    // The steps of SendOnTheRoad, each one way an answer may be lost, in the order they come.
    int SendOnce(RoadRequest& request);
    int SendAgainWhenNothingWentOut(RoadRequest& request, int result);
    bool LogInWhenAsked(RoadRequest& request, int& result, bool wayBack);
    int InStepWhenLost(RoadRequest& request, int result);
    // After a request whose answer `lost` was lost: brings the line in step (ZVRLX_SyncLine) and
    // hands over the late answer in `late` when it came; `inStep` whether the line is in step
    // again. `lost`, or the cancel's -4019; a line that does not come in step makes the run stop
    // sending (told in the progress and the log).
    int InStepAgain(int lost, AfterLoss afterLoss, std::span<const uint8_t>& late, bool& inStep);
    // Whether `status` asks for the reader's key and this run has one to give: then the reader
    // is logged in once (true when that succeeded and the request is to be sent again).
    bool LoggedInWhenAsked(int status);
    // The reader instance's "AnnouncedTimeout" for the next request: how long beyond its own
    // time-out its answer stays owed should it be lost (0 for a poll).
    void AnnounceTimeout(AfterLoss afterLoss);
    // The run's record of what the requests do to a flash: a request about to go out, and then
    // its answer (or that it did not go out after all).
    void NoteSent(FlashRoad road, uint8_t target, uint8_t code, bool last);
    void NoteAnswer(const RoadRequest& request, FlashAnswer answer);
    // The end of a cancelled procedure.
    void EndCancelled();
    // A read of up to answer.size() bytes by the protocol library (`read` sends it with the
    // reader's handle, bus address and that size, and sets `length`), answered whole.
    int ReadWhole(std::span<uint8_t> answer, int& length,
                  const std::function<int(int handle, uint8_t bus, int size)>& read);
    // The reader object (nullptr: none).
    ZVDM_RLXReaderModule* Reader() const;

    RunHost& host_;
    ProcedureTexts& texts_;
    std::vector<uint8_t> late_;  // room for a late answer
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> reply_;
    int lastResult_ = 0;
    // The request noted in the run's record (NoteSent) whose answer is to be noted.
    struct Noted {
        bool open = false;
        FlashRoad road{};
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
    bool endedOnCancel_ = false;
    // The stop took effect once the controller was updated: the procedure ended finished.
    bool finishedFirst_ = false;
    bool answerCut_ = false;
    // A look found a cancel that the stop rule held: what it waited for, said once it is over.
    std::string heldFor_;
    std::function<bool()> ask_;
    bool loggingIn_ = false;
};
