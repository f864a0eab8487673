#pragma once
// The run a session's parts are made over, as they see it: what they need of it and nothing more.
// The update module is the run and implements this, privately: whoever makes a session (the
// driver, the file check, the module's own requests, the command line's login) hands over the
// module as its RunHost (ZVDM_FwUpdModule::AsRunHost), so no part of the session knows the module,
// its fields or its header, and the module's own callers see each operation once, by the name
// it has here. It hands out nothing the run keeps (its stop rule, its record of outcomes, its
// cancel request): a part asks the run by a named operation.
//
// A procedure never sees it: it has its session, whose header names this type and nothing of it.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "files/firmware_data.h"
#include "update/fwupd_settings.h"
#include "update/procedures/session_terms.h"
#include "update/stop_rule.h"

// The terms of the run's record of outcomes, which the road feeds.
enum class FlashRoad : uint8_t;
enum class FlashAnswer : uint8_t;
class ZVDM_RLXReaderModule;
namespace zv::os {
class Deadline;
}

class RunHost {
  public:
    // ---- what the run tells
    // One progress report of `kind` (PROGRESS_*): text may be null; with lineEnd "\n" is appended
    // to *text in place before it goes out.
    virtual void ReportProgress(std::string* text, bool lineEnd, int kind) = 0;
    // One text to the run's update log; with lineEnd "\r\n" is appended to it in place first.
    virtual void WriteLogLine(std::string& text, bool lineEnd) = 0;

    // ---- the procedure's result: the run's last error and its `failed` flag
    // Stores the code as the last error and returns it.
    virtual int SetLastError(int code) = 0;
    virtual int GetLastError() const = 0;
    virtual void NoteFailed() = 0;
    virtual bool Failed() const = 0;
    // The text of any code (the update's own texts, else the reader library's); "" for none.
    virtual std::string GetErrorText(int code) = 0;

    // ---- the run's state: read as a copy, changed by name
    virtual RunFields RunState() const = 0;
    // The loaded file's records.
    virtual const ControllerRecordMap& FileRecords() const = 0;
    // Whether the reader's configuration is back at its factory defaults: told after the run.
    virtual void NoteFactoryDefaults(bool note) = 0;
    // The reader's maximum time-out as its activate answer gave it (ms).
    virtual void SetMaxTimeout(int ms) = 0;
    // The upload under way: its packets, its packet length, and the packet just sent (back to 0,
    // or on to the next).
    virtual void SetPacketTotal(int total) = 0;
    virtual void SetPacketLength(int length) = 0;
    virtual void ResetCurrentPacket() = 0;
    virtual void CountPacket() = 0;
    // The run's copy of the reader's information, where the reader reports a value wrongly: the RF
    // controller's revision, the port kinds it offers (PORT_TYPE_* bits).
    virtual void CorrectReaderRevision(uint8_t revision) = 0;
    virtual void CorrectPortTypes(uint8_t ports) = 0;

    // ---- the stop
    // A cancel was asked for and the user has not declined it, held off or not.
    virtual bool CancelInEffect() const = 0;
    // A cancel in effect that nothing under way holds off.
    virtual bool CancelTakesEffect() const = 0;
    // The cancel requests made so far (taken before the user is asked), and those up to `mark`
    // declined by the user.
    virtual uint32_t CancelRequestMark() const = 0;
    virtual void DeclineCancel(uint32_t mark) = 0;
    // What a stop waits for now; none while nothing holds it.
    virtual std::optional<HeldStop> HeldStopNow() const = 0;
    // The run's stop rule (update/stop_rule.h), as the road meets it. Whether the run's record
    // holds a stop now (a controller whose flash was touched and is not whole again, unless the
    // line failed): the hold the user may lift, which LiftHold does.
    virtual bool RecordHoldsStop() const = 0;
    virtual void LiftHold() = 0;
    // A way back: what goes out whatever a stop says, while it lasts (ways back nest). One that
    // gives the reader back from `from` ("its flash loader") is told to the views meanwhile.
    virtual bool InWayBack() const = 0;
    virtual void EnterWayBack() = 0;
    virtual void LeaveWayBack() = 0;
    virtual void BeginGivingBack(std::string from) = 0;
    virtual void EndGivingBack() = 0;
    // A wait the views are told of begins (what it waits for, its bound in program ms) and ends.
    virtual void WaitBegins(const std::string& what, int64_t boundMs) = 0;
    virtual void WaitEnds() = 0;

    // ---- the line
    // The run decided to send nothing more to the reader (a lost answer whose line did not come in
    // step); only the next run's start takes it back.
    virtual bool SendingStopped() const = 0;
    virtual void StopSending() = 0;
    // No answer is owed on the reader's port.
    virtual bool LineInStep() = 0;

    // ---- the reader and the settings
    // The run's reader object (not owned; nullptr: none).
    virtual ZVDM_RLXReaderModule* ReaderObject() const = 0;
    // The reader object's serial baud-rate search (ZVDM_RLXReader::DetectBaudRate without a
    // callback), which a cancel request of the run stops: its result.
    virtual int DetectBaudRate(int timeoutMs, int searchMode) = 0;
    virtual const FwUpdSettings& Settings() const = 0;
    // A connect or port open of the reader wait: `open` runs while the port libraries' waits on
    // this thread end once a cancel of the run takes effect and, given a `deadline`, once it has
    // passed, whatever the peer does. open's result.
    virtual bool OpenWithinBound(const zv::os::Deadline* deadline, const std::function<bool()>& open) = 0;

    // ---- the run's record of outcomes (update/flash_record.h), fed where the requests pass
    // A request about to go out (`last`: an upload frame without the more-flag), then its answer,
    // or that it did not go out after all.
    virtual void RecordSent(FlashRoad road, uint8_t target, uint8_t code, bool last) = 0;
    virtual void RecordAnswered(FlashRoad road, uint8_t target, uint8_t code, bool last,
                                FlashAnswer answer) = 0;
    virtual void RecordWithdrawn() = 0;
    // Bytes typed to and received from the bootloader terminal.
    virtual void RecordTerminalSent(std::span<const uint8_t> bytes) = 0;
    virtual void RecordTerminalReceived(std::span<const uint8_t> bytes) = 0;
    // The reader answered a host command; the wait for it after a restart ended without it.
    virtual void RecordReaderAnswered() = 0;
    virtual void RecordReaderNotBack() = 0;
    // The procedure under way leaves its controller alone for `why`, a reason of the reader's.
    virtual void RecordNotWritten(const std::string& why) = 0;
    // Whether the controller under way is updated as far as the answers tell, and whether a
    // request that changes its flash went out (and was not taken back).
    virtual bool CurrentUpdated() const = 0;
    virtual bool CurrentTouched() const = 0;

  protected:
    RunHost() = default;
    // Not deleted through this interface: the run owns itself.
    ~RunHost() = default;
    RunHost(const RunHost&) = delete;
    RunHost& operator=(const RunHost&) = delete;
};
