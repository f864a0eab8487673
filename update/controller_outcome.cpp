/*
 * Gives a run's per-controller results their starting values and their wording. OutcomesOfPlan
 * builds one entry for each planned update, and the text functions only read such entries:
 * OutcomeLine words one controller, OutcomeSummary judges the whole list. Versions pass through
 * PlainVersion when an entry is made, so an empty string is the single mark of a version that is
 * not known, and Told turns it into words. Nothing here keeps state between calls.
 */
#include "update/controller_outcome.h"

#include <algorithm>
#include <cctype>

#include "update/update_errors.h"
#include "update/update_plan.h"

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Untouched:
            return "untouched";
        case Outcome::UpToDate:
            return "up-to-date";
        case Outcome::Updated:
            return "updated";
        case Outcome::Incomplete:
            return "incomplete";
        case Outcome::Erased:
            return "erased";
        case Outcome::NotRunning:
            return "not-running";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn about a new enumerator without a name.
    return "untouched";
}

// NotRunning does not count although its image is complete in flash, so OutcomeSummary has to
// admit it separately.
bool IsWhole(Outcome outcome) {
    return outcome == Outcome::Untouched || outcome == Outcome::UpToDate || outcome == Outcome::Updated;
}

bool AllWhole(const std::vector<ControllerOutcome>& outcomes) {
    return std::all_of(outcomes.begin(), outcomes.end(),
                       [](const ControllerOutcome& c) { return IsWhole(c.outcome); });
}

std::string PlainVersion(const std::string& text) {
    // Numbers separated by single dots, nothing else; each number at most 9 digits after its
    // leading zeros, so it fits what a reader can tell.
    std::string plain;
    size_t i = 0;
    const size_t n = text.size();
    if (n == 0) return "";
    // Each pass takes one number and the dot after it. Success is possible only right after a
    // number, so "1.", ".1" and "1..2" all give "".
    for (;;) {
        size_t start = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == start) return "";
        while (start + 1 < i && text[start] == '0') ++start;
        // Counted after the zeros are skipped: "0000000012" passes as "12", while ten significant
        // digits are refused. The skip leaves the last digit, so "00" becomes "0".
        if (i - start > 9) return "";
        plain.append(text, start, i - start);
        if (i == n) return plain;
        if (text[i] != '.') return "";
        plain += '.';
        ++i;
    }
}

std::vector<ControllerOutcome> OutcomesOfPlan(const UpdatePlan& plan) {
    std::vector<ControllerOutcome> outcomes;
    outcomes.reserve(plan.updates.size());
    for (const PlannedUpdate& update : plan.updates) {
        ControllerOutcome entry;
        entry.type = update.type;
        entry.kind = update.kind;
        entry.from = PlainVersion(update.from);
        entry.to = PlainVersion(update.to);
        entry.byHistory = update.byHistory;
        // The || binds tighter than the ?:, so either reason gives UpToDate. The now and advice
        // fields stay empty here.
        entry.outcome = RunsVersion(update) || update.byHistory ? Outcome::UpToDate : Outcome::Untouched;
        outcomes.push_back(std::move(entry));
    }
    return outcomes;
}

namespace {

std::string Told(const std::string& version) {
    return version.empty() ? "(not told)" : version;
}

}  // namespace

std::string OutcomeText(const ControllerOutcome& c) {
    std::string text = OutcomeName(c.outcome);
    // The flag alone is not enough: an entry that carries it but ends as Updated reads plain
    // "updated".
    if (c.byHistory && c.outcome == Outcome::UpToDate) text += " by this host's history";
    return text;
}

std::string OutcomeLine(const ControllerOutcome& c) {
    std::string line = "Controller " + c.kind + ": from " + Told(c.from) + " to " + Told(c.to) + ", now " +
                       Told(c.now) + ": " + OutcomeText(c);
    // Advice takes precedence over the restart note, and an unknown current version gets no note
    // because nothing shows that the old firmware still runs.
    if (!c.advice.empty()) {
        line += " - " + c.advice;
    } else if (c.outcome == Outcome::Updated && !c.now.empty() && !RunsVersion(c.now, c.to)) {
        // Written and confirmed, and not restarted by the run: it runs the old firmware until then.
        line += " - the Reader runs it from its next restart";
    }
    return line;
}

std::string NotRunningAdvice(const std::string& running) {
    // Nothing read after its restart (its answer lost, or the reader not found again): what it
    // runs is not known, and its word after a restart is what decides.
    if (running.empty())
        return "the new image is in its flash but the Reader did not tell its version after its restart: "
               "restart the Reader and check its version";
    return "the new image is in its flash but the Reader still runs " + Told(running) +
           ": restart the Reader";
}

// The tests run from best to worst, and each message relies on the earlier ones having failed.
std::string OutcomeSummary(const std::vector<ControllerOutcome>& outcomes, int code) {
    // all_of is true for an empty list, so without this return no controllers would read as full
    // success.
    if (outcomes.empty()) return "";
    const bool allNew = std::all_of(outcomes.begin(), outcomes.end(), [](const ControllerOutcome& c) {
        return c.outcome == Outcome::Updated || c.outcome == Outcome::UpToDate;
    });
    if (allNew && (code == UPD_ERR_RECONNECT || code == UPD_ERR_ENUMERATION))
        return "Result: every controller holds the firmware of the file; the Reader did not answer after its "
               "restart (" +
               std::to_string(code) + "): check that it is on.";
    if (allNew) return "Result: every controller holds the firmware of the file.";
    if (AllWhole(outcomes))
        return "Result: not every controller holds the firmware of the file, and none is left half-written.";
    // Some entry is not whole by now, so if this holds, at least one is NotRunning.
    const bool onlyNotRunning = std::all_of(outcomes.begin(), outcomes.end(), [](const ControllerOutcome& c) {
        return IsWhole(c.outcome) || c.outcome == Outcome::NotRunning;
    });
    // Other outcomes pass untested. A single NotRunning entry with a version in now, such as
    // "1.8.3", makes this false and selects the restart message.
    const bool unread = std::all_of(outcomes.begin(), outcomes.end(), [](const ControllerOutcome& c) {
        return c.outcome != Outcome::NotRunning || c.now.empty();
    });
    if (onlyNotRunning && unread)
        return "Result: every controller holds a whole image, and the Reader did not tell after the "
               "update that it runs every new one: check it once it answers again.";
    if (onlyNotRunning)
        return "Result: every controller holds a whole image, and the Reader does not run every new one yet: "
               "restart the Reader.";
    // At least one entry is Incomplete or Erased here, so the list cannot end up empty; two could
    // read "ACC incomplete, BL erased".
    std::string left;
    for (const ControllerOutcome& c : outcomes) {
        if (IsWhole(c.outcome) || c.outcome == Outcome::NotRunning) continue;
        if (!left.empty()) left += ", ";
        left += c.kind + " " + OutcomeName(c.outcome);
    }
    return "Result: left neither old nor new: " + left + " (see above what to do).";
}
