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
//
// No call waits for the output. What is told goes to a queue that one writer thread empties
// (the terminal's bars are drawn by it too), so a pipe nobody reads or a terminal held with
// Ctrl-S holds neither a reader's update nor the thread of the interrupts. The queue holds at
// most `queuedProgressLines` lines of progress (steps' texts, packets, waits, starts): past
// that the oldest of them gives way, a newer packet count in place of an older one of the same
// upload first, and a line "N progress lines not shown" stands where they were. Results,
// notes, messages, warnings and the end are never given up while the run goes on. Drain waits
// for the output; Finish, the end, gives up the progress an output that does not keep up has
// not taken in a second, and waits for the rest at most its bound (or until GiveUp): an output
// nobody reads holds neither the readers nor the end of the run past that.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli/results.h"

namespace zv::cli {

// How long the end of a run waits for its output (Finish): for the results, notes and the
// summary still queued then. Real time, whatever the time scale: the output's reader is to
// take them.
constexpr std::chrono::seconds kOutputEndBound{10};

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
        // The most lines of progress waiting for the output before the oldest give way.
        size_t queuedProgressLines = 1024;
    };
    // `readers`: the addresses of the run, by job index.
    static std::unique_ptr<Output> Make(const Options& options, std::vector<std::string> readers);
    // A form ends its writer (Finish) in its own destructor: the writer calls into it.
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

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
    // A warning of zv-update's own ("zv-update: " and `text`) on the error output, in its turn
    // with the rest.
    void Warning(const std::string& text);

    // Returns once everything told so far is written (or its write failed): the caller waits
    // for the output, without a bound.
    void Drain();
    // The end: what is queued is written and the writer ends; the progress still queued after a
    // second (an output that does not keep up) is given up, counted where it stood. Waited for
    // at most `bound`, or until GiveUp: true once
    // everything was written (or its write failed, WriteError); false where the bound passed or
    // GiveUp came first: the write under way is cut short, what was not written is lost
    // (LostText says so, WriteError is set) and nothing is written afterwards. Otherwise what is
    // told afterwards is written by the caller itself. A second call returns the first's answer.
    bool Finish(std::chrono::milliseconds bound = kOutputEndBound);
    // From another thread (the one that takes the interrupts): the end's wait for the output ends
    // now; `why` names what ended it ("SIGTERM").
    void GiveUp(const std::string& why);

    // The error of the first write or flush of the output that failed (ENOSPC, EPIPE, ...; for
    // an end that gave the output up, ETIMEDOUT or ECANCELED), or 0: a run whose output was lost
    // does not end as though it had been read.
    int WriteError() const { return writeError_.load(); }
    // Why the end gave the output up, for "zv-update: write error: ..."; "" where it did not.
    std::string LostText();

  protected:
    using Clock = std::chrono::steady_clock;

    explicit Output(const Options& options);
    // Starts the writer, once the form is made (it calls into the form).
    void StartWriter();

    enum class Keep : uint8_t { Progress, Always };
    // Under mutex_: a line (without its line end) for the output, or for the error output.
    // `merge`: the upload a packet count belongs to ("" none).
    void PutLocked(std::string line, Keep keep, const std::string& merge = {});
    void PutErrorLocked(std::string line);
    // Under mutex_: the terminal's bars are to be drawn again (a few times a second at most).
    void RedrawLocked();
    // Under mutex_, by the writer: the bytes for the output of `lines` (the terminal draws its
    // bars below them).
    virtual std::string ComposeLocked(const std::vector<std::string>& lines);
    // The line that stands for `count` progress lines given up.
    virtual std::string NotShownLine(size_t count) const;

    // The forms' state and the queue.
    std::mutex mutex_;
    std::FILE* const out_;
    std::FILE* const err_;

  private:
    struct Queued {
        std::string line;
        bool toError = false;
        bool progress = false;
        std::string merge;
        size_t notShown = 0;  // > 0: the place of that many progress lines given up
    };

    void GiveWayLocked(const std::string& merge);
    // Something was queued: the writer is woken, or without one the caller writes it.
    void Deliver();
    // Under mutex_: takes what is queued as the bytes for each output (a redraw waits for its
    // turn unless `drawNow`); false when there is nothing to write.
    bool TakeLocked(bool drawNow, std::string& errors, std::string& bytes);
    void WriteTaken(const std::string& errors, const std::string& bytes);
    void WriterLoop();
    // Under mutex_, in Finish: the bound passed or GiveUp came first; the writer is cut short.
    void AbandonLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound);
    // Flushes `out`, noting a failure of it or of a write before it.
    void Flush(std::FILE* out);

    const size_t mostProgress_;
    std::list<Queued> queue_;
    size_t progressQueued_ = 0;
    bool redraw_ = false;
    bool writing_ = false;
    bool hurry_ = false;  // Drain waits: a redraw goes out at once
    bool ending_ = false;
    bool writerEnded_ = false;            // the writer's loop has returned
    bool finished_ = false;               // Finish was called
    std::string giveUp_;                  // what ended the end's wait (GiveUp), "" nothing
    std::string lostText_;                // why the end gave the output up, "" it did not
    std::atomic<bool> abandoned_{false};  // the writer writes nothing more
    bool threadOwnsWrites_ = false;
    Clock::time_point lastDraw_{};
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::thread writer_;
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
