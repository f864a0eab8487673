#pragma once
// What zv-update tells while it runs, in one of three forms:
//   Terminal  a progress bar per reader at work (controller, packets, the current step's
//             text) below the steps' texts, and a table of all readers at the end;
//   Plain     the steps' texts and a few packet counts as lines, for a log or a pipe, and the
//             same table at the end;
//   Json      one JSON object a line: progress events, one result per reader, a summary.
// Quiet leaves out the progress (bars, steps' texts, packets): Terminal and Plain print the
// results and the table, Json the result and summary lines; what an interrupt makes the runs
// do goes to the error output instead.
// Every call may come from any reader's thread; each is whole before the next one starts.
// With several readers the lines of Terminal and Plain begin with the reader's address.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/results.h"

namespace zv::cli {

// The version of the JSON lines' form, in the summary: 2 added the controllers' outcomes, the
// times of each result, `unreachable` and --info's facts; 3 the file each reader took and
// whether to run it again (`rerun`); 4 why --check finds each controller of a `ready` reader
// written (the controller's `why`), and the seconds a --wait-for-readers waited (`waited`).
constexpr int kJsonSchema = 4;

class Output {
  public:
    enum class Form { Terminal, Plain, Json };
    struct Options {
        Form form = Form::Plain;
        bool quiet = false;
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        // Terminal: the screen's size; 0 asks the terminal of `out` (80x24 when it tells none).
        int columns = 0;
        int rows = 0;
    };
    // `readers`: the addresses of the run, by job index.
    static std::unique_ptr<Output> Make(const Options& options, std::vector<std::string> readers);
    virtual ~Output() = default;

    // A reader's run starts.
    virtual void Begin(size_t job) = 0;
    // A text of the update (or of zv-update about the reader): whole lines end in "\n"; a
    // piece without one (a busy mark "+") continues the reader's current line.
    virtual void Text(size_t job, const std::string& text) = 0;
    // Packets of the controller `kind` sent so far (0 of total: a new upload).
    virtual void Packets(size_t job, const std::string& kind, int sent, int total) = 0;
    // A wait of the reader's update begins (`what`: "Waiting for reboot of Reader", at most
    // `boundS` seconds), or ends (`what` empty). Terminal: the bar shows it with its seconds
    // counted; Plain: a line as it begins; Json: a `wait` event as it begins and as it ends.
    virtual void Wait(size_t job, const std::string& what, int boundS) = 0;
    // A tick a few times a second (from the thread that takes the interrupts): the terminal's
    // bars count the seconds of a wait.
    virtual void Tick() {}
    // A note on a reader's stop after an interrupt (`event` "held": what is finished first;
    // "finishing": what it still finishes, on a second interrupt).
    virtual void Note(size_t job, const std::string& event, const std::string& text) = 0;
    // A note about the whole run (an interrupt).
    virtual void Message(const std::string& event, const std::string& text) = 0;
    // The reader's run ended.
    virtual void Result(size_t job, const ReaderResult& result) = 0;
    // The end: every reader's result, and the run's exit status.
    virtual void Summary(const std::vector<ReaderResult>& results, int exitStatus) = 0;

    // The error of the first write or flush of the output that failed (ENOSPC, EPIPE, ...), or
    // 0: a run whose output was lost does not end as though it had been read.
    int WriteError() const { return writeError_.load(); }

  protected:
    // Flushes `out`, noting a failure of it or of a write before it.
    void Flush(std::FILE* out);

  private:
    std::atomic<int> writeError_{0};
};

// ---- the renderings of a result, shared by the forms -----------------------------------------

// A version for the text forms: "?" where it is not told.
std::string ShownVersion(const std::string& version);
// The controllers on one line: "ACC 1.8.3 -> 1.9.0 (now 1.9.0): updated, BL ? -> 1.3.0 (now ?): erased".
std::string ControllersText(const std::vector<ControllerOutcome>& controllers);
// The result's line of the text forms: "tcp:10.0.0.7: failed (-411) Error ...
// [ACC 1.8.3 -> 1.9.0 (now 1.8.3): untouched]; file: rm84-acc-1.9.0.ulvo.fw.xml; log: PATH".
std::string ResultLine(const ReaderResult& result);
// The result's JSON object (without "event"): reader, status, result, text, file, controllers,
// rerun, log, started, ended, seconds; with --wait-for-readers also waited; with --info also
// report and info.
nlohmann::ordered_json ResultJson(const ReaderResult& result);
// The table at the end: a head line, then a row per controller of each reader (a row for a
// reader without any), failures first, with the name of the file it took; the text and the
// kept log in the last column. Each row
// is cut to `width` - 1 characters when `width` > 0 (a terminal, where a longer row would wrap).
std::vector<std::string> EndTable(const std::vector<ReaderResult>& results, int width);
// Rows as lines of columns two spaces apart, each as wide as its widest cell: the column
// `rightAligned` (numbers) to the right, the others to the left, the last one not padded.
std::vector<std::string> AlignedColumns(const std::vector<std::vector<std::string>>& rows,
                                        size_t rightAligned = SIZE_MAX);

}  // namespace zv::cli
