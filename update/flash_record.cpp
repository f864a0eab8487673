#include "update/flash_record.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "update/update_errors.h"
#include "update/update_plan.h"
#include "update/xmodem_frame.h"

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
// What the terminal's answer after the end may hold of it at most (it is a line or two).
constexpr size_t kTerminalAnswerRoom = 4096;

// Statuses a reader answers before it takes a request up: the frame, the rights or the reader's
// state did not let it begin, so nothing of a flash was touched. Any other failure (a bootloader
// error, an EEPROM failure, one a reader does not name) may come after the deed.
constexpr uint8_t kNothingDoneStatuses[] = {
    0x11,  // parameter range: a target, function or flag the reader does not take
    0x13,  // login request
    0x14,  // login error
    0x16,  // write protected
    0x17,  // a frame out of order (before the activate, after the last packet)
    0x19,  // reader authentication required
    0x80,  // unknown command, or the advanced frame required
    0x81,  // length error in the protocol
    0x82,  // command not available
};
constexpr int kStatusBusy = 0x0F;
constexpr int kStatusMoreData = 0x94;
// A module that installs its image by itself (the barcode engine, the WLAN module) answers this
// while it is at work.
constexpr int kStatusModuleBusy = 0xFF;

bool HasFailureWord(const std::string& upper) {
    return upper.find("FAIL") != std::string::npos || upper.find("ERROR") != std::string::npos;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

}  // namespace

FlashRecord::Answer FlashRecord::AnswerOfStatus(int status) {
    if (status < 0 || status == kStatusBusy || status == kStatusMoreData || status == kStatusModuleBusy)
        return Answer::Lost;
    if (status == 0) return Answer::Good;
    for (const uint8_t s : kNothingDoneStatuses)
        if (status == s) return Answer::Refused;
    return Answer::Failed;
}

void FlashRecord::Begin(std::vector<ControllerOutcome> entries, std::vector<std::string> to) {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    before_.reset();
    entries_.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        State e;
        e.initial = entries[i].outcome;
        e.out = std::move(entries[i]);
        if (i < to.size()) e.to = std::move(to[i]);
        entries_.push_back(std::move(e));
    }
    current_.reset();
    terminal_ = Terminal{};
    touched_ = false;
    restarting_ = false;
}

void FlashRecord::Enter(size_t index, const FlashRules* rules, int parts) {
    const std::lock_guard<std::mutex> lock(mutex_);
    current_.reset();
    terminal_.line.clear();
    terminal_.endSent = false;
    if (index >= entries_.size()) return;
    current_ = index;
    State& e = entries_[index];
    e.rules = rules;
    e.parts = std::max(parts, 1);
}

void FlashRecord::Leave() {
    const std::lock_guard<std::mutex> lock(mutex_);
    current_.reset();
}

FlashRecord::State* FlashRecord::CurrentState() {
    return current_ && *current_ < entries_.size() ? &entries_[*current_] : nullptr;
}

const FlashStep* FlashRecord::Find(const State& e, FlashRoad road, uint8_t target, uint8_t code,
                                   const char* line) const {
    if (e.rules == nullptr) return nullptr;
    // A frame to another controller (an accessory's frame to the reader's side of its update)
    // changes nothing of this one's flash.
    if (road == FlashRoad::Frame && target != e.rules->target) return nullptr;
    for (const FlashStep& step : e.rules->steps) {
        if (step.road != road || step.code != code) continue;
        if (road == FlashRoad::Terminal && code == kTerminalLine &&
            (line == nullptr || step.text == nullptr || std::strcmp(step.text, line) != 0))
            continue;
        return &step;
    }
    return nullptr;
}

void FlashRecord::Apply(State& e, const FlashStep& step, bool last, RequestEvent happened) {
    const uint8_t effect = last ? step.lastEffect : step.effect;
    switch (happened) {
        case RequestEvent::Sent:
            // Once it went out it may have taken effect, whatever becomes of its answer.
            if (effect & kFlashErases) {
                e.phase = Phase::Erased;
            } else if (effect & kFlashHandsOver) {
                e.phase = Phase::Written;
            } else if ((effect & kFlashWrites) && e.phase != Phase::Erased) {
                e.phase = Phase::Writing;
            }
            if (effect & (kFlashErases | kFlashWrites | kFlashHandsOver)) {
                e.restart = Restart::None;
                e.notBack = false;
                e.judged = false;
                e.versionAtReconnect.clear();
                touched_ = true;
            }
            return;
        case RequestEvent::Good:
            if ((effect & kFlashEndsImage) && (e.phase == Phase::Erased || e.phase == Phase::Writing))
                e.phase = Phase::Written;
            // Only an image that went in is confirmed: the reset of a loader that wrote nothing
            // (the way back after a stop) restarts the reader and confirms nothing.
            if ((effect & kFlashConfirms) && e.phase != Phase::Clean) {
                ++e.confirmations;
                e.phase = Phase::Confirmed;
                e.owed = 0;
            }
            if ((effect & kFlashRestarts) && e.phase == Phase::Confirmed) {
                e.restart = Restart::Done;
                e.restartCode = step.failCode;
                e.restartConfirmed = (effect & kFlashConfirms) != 0;
            }
            return;
        case RequestEvent::Refused:
        case RequestEvent::Lost:
            if (!(effect & (kFlashConfirms | kFlashRestarts))) return;
            if (step.failCode != 0 && e.phase != Phase::Confirmed) e.owed = step.failCode;
            if (!(effect & kFlashRestarts) || (effect & kFlashConfirms) || e.phase != Phase::Confirmed)
                return;
            if (happened == RequestEvent::Lost) {
                // The restart may have been taken or not: the image stays confirmed, and the
                // version the reader tells afterwards says which.
                e.restart = Restart::Lost;
                e.restartCode = step.failCode;
                return;
            }
            // A restart the reader refused: the controller may still run its old firmware, and
            // only the version it tells after the run says otherwise.
            e.phase = Phase::Written;
            if (step.failCode != 0) e.owed = step.failCode;
            return;
    }
}

const FlashStep* FlashRecord::Event(FlashRoad road, uint8_t target, uint8_t code, bool last,
                                    RequestEvent happened, const char* line) {
    State* e = CurrentState();
    if (e == nullptr) return nullptr;
    const FlashStep* step = Find(*e, road, target, code, line);
    if (step != nullptr) Apply(*e, *step, last, happened);
    return step;
}

void FlashRecord::Sent(FlashRoad road, uint8_t target, uint8_t code, bool last) {
    const std::lock_guard<std::mutex> lock(mutex_);
    before_.reset();
    if (const State* e = CurrentState()) before_ = Before{*current_, e->phase, e->restart, touched_};
    Event(road, target, code, last, RequestEvent::Sent);
}

void FlashRecord::Withdraw() {
    const std::lock_guard<std::mutex> lock(mutex_);
    TakeBack();
}

void FlashRecord::TakeBack() {
    if (!before_ || before_->index >= entries_.size()) return;
    State& e = entries_[before_->index];
    e.phase = before_->phase;
    e.restart = before_->restart;
    touched_ = before_->touched;
    before_.reset();
}

void FlashRecord::Answered(FlashRoad road, uint8_t target, uint8_t code, bool last, Answer answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const RequestEvent happened = answer == Answer::Good ? RequestEvent::Good
                                  : answer == Answer::Refused || answer == Answer::Failed
                                      ? RequestEvent::Refused
                                      : RequestEvent::Lost;
    // A request the reader refused before taking it up was not carried out: what it was taken to
    // do is taken back. One that failed after it began keeps what it may have erased or written.
    if (answer == Answer::Refused) TakeBack();
    before_.reset();
    const FlashStep* step = Event(road, target, code, last, happened);
    // A restart taken (or whose answer did not come): the reader may be on its way down. A step
    // found has an entry under way with its rules.
    if (happened != RequestEvent::Refused && step != nullptr &&
        ((last ? step->lastEffect : step->effect) & kFlashRestarts) &&
        !CurrentState()->rules->restartKeepsReader)
        restarting_ = true;
}

void FlashRecord::TerminalSent(std::span<const uint8_t> bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    terminal_.onTerminal = true;
    if (bytes.empty()) return;
    if (bytes.size() == kXmodemFrameSize && bytes[0] == kXmodemSoh) {
        terminal_.line.clear();
        terminal_.erasing.reset();
        Event(FlashRoad::Terminal, 0, kTerminalBlock, false, RequestEvent::Sent);
        return;
    }
    if (bytes.size() == 1 && bytes[0] == kXmodemEot) {
        terminal_.line.clear();
        terminal_.endSent = true;
        terminal_.endAnswered = false;
        terminal_.flashRefused = false;
        terminal_.confirmed.reset();
        terminal_.answer.clear();
        Event(FlashRoad::Terminal, 0, kTerminalEnd, false, RequestEvent::Sent);
        return;
    }
    bool ended = false;
    for (const uint8_t b : bytes) {
        if (b == kCr) {
            const std::string line = std::exchange(terminal_.line, std::string());
            ended = true;
            // A command typed after the end starts something else: the answer to the end is over.
            if (!line.empty()) terminal_.endSent = false;
            TypedLine(line);
        } else if (b == kBackspace) {
            if (!terminal_.line.empty()) terminal_.line.pop_back();
        } else if (b != kLf && b != kXmodemCan && b >= 0x20 && b < 0x7F) {
            terminal_.line.push_back(static_cast<char>(b));
        }
    }
    // A whole command in one packet of its own (the USB raw channel takes it as it is) runs
    // without its carriage return; characters typed one at a time wait for theirs.
    if (!ended && bytes.size() > 1 && terminal_.line.size() == bytes.size()) {
        const std::string line = std::exchange(terminal_.line, std::string());
        terminal_.endSent = false;
        TypedLine(line);
    }
}

void FlashRecord::TypedLine(const std::string& line) {
    State* e = CurrentState();
    if (e == nullptr) return;
    const Terminal::BeforeErase before{e->phase, e->restart, touched_};
    const FlashStep* step = Find(*e, FlashRoad::Terminal, 0, kTerminalLine, line.c_str());
    Event(FlashRoad::Terminal, 0, kTerminalLine, false, RequestEvent::Sent, line.c_str());
    terminal_.erasing.reset();
    if (step != nullptr && (step->effect & kFlashErases)) {
        terminal_.erasing = before;
        terminal_.answer.clear();
    }
}

void FlashRecord::Terminal::Keep(std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size() && answer.size() < kTerminalAnswerRoom; ++at)
        if (bytes[at] != 0) answer.push_back(static_cast<char>(bytes[at]));
}

void FlashRecord::TerminalReceived(std::span<const uint8_t> bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (bytes.empty()) return;
    terminal_.onTerminal = true;
    if (terminal_.erasing && !terminal_.endSent) {
        // The terminal's words on the erase: an error text refuses it, and the flash is as it was.
        terminal_.Keep(bytes);
        if (HasFailureWord(Upper(terminal_.answer))) {
            if (State* e = CurrentState()) {
                e->phase = terminal_.erasing->phase;
                e->restart = terminal_.erasing->restart;
                touched_ = terminal_.erasing->touched;
            }
            terminal_.erasing.reset();
        }
        return;
    }
    if (!terminal_.endSent) return;
    size_t at = 0;
    if (!terminal_.endAnswered) {
        terminal_.endAnswered = true;
        Event(FlashRoad::Terminal, 0, kTerminalEnd, false,
              bytes[0] == kXmodemAck ? RequestEvent::Good : RequestEvent::Refused);
        at = 1;
    }
    if (terminal_.flashRefused) return;
    terminal_.Keep(bytes.subspan(at));
    State* e = CurrentState();
    if (e == nullptr) return;
    const FlashStep* step = Find(*e, FlashRoad::Terminal, 0, kTerminalFlashAnswer, nullptr);
    if (step == nullptr || step->text == nullptr) return;
    // The whole answer so far is judged on every read, so its verdict is the same however the
    // reads cut it: a failure word anywhere in it (before "done" or after it) is a failure.
    const std::string answer = Upper(terminal_.answer);
    if (HasFailureWord(answer)) {
        terminal_.flashRefused = true;
        if (const auto before = std::exchange(terminal_.confirmed, std::nullopt)) {
            e->phase = before->phase;
            e->confirmations = before->confirmations;
            e->owed = before->owed;
        }
        Apply(*e, *step, false, RequestEvent::Refused);
    } else if (!terminal_.confirmed && answer.find(Upper(step->text)) != std::string::npos) {
        terminal_.confirmed = Terminal::Unconfirmed{e->phase, e->confirmations, e->owed};
        Apply(*e, *step, false, RequestEvent::Good);
    }
}

void FlashRecord::ReaderAnswered() {
    const std::lock_guard<std::mutex> lock(mutex_);
    terminal_.onTerminal = false;
    restarting_ = false;
}

bool FlashRecord::ReaderMayRestart() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return restarting_;
}

void FlashRecord::ReaderNotBack() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A wait between two steps (after a loader start) is no wait after the image's restart.
    if (State* e = CurrentState(); e != nullptr && e->restart != Restart::None) e->notBack = true;
}

bool FlashRecord::ReaderMayBeInTerminal() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return terminal_.onTerminal;
}

Outcome FlashRecord::Running(const State& e) const {
    switch (e.phase) {
        case Phase::Clean:
            return e.initial;
        case Phase::Erased:
            return Outcome::Erased;
        case Phase::Writing:
        case Phase::Written:
            return Outcome::Incomplete;
        case Phase::Confirmed:
            return e.confirmations >= e.parts ? Outcome::Updated : Outcome::Incomplete;
    }
    return Outcome::Incomplete;
}

std::optional<HeldStep> FlashRecord::HeldStepOf(const State& e) const {
    switch (e.phase) {
        case Phase::Clean:
            return std::nullopt;
        case Phase::Erased:
        case Phase::Writing:
            return HeldStep::Writing;
        case Phase::Written:
            return HeldStep::Finishing;
        case Phase::Confirmed:
            break;
    }
    // A part confirmed and the next still to go in (a partition, the next accessory of the type):
    // the image is not whole until all of them are.
    if (e.confirmations < e.parts) return HeldStep::Writing;
    if (e.rules == nullptr) return std::nullopt;
    const bool restarts = std::any_of(e.rules->steps.begin(), e.rules->steps.end(), [](const FlashStep& s) {
        return ((s.effect | s.lastEffect) & kFlashRestarts) != 0;
    });
    // The reset that makes the image the one the controller runs, and the reader's return after it.
    if (restarts && e.restart == Restart::None) return HeldStep::Restarting;
    if (restarting_ && !e.rules->restartKeepsReader) return HeldStep::Restarting;
    if (e.rules->holdsToEnd) return HeldStep::Ending;
    return std::nullopt;
}

std::optional<HeldEntry> FlashRecord::Holding() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || *current_ >= entries_.size()) return std::nullopt;
    const State& e = entries_[*current_];
    const std::optional<HeldStep> step = HeldStepOf(e);
    if (!step) return std::nullopt;
    return HeldEntry{*current_, e.out.kind, *step};
}

ControllerOutcome FlashRecord::View(const State& e) const {
    ControllerOutcome c = e.out;
    if (!e.judged) c.outcome = Running(e);
    c.advice.clear();
    if (c.outcome == Outcome::Incomplete) c.advice = kIncompleteAdvice;
    if (c.outcome == Outcome::Erased)
        c.advice = e.rules != nullptr && e.rules->erasedAdvice != nullptr ? e.rules->erasedAdvice
                                                                          : kIncompleteAdvice;
    if (c.outcome == Outcome::NotRunning)
        c.advice = e.unread && e.restart != Restart::Lost && !e.notBack ? kNotReadBackAdvice
                                                                        : NotRunningAdvice(c.now);
    if (IsWhole(c.outcome) && c.outcome != Outcome::Updated && !e.notWritten.empty()) c.advice = e.notWritten;
    return c;
}

bool FlashRecord::CurrentUpdated() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || *current_ >= entries_.size()) return false;
    // A restart whose answer did not come: only the version the reader tells afterwards says
    // whether the controller runs its new image.
    const State& e = entries_[*current_];
    return Running(e) == Outcome::Updated && e.restart != Restart::Lost && !e.notBack;
}

std::optional<size_t> FlashRecord::Current() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

bool FlashRecord::CurrentTouched() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return current_ && *current_ < entries_.size() && entries_[*current_].phase != Phase::Clean;
}

bool FlashRecord::AnyTouched() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return touched_;
}

std::vector<ControllerOutcome> FlashRecord::Outcomes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ControllerOutcome> out;
    out.reserve(entries_.size());
    for (const State& e : entries_) out.push_back(View(e));
    return out;
}

std::optional<ControllerOutcome> FlashRecord::Entry(size_t index) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (index >= entries_.size()) return std::nullopt;
    return View(entries_[index]);
}

void FlashRecord::Judge(const std::vector<std::string>* now) {
    const std::lock_guard<std::mutex> lock(mutex_);
    current_.reset();
    for (size_t i = 0; i < entries_.size(); ++i) {
        State& e = entries_[i];
        const std::string told = now != nullptr && i < now->size() ? (*now)[i] : std::string();
        // What the reader said after the controller's restart still shows a restart not taken.
        std::string versionNow = told.empty() ? e.versionAtReconnect : told;
        Outcome outcome = JudgedOutcome(e, versionNow, e.owed);
        e.unread = false;
        if (outcome == Outcome::Updated && e.phase != Phase::Clean) {
            // The answers confirmed the image; the reader's word after the run's last step decides
            // whether it runs it. A controller the reader tells needs the file's version told then;
            // one it does not tell, the reader back and answering.
            const bool tells = !e.out.from.empty();
            if (now == nullptr || (tells && told.empty())) {
                e.unread = true;
                versionNow.clear();
                outcome = Outcome::NotRunning;
                e.owed = e.restart == Restart::Lost || e.notBack
                             ? (e.restartCode != 0 ? e.restartCode : UPD_ERR_RESET)
                             : UPD_ERR_RECONNECT;
            } else if (tells && !RunsVersion(told, e.to)) {
                // Confirmed and not restarted into it (the run had no restart for it): the reader
                // still runs the version it tells.
                versionNow = told;
                outcome = Outcome::NotRunning;
                e.owed = UPD_ERR_RESET;
            }
        }
        e.out.now = PlainVersion(versionNow);
        e.out.outcome = outcome;
        e.judged = true;
    }
}

void FlashRecord::NotWritten(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (State* e = CurrentState()) e->notWritten = why;
}

Outcome FlashRecord::JudgedOutcome(const State& e, const std::string& versionNow, int& owed) const {
    const bool runs = !versionNow.empty() && RunsVersion(versionNow, e.to);
    const Outcome outcome = Running(e);
    switch (e.phase) {
        case Phase::Clean:
        case Phase::Erased:
        case Phase::Writing:
            break;
        case Phase::Written:
            // Whole, but not confirmed: the version the reader runs now is the only word on it.
            return runs ? Outcome::Updated : Outcome::Incomplete;
        case Phase::Confirmed:
            // The reader confirmed the image in its flash, and after the restart that was to run
            // it (taken, or whose answer did not come) tells another version: it did not restart
            // into it. Where the restart's answer was itself the confirmation, the version
            // contradicts it: the image may not be whole. One that was not restarted yet runs the
            // image from its next restart.
            if (outcome == Outcome::Updated && e.restart != Restart::None && !versionNow.empty() && !runs) {
                owed = e.restartCode != 0 ? e.restartCode : UPD_ERR_RESET;
                return e.restart == Restart::Done && e.restartConfirmed ? Outcome::Incomplete
                                                                        : Outcome::NotRunning;
            }
            // A controller whose version the reader tells is updated only by the reader's word
            // after its restart: where the restart's answer did not come (lost, damaged, far too
            // late), or the reader was not found again after it, and nothing was read since, the
            // image is in its flash and nobody knows what the reader runs.
            if (outcome == Outcome::Updated && versionNow.empty() && !e.out.from.empty() &&
                (e.restart == Restart::Lost || e.notBack)) {
                owed = e.restartCode != 0 ? e.restartCode : UPD_ERR_RESET;
                return Outcome::NotRunning;
            }
            break;
    }
    return outcome;
}

bool FlashRecord::WholeAsLastRead(size_t index) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (index >= entries_.size()) return false;
    const State& e = entries_[index];
    int owed = e.owed;
    return IsWhole(JudgedOutcome(e, e.versionAtReconnect, owed));
}

bool FlashRecord::AwaitsItsVersion(size_t index) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (index >= entries_.size()) return false;
    const State& e = entries_[index];
    return e.phase == Phase::Written || e.restart == Restart::Lost;
}

bool FlashRecord::Restarted(size_t index) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return index < entries_.size() && entries_[index].restart != Restart::None;
}

void FlashRecord::VersionsAtReconnect(const std::vector<std::string>& now) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < entries_.size() && i < now.size(); ++i) {
        State& e = entries_[i];
        if (e.phase != Phase::Clean && !now[i].empty()) e.versionAtReconnect = now[i];
    }
}

std::optional<FlashRecord::RestartAgain> FlashRecord::RestartNotTaken(
    const std::vector<std::string>& now) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < entries_.size() && i < now.size(); ++i) {
        const State& e = entries_[i];
        if (e.phase != Phase::Confirmed || e.confirmations < e.parts || e.restart != Restart::Lost ||
            e.rules == nullptr || e.rules->restartWait == ReaderWait::Count)
            continue;
        const std::string plainNow = PlainVersion(now[i]);
        if (plainNow.empty() || plainNow != e.out.from || RunsVersion(now[i], e.to)) continue;
        for (const FlashStep& step : e.rules->steps) {
            if (step.road == FlashRoad::Command && ((step.effect | step.lastEffect) & kFlashRestarts))
                return RestartAgain{i, step.code, e.rules->restartWait};
        }
    }
    return std::nullopt;
}

int FlashRecord::OwedCode() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const State& e : entries_) {
        const Outcome o = e.judged ? e.out.outcome : Running(e);
        if (!IsWhole(o)) return e.owed != 0 ? e.owed : UPD_ERR_WAIT_FLASH;
    }
    return 0;
}
