#pragma once
// The record of what a run does to each controller of its file, kept as frames go out and
// answers come: one entry per update of the file (ControllerOutcome), fed by the transfer
// session where every frame passes, and judged once more after the run by the versions the
// reader tells then. Every view (the update log's last lines, the wizard's last page, the
// command line) renders the entries; none works a verdict out of its own.
//
// Which request changes a controller's flash and which answer confirms its image is data, the
// FlashRules of each family's description (update/procedures/flash_rules.h, written in the
// family's own file); the procedures' steps themselves say nothing of it. An entry goes through
// these phases:
//   clean      no request that changes its flash went out: the outcome the plan gave it
//              (untouched, or up-to-date where it runs the file's version already)
//   erased     its flash was deleted, and no whole image went in since
//   writing    a request that writes its flash went out, and the image is not whole
//   written    the whole image went in (the last packet taken, an image handed over for the
//              controller to install), and no answer confirmed it: the version the reader
//              tells after the run decides
//   confirmed  the reader confirmed the image (as often as the image has parts)
// The same phases decide when a stop takes effect (Holding, read by the stop rule,
// update/stop_rule.h): from the first request that erases or writes a controller's flash until
// it holds a whole image it runs again.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "update/controller_outcome.h"
#include "update/procedures/flash_rules.h"
#include "update/procedures/reader_wait.h"

struct ReaderInfo;

// How a request was answered.
enum class FlashAnswer : uint8_t {
    Good,     // the reader's (or the device's) status 0
    Refused,  // a status that says it was not carried out (FlashRecord::AnswerOfStatus)
    // A status that says it failed and not that nothing was done (a bootloader error, an EEPROM
    // failure): what it erased or wrote may stand.
    Failed,
    // None, none that could be read (a cancel cut the wait, a damaged one), or one that says "not
    // yet" (busy, a piece of a text).
    Lost,
};

// What a stop waits for, as the record tells it (FlashRecord::Holding).
enum class HeldStep : uint8_t {
    Writing,     // the flash is erased or partly written (or its next part is due)
    Finishing,   // the whole image is in, not yet confirmed (written, checked, installed)
    Restarting,  // confirmed: the controller is restarted and the reader waited for
    Ending,      // its family's last steps after the restart (FlashRules::holdsToEnd)
    // Nothing of its flash was touched, and the reader is given back from where the procedure had
    // handed it (its flash loader, its bootloader terminal): the way back after a stop.
    GivingBack,
};

// The entry a stop waits for.
struct HeldEntry {
    size_t index = 0;
    std::string kind;  // ControllerOutcome::kind
    HeldStep step = HeldStep::Writing;
};

// The record. The run's thread feeds it; Outcomes() is safe from any thread.
class FlashRecord {
  public:
    // A run begins: its entries as the plan found them, nothing sent yet. `to` is each update's
    // version as the file writes it (for the comparison with what the reader tells).
    void Begin(std::vector<ControllerOutcome> entries, std::vector<std::string> to);
    // The driver hands entry `index` to its procedure: `rules` of its family (nullptr: none of
    // its requests changes a flash), `parts` the good confirmations its image needs (partitions,
    // accessories).
    void Enter(size_t index, const FlashRules* rules, int parts);
    // The procedure has ended.
    void Leave();

    // ---- the sending step
    // How a request was answered (FlashAnswer, above).
    using Answer = FlashAnswer;
    // What a status of the reader (or of a device behind it) says of its request: 0 done; busy, a
    // piece of a text or a module at work: not yet (Lost); a refusal before the request was taken
    // up (its frame, its rights or the reader's state): Refused; any other failure: Failed. -1
    // (no readable answer): Lost. The one table of what a status byte says was done.
    static Answer AnswerOfStatus(int status);
    // A request went out; `last` for an upload frame without the more-flag.
    void Sent(FlashRoad road, uint8_t target, uint8_t code, bool last);
    // Its answer.
    void Answered(FlashRoad road, uint8_t target, uint8_t code, bool last, Answer answer);
    // The request noted last by Sent did not go out after all (a line out of step, a settling wait
    // a cancel cut): what it was taken to do is taken back.
    void Withdraw();
    // Bytes sent to and received from the bootloader terminal.
    void TerminalSent(std::span<const uint8_t> bytes);
    void TerminalReceived(std::span<const uint8_t> bytes);
    // The reader answered a host command: its firmware runs (not the bootloader terminal).
    void ReaderAnswered();
    // The last thing the run's line carried was the bootloader terminal's: a frame of the host
    // protocol may be taken there for typed text.
    bool ReaderMayBeInTerminal() const;
    // A controller was restarted (a reset that restarts the reader, a CPU reset) and the reader
    // has not answered since: it may be booting, or on a connection that is gone.
    bool ReaderMayRestart() const;
    // The wait for the reader after the restart of the entry under way ended without it (its
    // deadline passed, or the run had stopped sending): nothing it answered after the restart
    // says what the controller runs.
    void ReaderNotBack();

    // ---- stopping
    // The entry under way while a stop must wait for it: a request that erases or writes its flash
    // went out, and it does not yet hold a whole image it runs (erased or writing; written and not
    // confirmed; confirmed and its restart, or the reader's return after it, still to come; the
    // parts of its image not all confirmed). None outside a procedure, or once it is whole and runs.
    std::optional<HeldEntry> Holding() const;

    // The procedure under way left its controller alone for a reason of the reader's: its entry
    // stays as the plan found it, and its line says `why` (the procedure sets the run's failure).
    void NotWritten(const std::string& why);

    // ---- views
    // Whether the entry under way is updated as far as the answers tell (a restart whose answer did
    // not come, or after which the reader was not found, leaves it to the version told later).
    bool CurrentUpdated() const;
    // The entry under way (none outside a procedure).
    std::optional<size_t> Current() const;
    // Whether a request that changes the flash of the entry under way went out and was not taken
    // back (its phase is no longer the one the plan gave it).
    bool CurrentTouched() const;
    // Whether any request that changes a flash went out in the run.
    bool AnyTouched() const;
    // A copy of the entries: as the answers tell during the run, as judged after it.
    std::vector<ControllerOutcome> Outcomes() const;
    // The entry `index` as it stands.
    std::optional<ControllerOutcome> Entry(size_t index) const;

    // ---- after the run
    // Judges every entry once more with what the reader tells after the run's last step: `now[i]`
    // the version of entry i as the plan reads it from the reader information read then ("" not
    // told); nullptr: the reader was not read then (not asked, no answer, another reader). The last
    // word is the reader's: an entry whose image the answers confirmed is updated only where the
    // reader, so read, tells the file's version of it, or (a controller it does not tell) answered
    // at all; else it is not-running (its image in its flash, not known to run).
    void Judge(const std::vector<std::string>* now);
    // Whether entry `index` was restarted (its restart answered, or its answer lost) since its
    // flash was last written: the reader found again after it tells what the entry runs.
    bool Restarted(size_t index) const;
    // What the reader told at its reconnect after a controller's restart: `now[i]` as Judge takes
    // it. Kept for each entry whose flash the run changed and whose version it told, as that
    // entry's word until a later read tells it (a read after the run that cannot be made, or
    // that does not tell it, leaves this one standing); a write to the entry's flash after it
    // makes it stale.
    void VersionsAtReconnect(const std::vector<std::string>& now);
    // Whether entry `index` holds and runs a whole image as the answers and the version told at
    // the last reconnect have it (what Judge would say of it without a later read).
    bool WholeAsLastRead(size_t index) const;
    // Whether only the version the reader tells decides entry `index`: its image went in whole and
    // no answer confirmed it, or the answer to its restart did not come.
    bool AwaitsItsVersion(size_t index) const;
    // An entry whose image the reader confirmed, whose restart's answer did not come, and that
    // tells `now` (as Judge takes it) the version it ran before: the restart may not have been
    // taken. Its family restarts it with the host command `command` and waits with `wait`.
    struct RestartAgain {
        size_t index = 0;
        uint8_t command = 0;
        ReaderWait wait = ReaderWait::Count;
    };
    std::optional<RestartAgain> RestartNotTaken(const std::vector<std::string>& now) const;
    // The code a run owes for its first entry that is not whole: that of the step that left it
    // so, or -415.
    int OwedCode() const;

  private:
    enum class Phase : uint8_t { Clean, Erased, Writing, Written, Confirmed };
    enum class Restart : uint8_t { None, Done, Lost };
    struct State {
        ControllerOutcome out;
        Outcome initial = Outcome::Untouched;
        std::string to;
        const FlashRules* rules = nullptr;
        int parts = 1;
        Phase phase = Phase::Clean;
        int confirmations = 0;
        Restart restart = Restart::None;
        int owed = 0;         // the code a run owes while the entry is not whole
        int restartCode = 0;  // the code of the restart that was taken
        // The restart's good answer was also the image's confirmation (the reset of the target
        // that writes it): a version read back that is not the file's puts that in doubt.
        bool restartConfirmed = false;
        // The reader was not found again after the restart (ReaderNotBack).
        bool notBack = false;
        bool judged = false;
        // Judged without the reader's word after the run's last step (Judge had none of it).
        bool unread = false;
        // Why the procedure left it alone (NotWritten).
        std::string notWritten;
        // The version the reader told at its last reconnect after a restart (VersionsAtReconnect).
        std::string versionAtReconnect;
    };
    // What the bootloader terminal went through since the last command typed.
    struct Terminal {
        std::string line;      // characters typed, their carriage return not yet
        bool endSent = false;  // EOT went out
        bool endAnswered = false;
        bool flashRefused = false;  // the answer holds a failure word: its verdict is final
        // The answer holds the word that confirms the flash and no failure word so far: the entry
        // as it stood before, so that a failure word in a later read takes the confirmation back.
        struct Unconfirmed {
            Phase phase = Phase::Clean;
            int confirmations = 0;
            int owed = 0;
        };
        std::optional<Unconfirmed> confirmed;
        std::string answer;       // received since the end
        bool onTerminal = false;  // the line's last traffic was the terminal's
        // The command that erases went out and no block since: the entry as it was before, so
        // that an error text the terminal answers it with gives the flash back as it was.
        struct BeforeErase {
            Phase phase = Phase::Clean;
            Restart restart = Restart::None;
            bool touched = false;
        };
        std::optional<BeforeErase> erasing;
        // Keeps what the terminal said in `answer` (its NULs left out), up to the room it has.
        void Keep(std::span<const uint8_t> bytes);
    };
    // A command typed on the terminal.
    void TypedLine(const std::string& line);

    // What happened to a request: it went out, or its answer came (or did not).
    enum class RequestEvent : uint8_t { Sent, Good, Refused, Lost };
    void Apply(State& e, const FlashStep& step, bool last, RequestEvent happened);
    // The entry back as it was before the request noted last (the lock held).
    void TakeBack();
    const FlashStep* Find(const State& e, FlashRoad road, uint8_t target, uint8_t code,
                          const char* line) const;
    // The step of the entry under way the request is (none: it changes nothing of its flash),
    // applied.
    const FlashStep* Event(FlashRoad road, uint8_t target, uint8_t code, bool last, RequestEvent happened,
                           const char* line = nullptr);
    Outcome Running(const State& e) const;
    // What Judge says of `e` with `versionNow` ("": none read); `owed` takes the code of a
    // restart the version shows was not taken.
    Outcome JudgedOutcome(const State& e, const std::string& versionNow, int& owed) const;
    std::optional<HeldStep> HeldStepOf(const State& e) const;
    ControllerOutcome View(const State& e) const;
    State* CurrentState();

    // The entry as it was before the last request noted by Sent, until its answer comes.
    struct Before {
        size_t index = 0;
        Phase phase = Phase::Clean;
        Restart restart = Restart::None;
        bool touched = false;
    };

    mutable std::mutex mutex_;
    std::optional<Before> before_;
    std::vector<State> entries_;
    std::optional<size_t> current_;
    Terminal terminal_;
    bool touched_ = false;
    bool restarting_ = false;
};
