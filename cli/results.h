#pragma once
// What a run of zv-update found for one reader, and the exit status of the whole run.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update/controller_outcome.h"
#include "update/install_history.h"

namespace zv::cli {

enum class Status {
    Updated,      // the update ran to its end, every controller whole
    UpToDate,     // the reader already runs every version of the file: nothing was written
    Ready,        // --check: the file fits the reader and would change it
    Refused,      // the file does not fit the reader: nothing was written to it
    Failed,       // the update failed, or stopped with a controller not whole
    Unreachable,  // never answered (no connection, or no answer to the first query): nothing that
                  // changes it was sent
    Cancelled,    // an interrupt stopped it, every controller whole
    Read,         // --info: the reader information was read
};

// "updated", "up-to-date", "ready", "refused", "failed", "unreachable", "cancelled", "read".
const char* StatusName(Status status);

// --info: what the reader tells of itself.
struct ReaderFacts {
    unsigned type = 0;  // the reader type code (84)
    std::string name;   // its model name
    // The running version of each controller the reader tells ("RFC", "2.5.0"), plain form.
    std::vector<std::pair<std::string, std::string>> versions;
};

struct ReaderResult {
    using Time = std::chrono::system_clock::time_point;

    std::string reader;  // its address as given
    Status status = Status::Failed;
    int result = 0;    // the module's result code (0 success)
    std::string text;  // the result's text
    std::string file;  // the firmware file the reader took, as it was named; "": none
    // What the run left of each controller of the file, in update order: the module's record
    // where an update ran, else what the plan says before anything is sent.
    std::vector<ControllerOutcome> controllers;
    // --check of a reader that is `ready`: why the run writes each of `controllers` (the run
    // installs the whole file); empty otherwise.
    std::vector<std::string> writeReasons;
    // With a wait for the readers: the seconds waited for the reader to answer (0: at once).
    std::optional<double> waited;
    std::string log;     // the kept update log; empty: none kept
    std::string report;  // --info: the reader information report
    std::optional<ReaderFacts> info;
    Time started{};
    Time ended{};
    double seconds = 0;  // ended - started, to the millisecond
    // What the update did to each controller, for the history of installs: filled where the
    // update ran (something may have been written), else empty.
    std::vector<InstallRecord> installs;
    // The run sent nothing and is to be run again later (ReaderRun::Execute): no result yet.
    bool deferred = false;
};

// The status of a run that stopped before its end (an interrupt, or a failure after one):
// cancelled only where every controller is whole; otherwise failed, whatever stopped it.
Status StoppedStatus(const std::vector<ControllerOutcome>& controllers);

// Whether the reader belongs on the list of readers to run again: it failed, was unreachable
// or was cancelled, or a controller of it is not whole. The one rule: the rerun list, the
// JSON result's "rerun" and the end table's order all ask it.
bool NeedsRerun(const ReaderResult& result);

// The order of the end table: failures first (failed, unreachable, cancelled, a controller
// not whole), then refused, then the readers that are fine; the list's order within each.
std::vector<size_t> TableOrder(const std::vector<ReaderResult>& results);

// ISO 8601 in UTC, to the millisecond: "2026-12-16T05:56:12.345Z".
std::string IsoUtc(ReaderResult::Time time);

// Exit statuses (zv-update(1)).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;
constexpr int kExitInterrupted = 130;

// The run's exit status: 130 after an interrupt; else 1 when a reader failed, was unreachable
// or cancelled, 3 when the file did not fit one, 0 when every reader was updated, up to date,
// ready or read.
int ExitStatus(const std::vector<ReaderResult>& results, bool interrupted);

}  // namespace zv::cli
