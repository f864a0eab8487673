#pragma once
// When a stop takes effect, and what it waits for meanwhile: one rule for every family of
// procedures, whatever asks for the stop (SIGINT, SIGTERM or SIGHUP to zv-update, the wizard's
// close or Cancel, a caller's RequestCancel).
//
// Before a request that erases or writes a controller's flash has gone out, a stop takes effect
// at the next look, and nothing of that controller is touched. Once one went out, the stop waits
// until the controller holds a whole image it runs again, as the run's record of outcomes tells
// it (FlashRecord::Holding: erased and writing hold; written holds until the image is confirmed;
// confirmed holds until the restart that makes it the running image and the reader's return
// after it), or until the line to the reader has failed (nothing more can be sent). No procedure
// sets a flag for it: the record's phases, fed where every request passes, are the rule's input.
//
// Besides, what a procedure sends as its way back once a stop took effect (a closing frame, the
// restart of a loader it started), and a read that must be answered whole, goes out whatever a
// stop says (WayBack). A way back that gives the reader back from a loader or terminal the
// procedure started (GivingBack) is told to the views as what the stop waits for. The wizard's
// user may lift a hold where the procedure asks (the XMODEM question while the RF controller is
// flashed): the stop then takes effect at once.
//
// The rule also keeps the wait under way (what it waits for, its bound), so that a view shows
// it while it lasts and a stop can say which step it finishes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/flash_record.h"

// A wait the engine announced: what it waits for ("Waiting for reboot of Reader") and how long it
// may last at most, in program ms.
struct WaitNotice {
    std::string what;
    int64_t boundMs = 0;
    int64_t startedMs = 0;  // program clock when it began
};

// What a stop waits for now.
struct HeldStop {
    HeldEntry entry;
    int packet = 0;  // the upload's packets done so far and in all (0 of 0: none under way)
    int packets = 0;
    std::optional<WaitNotice> wait;  // the wait under way, if any
    std::string from;                // HeldStep::GivingBack: what it leaves ("its flash loader")
};

class StopRule {
  public:
    // A run begins (nothing lifted, no way back, no wait).
    void BeginRun();
    // A procedure begins: a hold the user lifted was that procedure's.
    void BeginRecord() { lifted_ = false; }

    // Whether a stop must wait now: a way back is under way, or the record's entry under way is
    // not whole (unless the line failed, or the user lifted the hold).
    bool Holds(const FlashRecord& record, bool lineFailed) const;
    // Whether the record holds the stop (the part a user may lift).
    bool RecordHolds(const FlashRecord& record, bool lineFailed) const;
    // What the stop waits for, for the views; none when nothing holds it. Of the ways back only one
    // that gives the reader back is told (HeldStep::GivingBack); a closing frame or a read
    // answered whole is over at once.
    std::optional<HeldStop> Held(const FlashRecord& record, bool lineFailed, int packet, int packets) const;
    // The user chose to stop all the same (the procedure asked).
    void Lift() { lifted_ = true; }

    // ---- the way back: requests that go out whatever a stop says
    void EnterWayBack() { ++wayBack_; }
    void LeaveWayBack() { --wayBack_; }
    bool InWayBack() const { return wayBack_.load() > 0; }
    // A way back that gives the reader back from `from` ("its flash loader", "its bootloader
    // terminal"), which the procedure had handed it to: begun and ended within EnterWayBack and
    // LeaveWayBack, and told by Held while it lasts.
    void BeginGivingBack(std::string from);
    void EndGivingBack();
    bool GivingBack() const;

    // ---- waits
    // A wait begins and ends (the engine's announcement): the listener hears both, on the run's
    // thread (`notice` null at the end). Waits nest: at the end of one begun within another the
    // listener hears the outer one again, and Wait() is the innermost under way.
    void WaitBegins(const std::string& what, int64_t boundMs);
    void WaitEnds();
    std::optional<WaitNotice> Wait() const;
    // Set by the caller before a run; called on the run's thread.
    std::function<void(const WaitNotice* notice)> waitListener;

  private:
    // The record's entry under way that holds the stop, unless the line failed or the user lifted it.
    std::optional<HeldEntry> HeldEntryOf(const FlashRecord& record, bool lineFailed) const;

    std::atomic<bool> lifted_{false};
    std::atomic<int> wayBack_{0};
    mutable std::mutex mutex_;
    std::vector<WaitNotice> waits_;          // innermost last
    std::optional<std::string> givingBack_;  // what the reader is given back from, while it is
};

// The controller of an entry's kind as a person names it: "bootloader", "RF controller", "ACC".
std::string ControllerSpokenName(const std::string& kind);
// What a held stop finishes, in one sentence without its end: "the bootloader (BL) is being
// written: packet 5 of 12"; "the ACC is being restarted: Waiting for reboot of Reader (up to 65 s)";
// "the RF controller (RFC) is leaving its flash loader: Waiting for reboot of Reader (up to 65 s)".
std::string HeldStopStep(const HeldStop& held);
// The note a view shows while a stop waits: the step, then what follows it, `then` being what
// the view does at its end ("the update stops", "the window closes"):
// "The bootloader (BL) is being written: packet 5 of 12.\nIt is finished first: the update stops
// once it holds its whole image and runs it."; a way back ends "... once it runs its firmware
// again."
std::string HeldStopNote(const HeldStop& held, const std::string& then);
// The step of a wait with its bound: "Waiting for reboot of Reader (up to 20 s)".
std::string WaitText(const WaitNotice& wait);

// The one announcement of a wait: it begins with the object and ends with it.
class AnnouncedWait {
  public:
    AnnouncedWait(StopRule& rule, const std::string& what, int64_t boundMs) : rule_(rule) {
        rule_.WaitBegins(what, boundMs);
    }
    ~AnnouncedWait() { rule_.WaitEnds(); }
    AnnouncedWait(const AnnouncedWait&) = delete;
    AnnouncedWait& operator=(const AnnouncedWait&) = delete;

  private:
    StopRule& rule_;
};
