#pragma once
// What a run did to each controller of the firmware file, kept while the run goes: one entry per
// update of the file, in update order. Every view (the update log's last lines, the wizard's
// last page, zv-update's text and JSON) renders these entries; none works a verdict out of its
// own.
//
//   untouched   no frame that changes the controller's flash went out
//   up-to-date  it already ran the file's version and was left alone
//   updated     the reader confirmed the image, and after the run's last step told the file's
//               version of it (a controller whose version it tells) or answered at all (one it
//               does not tell), as the reader type the run began with
//   incomplete  a frame that changes its flash went out and no confirmation came
//   erased      its flash was deleted and not written whole since
//   not-running the reader confirmed the new image in its flash, and did not say after the run's
//               last step that it runs it: it tells another version (it still runs the old image),
//               or told none (no read-back: no answer, the line or the reader gone, another reader
//               type; a restart whose answer was lost): it needs a restart, or a check of what it
//               runs once it answers again
#include <cstdint>
#include <string>
#include <vector>

#include "files/firmware_data.h"

struct UpdatePlan;

enum class Outcome : uint8_t { Untouched, UpToDate, Updated, Incomplete, Erased, NotRunning };

// "untouched", "up-to-date", "updated", "incomplete", "erased", "not-running".
const char* OutcomeName(Outcome outcome);
// Whether a controller so left is whole and runs what it holds: untouched, up-to-date or updated.
bool IsWhole(Outcome outcome);

struct ControllerOutcome {
    ControllerType type = 0;
    std::string kind;  // "ACC", "BL", ... (ControllerDisplayName)
    std::string from;  // running version before the run (PlainVersion); "": not told
    std::string to;    // the file's version (PlainVersion)
    std::string now;   // version read back after the run (PlainVersion); "": not told
    Outcome outcome = Outcome::Untouched;
    std::string advice;  // incomplete, erased or not-running: what to do; else ""
    // Up-to-date by this host's history of installs, not by a version the reader tells.
    bool byHistory = false;
};

// Whether every controller is whole.
bool AllWhole(const std::vector<ControllerOutcome>& outcomes);

// A version in one form, the numbers as the reader tells them without leading zeros:
// "01.09.00" -> "1.9.0", "2.1" -> "2.1". "" for an empty text or one that is no version.
std::string PlainVersion(const std::string& text);

// Before any frame went out (a check, a reader that runs every version, a refused file): each
// update of the plan untouched, or up-to-date where the reader runs the file's version or the
// history judged it so.
std::vector<ControllerOutcome> OutcomesOfPlan(const UpdatePlan& plan);

// "up-to-date by this host's history" for such a controller, else OutcomeName.
std::string OutcomeText(const ControllerOutcome& c);

// One line of the update log for a controller: "Controller ACC: from 1.8.3 to 2.1.0, now 2.1.0:
// updated"; a version not told reads "(not told)"; an incomplete or erased one is followed by
// what to do, an updated one whose old version still runs by when the new one runs.
std::string OutcomeLine(const ControllerOutcome& c);
// The last word on a run's controllers: every one holds the file's firmware; none is left
// half-written; or which are (their lines say what to do). "" without controllers. `code`: the
// run's result, where it failed after every image was whole (the reader did not come back after
// its restart), said with what to do.
std::string OutcomeSummary(const std::vector<ControllerOutcome>& outcomes, int code = 0);
// What to do about a controller whose new image is in its flash while the reader runs `running`.
std::string NotRunningAdvice(const std::string& running);
// What to do about a controller whose new image is in its flash where the reader said nothing
// after the run's last step (its information not read back).
inline constexpr const char* kNotReadBackAdvice =
    "the new image is in its flash, and the Reader did not tell after the update that it runs it: once "
    "the Reader answers again, check its versions (zv-update --check, or Detect in the wizard)";
