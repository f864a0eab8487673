#include "cli/output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace zv::cli {
namespace {

using Clock = std::chrono::steady_clock;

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
};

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

std::string Controllers(const ReaderResult& result) {
    std::string text;
    for (const PlannedUpdate& u : result.controllers) {
        text += text.empty() ? "" : ", ";
        text += u.kind + " " + (u.from.empty() ? "?" : u.from) + " -> " + u.to;
    }
    return text;
}

// The result's text on one line.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

class TextOutput : public Output {
  public:
    TextOutput(bool terminal, std::FILE* out, std::vector<std::string> readers)
        : terminal_(terminal), out_(out), several_(readers.size() > 1) {
        for (std::string& r : readers) {
            views_.emplace_back();
            views_.back().reader = std::move(r);
        }
    }

    void Begin(size_t job) override {
        std::lock_guard<std::mutex> lock(mutex_);
        views_[job].running = true;
        views_[job].step = "connecting";
        Redraw({});
    }

    void Text(size_t job, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        std::vector<std::string> lines;
        for (std::string& line : WholeLines(view, text)) {
            // An empty line parts one reader's steps; among several readers' it parts nothing.
            if (line.empty() && several_) continue;
            if (!line.empty()) view.step = line;
            lines.push_back(Prefix(view) + line);
        }
        Redraw(lines);
    }

    void Packets(size_t job, const std::string& kind, int sent, int total) override {
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        if (kind != view.kind || sent == 0) view.shownTenth = -1;
        view.kind = kind;
        view.sent = sent;
        view.total = total;
        if (terminal_) {
            // Bars are drawn a few times a second, not once a packet.
            const auto now = Clock::now();
            if (sent != total && now - lastDraw_ < std::chrono::milliseconds(100)) return;
            Redraw({});
            return;
        }
        const int tenth = total > 0 ? sent * 10 / total : 0;
        if (total <= 0 || tenth == view.shownTenth || (sent == 0 && tenth == 0 && view.shownTenth >= 0))
            return;
        view.shownTenth = tenth;
        if (sent == 0) return;  // a new upload: its first count comes with its first tenth
        Redraw({Prefix(view) + kind + ": " + std::to_string(sent) + " of " + std::to_string(total) +
                " packets"});
    }

    void Note(size_t job, const std::string& /*event*/, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        std::vector<std::string> lines;
        std::string rest = text;
        for (size_t nl; (nl = rest.find('\n')) != std::string::npos; rest.erase(0, nl + 1))
            lines.push_back(Prefix(view) + rest.substr(0, nl));
        if (!rest.empty()) lines.push_back(Prefix(view) + rest);
        Redraw(lines);
    }

    void Message(const std::string& /*event*/, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> lines;
        std::string rest = text;
        for (size_t nl; (nl = rest.find('\n')) != std::string::npos; rest.erase(0, nl + 1))
            lines.push_back(rest.substr(0, nl));
        if (!rest.empty()) lines.push_back(rest);
        Redraw(lines);
    }

    void Result(size_t job, const ReaderResult& result) override {
        std::lock_guard<std::mutex> lock(mutex_);
        JobView& view = views_[job];
        std::vector<std::string> lines;
        if (!view.partial.empty()) lines.push_back(Prefix(view) + view.partial);
        view.partial.clear();
        view.running = false;
        if (!result.report.empty()) {
            lines.push_back("Reader information of " + result.reader + ":");
            std::string rest = result.report;
            for (size_t nl; (nl = rest.find('\n')) != std::string::npos; rest.erase(0, nl + 1))
                lines.push_back(rest.substr(0, nl));
            if (!rest.empty()) lines.push_back(rest);
        }
        std::string line = result.reader + ": " + StatusName(result.status);
        if (result.status != Status::Updated && result.status != Status::Read &&
            result.status != Status::UpToDate)
            line += " (" + std::to_string(result.result) + ") " + OneLine(result.text);
        if (const std::string c = Controllers(result); !c.empty()) line += " [" + c + "]";
        if (!result.log.empty()) line += "; log: " + result.log;
        lines.push_back(line);
        Redraw(lines);
    }

    void Summary(const std::vector<ReaderResult>& results, int exitStatus) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Redraw({});
        ClearBars();
        std::map<std::string, int> counts;
        for (const ReaderResult& r : results) ++counts[StatusName(r.status)];
        std::string tally;
        for (const auto& [status, count] : counts)
            tally += (tally.empty() ? "" : ", ") + std::to_string(count) + " " + status;
        if (terminal_) {
            size_t readerWidth = 6;
            for (const ReaderResult& r : results) readerWidth = std::max(readerWidth, r.reader.size());
            std::fputc('\n', out_);
            std::fprintf(out_, "%-*s  %-10s  %6s  %s\n", static_cast<int>(readerWidth), "READER", "STATUS",
                         "RESULT", "TEXT");
            for (const ReaderResult& r : results) {
                std::string text = OneLine(r.text);
                if (!r.log.empty()) text += " (log: " + r.log + ")";
                std::fprintf(out_, "%-*s  %-10s  %6d  %s\n", static_cast<int>(readerWidth), r.reader.c_str(),
                             StatusName(r.status), r.result, text.c_str());
            }
        }
        std::fprintf(out_, "%zu reader%s: %s; exit status %d\n", results.size(),
                     results.size() == 1 ? "" : "s", tally.c_str(), exitStatus);
        std::fflush(out_);
    }

  private:
    std::string Prefix(const JobView& view) const { return several_ ? view.reader + ": " : std::string(); }

    int Width() const {
        struct winsize size {};
        if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
        return 80;
    }

    // The bars a redraw may print: the cursor climbs back over them, and it cannot climb
    // above the terminal's first row.
    int MostBars() const {
        struct winsize size {};
        const int rows = ::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
        return std::max(rows - 2, 1);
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
        const std::string step = view.partial.empty() ? view.step : view.step + " " + view.partial;
        if (!step.empty()) line += "  " + step;
        if (line.size() > static_cast<size_t>(width - 1)) line.resize(static_cast<size_t>(width - 1));
        return line;
    }

    void ClearBars() {
        if (!terminal_ || barLines_ == 0) return;
        std::fprintf(out_, "\x1b[%dA\x1b[J", barLines_);
        barLines_ = 0;
    }

    // Prints the lines above the bars, then the bars of the readers at work.
    void Redraw(const std::vector<std::string>& lines) {
        if (!terminal_) {
            for (const std::string& line : lines) std::fprintf(out_, "%s\n", line.c_str());
            std::fflush(out_);
            return;
        }
        ClearBars();
        const int width = Width();
        for (const std::string& line : lines) std::fprintf(out_, "%s\n", line.c_str());
        const int most = MostBars();
        int atWork = 0;
        for (const JobView& view : views_) {
            if (!view.running) continue;
            if (++atWork > most) continue;
            std::fprintf(out_, "%s\n", Bar(view, width).c_str());
            ++barLines_;
        }
        if (atWork > most) {
            std::fprintf(out_, "... and %d more reader%s at work\n", atWork - most, atWork - most == 1 ? "" : "s");
            ++barLines_;
        }
        std::fflush(out_);
        lastDraw_ = Clock::now();
    }

    const bool terminal_;
    std::FILE* out_;
    const bool several_;
    std::mutex mutex_;
    std::vector<JobView> views_;
    int barLines_ = 0;
    Clock::time_point lastDraw_{};
};

class JsonOutput : public Output {
  public:
    JsonOutput(std::FILE* out, std::vector<std::string> readers) : out_(out) {
        for (std::string& r : readers) {
            views_.emplace_back();
            views_.back().reader = std::move(r);
        }
    }

    void Begin(size_t job) override { Emit({{"event", "start"}, {"reader", Reader(job)}}); }

    void Text(size_t job, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : WholeLines(views_[job], text)) {
            if (!line.empty()) Line({{"event", "text"}, {"reader", views_[job].reader}, {"text", line}});
        }
    }

    void Packets(size_t job, const std::string& kind, int sent, int total) override {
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
              {"packets", total}});
    }

    void Note(size_t job, const std::string& event, const std::string& text) override {
        Emit({{"event", event}, {"reader", Reader(job)}, {"text", text}});
    }

    void Message(const std::string& event, const std::string& text) override {
        Emit({{"event", event}, {"text", text}});
    }

    void Result(size_t job, const ReaderResult& result) override {
        nlohmann::json controllers = nlohmann::json::array();
        for (const PlannedUpdate& u : result.controllers) {
            controllers.push_back({{"kind", u.kind},
                                   {"from", u.from.empty() ? nlohmann::json() : nlohmann::json(u.from)},
                                   {"to", u.to}});
        }
        nlohmann::json line = {{"event", "result"},
                               {"reader", result.reader},
                               {"status", StatusName(result.status)},
                               {"result", result.result},
                               {"text", result.text},
                               {"controllers", controllers},
                               {"log", result.log.empty() ? nlohmann::json() : nlohmann::json(result.log)}};
        if (!result.report.empty()) line["report"] = result.report;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!views_[job].partial.empty())
            Line({{"event", "text"}, {"reader", views_[job].reader}, {"text", views_[job].partial}});
        views_[job].partial.clear();
        Line(line);
    }

    void Summary(const std::vector<ReaderResult>& results, int exitStatus) override {
        nlohmann::json counts = nlohmann::json::object();
        for (const ReaderResult& r : results)
            counts[StatusName(r.status)] = counts.value(StatusName(r.status), 0) + 1;
        Emit({{"event", "summary"}, {"readers", results.size()}, {"statuses", counts}, {"exit", exitStatus}});
    }

  private:
    std::string Reader(size_t job) const { return views_[job].reader; }
    void Emit(const nlohmann::json& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        Line(line);
    }
    // Texts of the reader are bytes (Windows-1252 where they hold umlauts): never a reason to
    // lose a line.
    void Line(const nlohmann::json& line) {
        const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fprintf(out_, "%s\n", text.c_str());
        std::fflush(out_);
    }

    std::FILE* out_;
    std::mutex mutex_;
    std::vector<JobView> views_;
};

}  // namespace

std::unique_ptr<Output> Output::Make(Form form, std::FILE* out, std::vector<std::string> readers) {
    if (form == Form::Json) return std::make_unique<JsonOutput>(out, std::move(readers));
    return std::make_unique<TextOutput>(form == Form::Terminal, out, std::move(readers));
}

}  // namespace zv::cli
