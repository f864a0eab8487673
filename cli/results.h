#pragma once
// What a run of zv-update found for one reader, and the exit status of the whole run.
#include <string>
#include <vector>

#include "update/update_plan.h"

namespace zv::cli {

enum class Status {
    Updated,    // the update ran to its end
    UpToDate,   // the reader already runs every version of the file: nothing was written
    Ready,      // --check: the file fits the reader and would change it
    Refused,    // the file does not fit the reader: nothing was written to it
    Failed,     // the reader could not be reached, or the update failed
    Cancelled,  // an interrupt stopped it (at a point where the reader is whole)
    Read,       // --info: the reader information was read
};

// "updated", "up-to-date", "ready", "refused", "failed", "cancelled", "read".
const char* StatusName(Status status);

struct ReaderResult {
    std::string reader;  // its address as given
    Status status = Status::Failed;
    int result = 0;    // the module's result code (0 success)
    std::string text;  // the result's text
    std::vector<PlannedUpdate> controllers;
    std::string log;     // the kept update log; empty: none kept
    std::string report;  // --info: the reader information report
};

// Exit statuses (zv-update(1)).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;
constexpr int kExitInterrupted = 130;

// The run's exit status: 130 after an interrupt; else 1 when a reader failed (or was
// cancelled), 3 when the file did not fit one, 0 when every reader was updated, up to date,
// ready or read.
int ExitStatus(const std::vector<ReaderResult>& results, bool interrupted);

}  // namespace zv::cli
