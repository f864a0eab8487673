#include "cli/output.h"

#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>

namespace zv::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The signal that cuts short a write of the writer that the end gave up (a pipe nobody reads, a
// terminal held with Ctrl-S): the writer's alone, every other thread keeps it blocked, and its
// default is to be ignored, so one from elsewhere changes nothing.
constexpr int kCutSignal = SIGURG;

void CutsAWrite(int) {}

// How long the end waits for the progress still queued before it gives it up.
constexpr std::chrono::milliseconds kProgressGrace{1000};

// The handler, once: without SA_RESTART, so the write it meets returns (EINTR).
void InstallCutSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = CutsAWrite;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(kCutSignal, &action, nullptr);
    });
}

// "10 s", "0.3 s".
std::string Seconds(std::chrono::milliseconds bound) {
    const auto ms = bound.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// What one reader shows.
struct JobView {
    std::string reader;
    bool running = false;
    std::string partial;  // the current line, not ended yet
    std::string step;     // the last whole line
    std::string kind;     // the controller being uploaded to
    int sent = 0;
    int total = 0;
    int shownTenth = -1;  // Plain: the last tenth of the upload told
    std::string wait;     // the wait under way, with its bound ("" none)
    Clock::time_point waitStart{};
    int waitBoundS = 0;
    int shownSecond = -1;  // Terminal: the wait's second last drawn
};

// A wait with its bound: "Waiting for reboot of Reader (up to 20 s)".
std::string WaitWithBound(std::string what, int boundS) {
    while (!what.empty() && (what.back() == '.' || what.back() == ' ')) what.pop_back();
    return what + " (up to " + std::to_string(boundS) + " s)";
}

// The lines of a text, and what is left of it without a line end, appended to `partial`.
std::vector<std::string> WholeLines(JobView& view, const std::string& text) {
    std::vector<std::string> lines;
    view.partial += text;
    size_t start = 0;
    for (size_t end; (end = view.partial.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = view.partial.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    view.partial.erase(0, start);
    return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string rest = text;
    for (size_t nl; (nl = rest.find('\n')) != std::string::npos; rest.erase(0, nl + 1))
        lines.push_back(rest.substr(0, nl));
    if (!rest.empty()) lines.push_back(rest);
    return lines;
}

// The result's text on one line.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

std::string Cut(std::string line, int width) {
    if (width > 0 && line.size() > static_cast<size_t>(width - 1))
        line.resize(static_cast<size_t>(width - 1));
    return line;
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

class TextOutput : public Output {
  public:
    TextOutput(const Options& options, std::vector<std::string> readers)
        : Output(options),
          terminal_(options.form == Form::Terminal),
          quiet_(options.quiet),
          columns_(options.columns),
          rows_(options.rows),
          several_(readers.size() > 1) {
        for (std::string& r : readers) {
            views_.emplace_back();
            views_.back().reader = std::move(r);
        }
    }
    ~TextOutput() override { Finish(); }

    void Begin(size_t job) override {
        if (quiet_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        views_[job].running = true;
        views_[job].step = "connecting";
        views_[job].wait.clear();
        if (terminal_) RedrawLocked();
    }

    void Text(size_t job, const std::string& text) override {
        if (quiet_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        for (std::string& line : WholeLines(view, text)) {
            // An empty line parts one reader's steps; among several readers' it parts nothing.
            if (line.empty() && several_) continue;
            if (!line.empty()) view.step = line;
            PutLocked(Prefix(view) + line, Keep::Progress);
        }
        // A piece without its line end shows in the reader's bar.
        if (terminal_) RedrawLocked();
    }

    void Packets(size_t job, const std::string& kind, int sent, int total) override {
        if (quiet_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        if (kind != view.kind || sent == 0) view.shownTenth = -1;
        view.kind = kind;
        view.sent = sent;
        view.total = total;
        if (terminal_) {
            // The writer draws the bars a few times a second, not once a packet.
            RedrawLocked();
            return;
        }
        const int tenth = total > 0 ? sent * 10 / total : 0;
        if (total <= 0 || tenth == view.shownTenth || (sent == 0 && tenth == 0 && view.shownTenth >= 0))
            return;
        view.shownTenth = tenth;
        if (sent == 0) return;  // a new upload: its first count comes with its first tenth
        PutLocked(
            Prefix(view) + kind + ": " + std::to_string(sent) + " of " + std::to_string(total) + " packets",
            Keep::Progress, std::to_string(job) + "/" + kind);
    }

    void Wait(size_t job, const std::string& what, int boundS) override {
        if (quiet_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        if (what.empty()) {
            view.wait.clear();
            if (terminal_) RedrawLocked();
            return;
        }
        view.wait = WaitWithBound(what, boundS);
        view.waitStart = Clock::now();
        view.waitBoundS = boundS;
        view.shownSecond = 0;
        // A terminal shows it in the reader's bar; plain output as a line as it begins.
        if (terminal_) {
            RedrawLocked();
        } else {
            PutLocked(Prefix(view) + view.wait, Keep::Progress);
        }
    }

    void Tick() override {
        if (quiet_ || !terminal_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        bool changed = false;
        for (JobView& view : views_) {
            if (!view.running || view.wait.empty()) continue;
            const int second = WaitSeconds(view);
            changed = changed || second != view.shownSecond;
            view.shownSecond = second;
        }
        if (changed) RedrawLocked();
    }

    void Note(size_t job, const std::string& /*event*/, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const JobView& view = views_[job];
        for (const std::string& line : SplitLines(text)) {
            if (quiet_) {
                PutErrorLocked(view.reader + ": " + line);
            } else {
                PutLocked(Prefix(view) + line, Keep::Always);
            }
        }
    }

    void Message(const std::string& /*event*/, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : SplitLines(text)) {
            if (quiet_) {
                PutErrorLocked("zv-update: " + line);
            } else {
                PutLocked(line, Keep::Always);
            }
        }
    }

    void Result(size_t job, const ReaderResult& result) override {
        std::vector<std::string> lines;
        if (!result.report.empty()) {
            lines.push_back("Reader information of " + result.reader + ":");
            for (const std::string& line : SplitLines(result.report)) lines.push_back(line);
        }
        lines.push_back(ResultLine(result));
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        if (!view.partial.empty() && !quiet_) PutLocked(Prefix(view) + view.partial, Keep::Always);
        view.partial.clear();
        view.running = false;
        view.wait.clear();
        for (std::string& line : lines) PutLocked(std::move(line), Keep::Always);
        if (terminal_) RedrawLocked();
    }

    void Summary(const std::vector<ReaderResult>& results, int exitStatus) override {
        std::map<std::string, int> counts;
        for (const ReaderResult& r : results) ++counts[StatusName(r.status)];
        std::string tally;
        for (const auto& [status, count] : counts)
            tally += (tally.empty() ? "" : ", ") + std::to_string(count) + " " + status;
        std::vector<std::string> lines{""};
        for (std::string& row : EndTable(results, terminal_ ? Columns() : 0)) lines.push_back(std::move(row));
        lines.push_back(std::to_string(results.size()) + " reader" + (results.size() == 1 ? "" : "s") + ": " +
                        tally + "; exit status " + std::to_string(exitStatus));
        std::lock_guard<std::mutex> lock(mutex_);
        for (JobView& view : views_) view.running = false;
        for (std::string& line : lines) PutLocked(std::move(line), Keep::Always);
        if (terminal_) RedrawLocked();
    }

  protected:
    // Plain: the lines. Terminal: the lines above the bars, then the bars of the readers at
    // work. The block is redrawn where it stands: the cursor goes back over the block's own
    // lines only (from the line's start: the terminal may have echoed "^C" after the block),
    // each line is written over the old one and cleared to its end, and whatever is left of
    // the old block below is cleared. Nothing is ever cleared from the screen's first cell,
    // which a terminal may take for "clear the screen" and keep the old screen in its history.
    std::string ComposeLocked(const std::vector<std::string>& lines) override {
        if (!terminal_) return Output::ComposeLocked(lines);
        std::string screen = "\r\x1b[K";  // the cursor's line
        const int width = Columns();
        std::vector<const JobView*> atWork;
        for (const JobView& view : views_) {
            if (view.running) atWork.push_back(&view);
        }
        // At most the block's lines; when more readers are at work, the last line counts them.
        const size_t most = static_cast<size_t>(MostBarLines());
        const size_t shown = atWork.size() <= most ? atWork.size() : most - 1;
        std::vector<std::string> bars;
        for (size_t i = 0; i < shown; ++i) bars.push_back(Bar(*atWork[i], width));
        if (atWork.size() > shown) {
            const size_t more = atWork.size() - shown;
            bars.push_back(
                Cut("... and " + std::to_string(more) + " more reader" + (more == 1 ? "" : "s") + " at work",
                    width));
        }
        if (lines.empty() && bars.empty()) {
            // Cleared from the bottom up, line by line.
            for (int i = 0; i < barLines_; ++i) screen += "\x1b[A\x1b[2K";
        } else {
            if (barLines_ > 0) screen += "\x1b[" + std::to_string(barLines_) + "A";
            for (const std::string& line : lines) screen += line + "\x1b[K\n";
            for (const std::string& bar : bars) screen += bar + "\x1b[K\n";
            screen += "\x1b[J";  // a line was written: the cursor is not in the first cell
        }
        barLines_ = static_cast<int>(bars.size());
        return screen;
    }

  private:
    std::string Prefix(const JobView& view) const { return several_ ? view.reader + ": " : std::string(); }

    winsize Size() const {
        winsize size{};
        if (columns_ > 0 && rows_ > 0) {
            size.ws_col = static_cast<unsigned short>(columns_);
            size.ws_row = static_cast<unsigned short>(rows_);
            return size;
        }
        if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) != 0) size = winsize{};
        if (size.ws_col < 20) size.ws_col = 80;
        if (size.ws_row < 2) size.ws_row = 24;
        return size;
    }
    int Columns() const { return Size().ws_col; }

    // The lines the bar block may take: the screen's height less a margin. Lines that scroll
    // off the screen's top go to the terminal's history; with a margin of text lines above the
    // block, what scrolls off is text and never a frame of the bars.
    int MostBarLines() const {
        const int rows = Size().ws_row;
        return std::max(rows - std::max(4, rows / 4), 1);
    }

    static int WaitSeconds(const JobView& view) {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - view.waitStart).count());
    }

    std::string Bar(const JobView& view, int width) const {
        std::string line = view.reader;
        if (!view.kind.empty() && view.total > 0) {
            constexpr int kCells = 20;
            const int filled = std::clamp(view.sent * kCells / view.total, 0, kCells);
            line += "  " + view.kind + " [" + std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(kCells - filled), '.') + "] " +
                    std::to_string(view.sent) + "/" + std::to_string(view.total);
        }
        std::string step = view.partial.empty() ? view.step : view.step + " " + view.partial;
        // A wait shows what it waits for and how long it has lasted, second by second.
        if (!view.wait.empty()) step = view.wait + ": " + std::to_string(WaitSeconds(view)) + " s";
        if (!step.empty()) line += "  " + step;
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // a control byte would move the cursor
        }
        return Cut(line, width);
    }

    const bool terminal_;
    const bool quiet_;
    const int columns_;
    const int rows_;
    const bool several_;
    std::vector<JobView> views_;
    int barLines_ = 0;  // the writer's: the lines of the block on the screen
};

class JsonOutput : public Output {
  public:
    JsonOutput(const Options& options, std::vector<std::string> readers)
        : Output(options), quiet_(options.quiet) {
        for (std::string& r : readers) {
            views_.emplace_back();
            views_.back().reader = std::move(r);
        }
    }
    ~JsonOutput() override { Finish(); }

    void Begin(size_t job) override {
        if (quiet_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        Line({{"event", "start"}, {"reader", Reader(job)}}, Keep::Progress);
    }

    void Text(size_t job, const std::string& text) override {
        if (quiet_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : WholeLines(views_[job], text)) {
            if (!line.empty())
                Line({{"event", "text"}, {"reader", views_[job].reader}, {"text", line}}, Keep::Progress);
        }
    }

    void Packets(size_t job, const std::string& kind, int sent, int total) override {
        if (quiet_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        // A line a percent (and the upload's first and last): enough to follow, few enough to
        // read for a site of readers.
        const int percent = total > 0 ? sent * 100 / total : 0;
        if (kind == view.kind && sent != 0 && sent != total && percent == view.shownTenth) return;
        view.kind = kind;
        view.shownTenth = percent;
        Line({{"event", "progress"},
              {"reader", view.reader},
              {"controller", kind},
              {"packet", sent},
              {"packets", total}},
             Keep::Progress, std::to_string(job) + "/" + kind);
    }

    void Wait(size_t job, const std::string& what, int boundS) override {
        if (quiet_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        if (what.empty()) {
            if (view.wait.empty()) return;
            const double seconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - view.waitStart).count() /
                1000.0;
            Line({{"event", "wait"},
                  {"reader", view.reader},
                  {"text", view.wait},
                  {"bound", view.waitBoundS},
                  {"ended", true},
                  {"seconds", seconds}},
                 Keep::Progress);
            view.wait.clear();
            return;
        }
        view.wait = WaitWithBound(what, boundS);
        view.waitStart = Clock::now();
        view.waitBoundS = boundS;
        Line({{"event", "wait"},
              {"reader", view.reader},
              {"text", view.wait},
              {"bound", boundS},
              {"ended", false}},
             Keep::Progress);
    }

    void Note(size_t job, const std::string& event, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quiet_) return PutErrorLocked(Reader(job) + ": " + text);
        Line({{"event", event}, {"reader", Reader(job)}, {"text", text}}, Keep::Always);
    }

    void Message(const std::string& event, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quiet_) return PutErrorLocked("zv-update: " + text);
        Line({{"event", event}, {"text", text}}, Keep::Always);
    }

    void Result(size_t job, const ReaderResult& result) override {
        nlohmann::ordered_json line = {{"event", "result"}};
        line.update(ResultJson(result));
        std::lock_guard<std::mutex> lock(mutex_);
        if (!views_[job].partial.empty() && !quiet_)
            Line({{"event", "text"}, {"reader", views_[job].reader}, {"text", views_[job].partial}},
                 Keep::Always);
        views_[job].partial.clear();
        Line(line, Keep::Always);
    }

    void Summary(const std::vector<ReaderResult>& results, int exitStatus) override {
        nlohmann::ordered_json counts = nlohmann::ordered_json::object();
        for (const ReaderResult& r : results)
            counts[StatusName(r.status)] = counts.value(StatusName(r.status), 0) + 1;
        std::lock_guard<std::mutex> lock(mutex_);
        Line({{"event", "summary"},
              {"schema", kJsonSchema},
              {"readers", results.size()},
              {"statuses", counts},
              {"exit", exitStatus}},
             Keep::Always);
    }

  protected:
    std::string NotShownLine(size_t count) const override {
        return Dump({{"event", "skipped"}, {"lines", count}, {"text", Output::NotShownLine(count)}});
    }

  private:
    std::string Reader(size_t job) const { return views_[job].reader; }
    // Texts of the reader are bytes (Windows-1252 where they hold umlauts): never a reason to
    // lose a line.
    static std::string Dump(const nlohmann::ordered_json& line) {
        return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    void Line(const nlohmann::ordered_json& line, Keep keep, const std::string& merge = {}) {
        PutLocked(Dump(line), keep, merge);
    }

    const bool quiet_;
    std::vector<JobView> views_;
};

}  // namespace

Output::Output(const Options& options)
    : out_(options.out), err_(options.err), mostProgress_(std::max<size_t>(options.queuedProgressLines, 1)) {}

void Output::StartWriter() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The signal that cuts the writer's write short is blocked here, and so in the threads made
    // from here on (the readers'); the writer takes it alone.
    InstallCutSignal();
    sigset_t cut;
    sigemptyset(&cut);
    sigaddset(&cut, kCutSignal);
    pthread_sigmask(SIG_BLOCK, &cut, nullptr);
    // Without a thread of its own (the system gives none) each call writes what it tells.
    try {
        writer_ = std::thread([this] { WriterLoop(); });
        threadOwnsWrites_ = true;
    } catch (const std::system_error&) {
        threadOwnsWrites_ = false;
    }
}

void Output::Warning(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutErrorLocked("zv-update: " + text);
}

void Output::PutLocked(std::string line, Keep keep, const std::string& merge) {
    const bool progress = keep == Keep::Progress;
    if (progress && progressQueued_ >= mostProgress_) GiveWayLocked(merge);
    queue_.push_back({std::move(line), false, progress, progress ? merge : std::string(), 0});
    progressQueued_ += progress ? 1 : 0;
    Deliver();
}

void Output::PutErrorLocked(std::string line) {
    queue_.push_back({std::move(line), true, false, {}, 0});
    Deliver();
}

void Output::RedrawLocked() {
    redraw_ = true;
    Deliver();
}

void Output::Deliver() {
    if (threadOwnsWrites_) {
        wake_.notify_one();
        return;
    }
    // An output the end gave up takes nothing more: a write now could wait for ever.
    if (!lostText_.empty()) {
        queue_.clear();
        progressQueued_ = 0;
        redraw_ = false;
        return;
    }
    // No writer (none could be made, or it has ended): the caller writes, under the lock.
    std::string errors, bytes;
    if (TakeLocked(false, errors, bytes)) WriteTaken(errors, bytes);
}

void Output::GiveWayLocked(const std::string& merge) {
    // A newer count of the same upload makes an older one that was never written needless;
    // else the oldest line of progress goes.
    auto gone = queue_.end();
    if (!merge.empty())
        gone = std::find_if(queue_.begin(), queue_.end(),
                            [&](const Queued& q) { return q.progress && q.merge == merge; });
    if (gone == queue_.end())
        gone = std::find_if(queue_.begin(), queue_.end(), [](const Queued& q) { return q.progress; });
    if (gone == queue_.end()) return;
    --progressQueued_;
    // Its place takes a count of the lines not shown there, one count for lines given up side
    // by side.
    const auto before = gone == queue_.begin() ? queue_.end() : std::prev(gone);
    const auto after = std::next(gone);
    const bool countBefore = before != queue_.end() && before->notShown > 0;
    const bool countAfter = after != queue_.end() && after->notShown > 0;
    if (countBefore) {
        before->notShown += 1 + (countAfter ? after->notShown : 0);
        if (countAfter) queue_.erase(after);
        queue_.erase(gone);
    } else if (countAfter) {
        ++after->notShown;
        queue_.erase(gone);
    } else {
        *gone = Queued{};
        gone->notShown = 1;
    }
}

std::string Output::ComposeLocked(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    return bytes;
}

std::string Output::NotShownLine(size_t count) const {
    return std::to_string(count) + " progress line" + (count == 1 ? "" : "s") + " not shown";
}

bool Output::TakeLocked(bool drawNow, std::string& errors, std::string& bytes) {
    const bool draw = redraw_ && (drawNow || Clock::now() - lastDraw_ >= std::chrono::milliseconds(100));
    if (queue_.empty() && !draw) return false;
    std::vector<std::string> lines;
    for (Queued& q : queue_) {
        if (q.notShown > 0) {
            lines.push_back(NotShownLine(q.notShown));
        } else if (q.toError) {
            errors += q.line + "\n";
        } else {
            lines.push_back(std::move(q.line));
        }
    }
    queue_.clear();
    progressQueued_ = 0;
    // Lines are written with the bars below them: a redraw that waits for its turn goes too.
    if (!lines.empty() || draw) {
        bytes = ComposeLocked(lines);
        redraw_ = false;
        lastDraw_ = Clock::now();
    }
    return true;
}

void Output::WriteTaken(const std::string& errors, const std::string& bytes) {
    if (!errors.empty()) {
        std::fwrite(errors.data(), 1, errors.size(), err_);
        std::fflush(err_);
    }
    if (!bytes.empty() && !abandoned_) {
        std::fwrite(bytes.data(), 1, bytes.size(), out_);
        // A write cut short by the end is not tried again by the flush.
        if (!abandoned_) Flush(out_);
    }
}

void Output::WriterLoop() {
    // The end cuts a write of this thread short that it gave up (Finish).
    sigset_t cut;
    sigemptyset(&cut);
    sigaddset(&cut, kCutSignal);
    pthread_sigmask(SIG_UNBLOCK, &cut, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ended = [&] {
        writerEnded_ = true;
        idle_.notify_all();
    };
    for (;;) {
        if (abandoned_) return ended();
        std::string errors, bytes;
        if (TakeLocked(ending_ || hurry_, errors, bytes)) {
            // The one place that waits for the output, with nothing held.
            writing_ = true;
            lock.unlock();
            WriteTaken(errors, bytes);
            lock.lock();
            writing_ = false;
            idle_.notify_all();
            continue;
        }
        if (ending_) return ended();
        // A redraw alone waits for its turn; anything else wakes the writer.
        if (redraw_ && !hurry_) {
            wake_.wait_until(lock, lastDraw_ + std::chrono::milliseconds(100));
        } else {
            wake_.wait(lock);
        }
    }
}

void Output::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!threadOwnsWrites_) {
        std::string errors, bytes;
        if (TakeLocked(true, errors, bytes)) WriteTaken(errors, bytes);
        return;
    }
    // A redraw that waits for its turn is drawn now.
    hurry_ = true;
    wake_.notify_one();
    idle_.wait(lock, [&] { return queue_.empty() && !redraw_ && !writing_; });
    hurry_ = false;
}

bool Output::Finish(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_) return lostText_.empty();
    finished_ = true;
    ending_ = true;
    wake_.notify_one();
    if (writer_.joinable()) {
        const auto start = Clock::now();
        const auto over = [&] { return writerEnded_ || !giveUp_.empty(); };
        // An output that keeps up takes everything in a moment. One that does not gets the
        // results and the summary only: the progress still queued then is given up, counted where
        // it stood.
        if (!idle_.wait_until(lock, start + std::min<std::chrono::milliseconds>(kProgressGrace, bound),
                              over)) {
            while (progressQueued_ > 0) GiveWayLocked({});
        }
        const bool written = idle_.wait_until(lock, start + bound, over) && writerEnded_;
        if (!written) AbandonLocked(lock, bound);
        lock.unlock();
        writer_.join();
        lock.lock();
    }
    threadOwnsWrites_ = false;
    if (!lostText_.empty()) {
        // What stdio still holds of the cut write is dropped: no later flush (the exit's) waits
        // for an output that takes nothing.
        __fpurge(out_);
        return false;
    }
    std::string errors, bytes;
    if (TakeLocked(true, errors, bytes)) WriteTaken(errors, bytes);
    return true;
}

void Output::AbandonLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound) {
    lostText_ =
        giveUp_.empty()
            ? "the output did not take all of the results and the summary within " + Seconds(bound) +
                  "; the rest of them is lost"
            : giveUp_ + " ended the wait for the output; the rest of the results and the summary is lost";
    int none = 0;
    writeError_.compare_exchange_strong(none, giveUp_.empty() ? ETIMEDOUT : ECANCELED);
    abandoned_ = true;
    queue_.clear();
    progressQueued_ = 0;
    redraw_ = false;
    wake_.notify_one();
    // The write under way is cut short; the signal again until the writer has ended, so that one
    // that came just before its write began is not lost on it.
    while (!writerEnded_) {
        if (writing_) pthread_kill(writer_.native_handle(), kCutSignal);
        idle_.wait_for(lock, std::chrono::milliseconds(20), [&] { return writerEnded_; });
    }
}

void Output::GiveUp(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (giveUp_.empty()) giveUp_ = why.empty() ? std::string("a stop") : why;
    idle_.notify_all();
}

std::string Output::LostText() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lostText_;
}

void Output::Flush(std::FILE* out) {
    // A write that failed leaves the stream's error mark (its errno is gone by now); the flush
    // tells its own.
    const bool earlier = std::ferror(out) != 0;
    int error = std::fflush(out) != 0 ? errno : 0;
    if (error == 0 && earlier) error = EIO;
    int none = 0;
    if (error != 0) writeError_.compare_exchange_strong(none, error);
}

std::string ShownVersion(const std::string& version) {
    return version.empty() ? "?" : version;
}

std::string ControllersText(const std::vector<ControllerOutcome>& controllers) {
    std::string text;
    for (const ControllerOutcome& c : controllers) {
        text += text.empty() ? "" : ", ";
        text += c.kind + " " + ShownVersion(c.from) + " -> " + ShownVersion(c.to) + " (now " +
                ShownVersion(c.now) + "): " + OutcomeText(c);
    }
    return text;
}

std::string ResultLine(const ReaderResult& result) {
    std::string line = result.reader + ": " + StatusName(result.status);
    if (result.status != Status::Updated && result.status != Status::Read &&
        result.status != Status::UpToDate)
        line += " (" + std::to_string(result.result) + ") " + OneLine(result.text);
    if (const std::string c = ControllersText(result.controllers); !c.empty()) line += " [" + c + "]";
    if (!result.file.empty()) line += "; file: " + result.file;
    if (!result.log.empty()) line += "; log: " + result.log;
    return line;
}

nlohmann::ordered_json ResultJson(const ReaderResult& result) {
    nlohmann::ordered_json controllers = nlohmann::ordered_json::array();
    const bool reasons = result.writeReasons.size() == result.controllers.size();
    for (size_t i = 0; i < result.controllers.size(); ++i) {
        const ControllerOutcome& c = result.controllers[i];
        nlohmann::ordered_json controller = {
            {"kind", c.kind},
            {"from", TextOrNull(c.from)},
            {"to", TextOrNull(c.to)},
            {"now", TextOrNull(c.now)},
            {"outcome", OutcomeName(c.outcome)},
            // "history": up to date by this host's history of installs,
            // not by a version the reader tells.
            {"judged", c.byHistory ? nlohmann::ordered_json("history") : nullptr}};
        // --check of a reader that is ready: why the run writes it.
        if (reasons) controller["why"] = result.writeReasons[i];
        controllers.push_back(std::move(controller));
    }
    nlohmann::ordered_json json = {{"reader", result.reader},           {"status", StatusName(result.status)},
                                   {"result", result.result},           {"text", result.text},
                                   {"file", TextOrNull(result.file)},   {"controllers", controllers},
                                   {"rerun", NeedsRerun(result)},       {"log", TextOrNull(result.log)},
                                   {"started", IsoUtc(result.started)}, {"ended", IsoUtc(result.ended)},
                                   {"seconds", result.seconds}};
    if (result.waited) json["waited"] = *result.waited;
    if (!result.report.empty()) json["report"] = result.report;
    if (result.info) {
        nlohmann::ordered_json versions = nlohmann::ordered_json::object();
        for (const auto& [kind, version] : result.info->versions) versions[kind] = version;
        json["info"] = {{"type", result.info->type}, {"name", result.info->name}, {"versions", versions}};
    }
    return json;
}

std::vector<std::string> EndTable(const std::vector<ReaderResult>& results, int width) {
    using Row = std::vector<std::string>;
    std::vector<Row> rows{
        {"READER", "STATUS", "RESULT", "FILE", "CONTROLLER", "FROM", "TO", "NOW", "OUTCOME", "TEXT"}};
    for (const size_t i : TableOrder(results)) {
        const ReaderResult& r = results[i];
        std::vector<std::string> texts{OneLine(r.text)};
        if (!r.log.empty()) texts.push_back("log: " + r.log);
        const size_t count = std::max(r.controllers.size(), texts.size());
        for (size_t k = 0; k < count; ++k) {
            Row row(rows.front().size());
            if (k == 0) {
                row[0] = r.reader;
                row[1] = StatusName(r.status);
                row[2] = std::to_string(r.result);
                // The file's name without its folder: the table stays narrow.
                row[3] = r.file.empty() ? "-" : r.file.substr(r.file.find_last_of('/') + 1);
            }
            if (k < r.controllers.size()) {
                const ControllerOutcome& c = r.controllers[k];
                row[4] = c.kind;
                row[5] = ShownVersion(c.from);
                row[6] = ShownVersion(c.to);
                row[7] = ShownVersion(c.now);
                row[8] = OutcomeText(c);
            }
            if (k < texts.size()) row[9] = texts[k];
            rows.push_back(std::move(row));
        }
    }
    // No reader took a file (--info, or none was reached): the column tells nothing.
    if (std::all_of(results.begin(), results.end(), [](const ReaderResult& r) { return r.file.empty(); })) {
        for (Row& row : rows) row.erase(row.begin() + 3);
    }
    std::vector<std::string> lines = AlignedColumns(rows, 2);  // the result codes to the right
    for (std::string& line : lines) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line = Cut(std::move(line), width);
    }
    return lines;
}

std::vector<std::string> AlignedColumns(const std::vector<std::vector<std::string>>& rows,
                                        size_t rightAligned) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            const std::string pad(widths[c] - row[c].size(), ' ');
            if (c == rightAligned) {
                line += pad + row[c];
            } else if (c + 1 == row.size()) {
                line += row[c];
            } else {
                line += row[c] + pad;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::unique_ptr<Output> Output::Make(const Options& options, std::vector<std::string> readers) {
    std::unique_ptr<Output> output;
    if (options.form == Form::Json) {
        output = std::make_unique<JsonOutput>(options, std::move(readers));
    } else {
        output = std::make_unique<TextOutput>(options, std::move(readers));
    }
    output->StartWriter();
    return output;
}

}  // namespace zv::cli
