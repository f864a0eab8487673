// What zv-update shows: a result in JSON and on a line, the table at the end, the quiet form,
// and the progress bars on a terminal, replayed on a small model of a terminal screen with its
// history.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/output.h"
#include "cli/results.h"
#include "tests/common/real_time.h"

namespace {

using namespace zv::cli;
using nlohmann::json;

ControllerOutcome Entry(const std::string& kind, const std::string& from, const std::string& to,
                        const std::string& now, Outcome outcome) {
    ControllerOutcome c;
    c.kind = kind;
    c.from = from;
    c.to = to;
    c.now = now;
    c.outcome = outcome;
    return c;
}

ReaderResult Result(const std::string& reader, Status status,
                    std::vector<ControllerOutcome> controllers = {}) {
    ReaderResult r;
    r.reader = reader;
    r.status = status;
    r.controllers = std::move(controllers);
    return r;
}

TEST(Rendering, ResultJsonCarriesTheRecordAndTheTimes) {
    ReaderResult r = Result("tcp:10.0.0.7", Status::Failed,
                            {Entry("ACC", "1.8.3", "1.9.0", "1.9.0", Outcome::Updated),
                             Entry("BL", "", "1.3.0", "", Outcome::Erased)});
    r.result = -411;
    r.text = "Error -411";
    r.file = "fw/rm84-acc-bl-1.9.0.ulvo.fw.xml";
    r.log = "/var/log/zorv/FwUpdLogFile_x.txt";
    using namespace std::chrono;
    r.started = system_clock::time_point(seconds(1797400572)) + milliseconds(345);
    r.ended = r.started + milliseconds(12800);
    r.seconds = 12.8;
    const json j = json::parse(ResultJson(r).dump());
    EXPECT_EQ(json::parse(R"({"reader":"tcp:10.0.0.7","status":"failed","result":-411,"text":"Error -411",
        "file":"fw/rm84-acc-bl-1.9.0.ulvo.fw.xml",
        "controllers":[{"kind":"ACC","from":"1.8.3","to":"1.9.0","now":"1.9.0","outcome":"updated","judged":null},
                       {"kind":"BL","from":null,"to":"1.3.0","now":null,"outcome":"erased","judged":null}],
        "rerun":true,"log":"/var/log/zorv/FwUpdLogFile_x.txt","started":"2026-12-16T05:56:12.345Z",
        "ended":"2026-12-16T05:56:25.145Z","seconds":12.8})"),
              j);
    // The fields in the order a reader of the line expects them.
    EXPECT_EQ(0u, ResultJson(r).dump().find(R"({"reader":"tcp:10.0.0.7","status":"failed","result":-411,)"));

    // "rerun" is the rerun list's own rule, whatever the status; no file taken is null.
    for (const Status status : {Status::Updated, Status::UpToDate, Status::Ready, Status::Refused,
                                Status::Failed, Status::Unreachable, Status::Cancelled, Status::Read}) {
        for (const Outcome left : {Outcome::Updated, Outcome::Erased}) {
            const ReaderResult one = Result("tcp:x", status, {Entry("ACC", "", "1.9.0", "", left)});
            const json line = json::parse(ResultJson(one).dump());
            EXPECT_EQ(NeedsRerun(one), line.value("rerun", !NeedsRerun(one))) << StatusName(status);
            EXPECT_TRUE(line["file"].is_null());
        }
    }

    // --info: the reader's facts beside the report.
    ReaderResult info = Result("tcp:10.0.0.8", Status::Read);
    info.report = "Reader Type: 84\n";
    info.info = ReaderFacts{84, "RM-84", {{"RFC", "2.5.0"}, {"ACC", "1.8.3"}}};
    const json i = json::parse(ResultJson(info).dump());
    EXPECT_EQ(json::parse(R"({"type":84,"name":"RM-84","versions":{"RFC":"2.5.0","ACC":"1.8.3"}})"),
              i["info"]);
    EXPECT_EQ("Reader Type: 84\n", i.value("report", ""));
    EXPECT_TRUE(i["log"].is_null());
    EXPECT_FALSE(json::parse(ResultJson(r).dump()).contains("info"));
}

TEST(Rendering, ResultLineTellsEachControllersOutcome) {
    ReaderResult r = Result("tcp:10.0.0.7", Status::Failed,
                            {Entry("ACC", "1.8.3", "1.9.0", "1.8.3", Outcome::Untouched),
                             Entry("BL", "", "1.3.0", "", Outcome::Incomplete)});
    r.result = -411;
    r.text = "Error -411 in Firmware Update Service:\nError while upload of firmware file\n";
    r.log = "/tmp/l.txt";
    EXPECT_EQ(
        "tcp:10.0.0.7: failed (-411) Error -411 in Firmware Update Service: Error while upload of firmware "
        "file "
        "[ACC 1.8.3 -> 1.9.0 (now 1.8.3): untouched, BL ? -> 1.3.0 (now ?): incomplete]; log: /tmp/l.txt",
        ResultLine(r));
    EXPECT_EQ("usb:1A: updated [ACC 1.8.3 -> 1.9.0 (now 1.9.0): updated]",
              ResultLine(Result("usb:1A", Status::Updated,
                                {Entry("ACC", "1.8.3", "1.9.0", "1.9.0", Outcome::Updated)})));
    r.file = "fw/rm84.ulvo.fw.xml";
    EXPECT_NE(std::string::npos,
              ResultLine(r).find("incomplete]; file: fw/rm84.ulvo.fw.xml; log: /tmp/l.txt"))
        << ResultLine(r);
}

// Failures first (and every reader with a controller not whole), then refused, then the rest,
// each in the list's order; a row per controller with from, to and now; rows cut to the
// terminal's width.
TEST(Rendering, EndTableFailuresFirstWithFromToAndNow) {
    std::vector<ReaderResult> results{
        Result("tcp:a", Status::Updated, {Entry("ACC", "1.8.3", "1.9.0", "1.9.0", Outcome::Updated)}),
        Result("tcp:b", Status::Refused),
        Result("tcp:c", Status::Unreachable),
        Result("tcp:d", Status::UpToDate, {Entry("ACC", "1.9.0", "1.9.0", "", Outcome::UpToDate)}),
        Result("tcp:e", Status::Failed,
               {Entry("ACC", "1.8.3", "1.9.0", "1.9.0", Outcome::Updated),
                Entry("BL", "", "1.3.0", "", Outcome::Erased)}),
        Result("tcp:f", Status::Cancelled, {Entry("ACC", "1.8.3", "1.9.0", "1.8.3", Outcome::Untouched)}),
    };
    results[4].text = std::string(300, 'x');
    results[4].log = "/logs/e.txt";
    const std::vector<std::string> table = EndTable(results, 0);
    std::vector<std::string> readers;
    for (size_t i = 1; i < table.size(); ++i) {
        const std::string first = table[i].substr(0, table[i].find(' '));
        if (!first.empty()) readers.push_back(first);
    }
    EXPECT_EQ((std::vector<std::string>{"tcp:c", "tcp:e", "tcp:f", "tcp:b", "tcp:a", "tcp:d"}), readers);
    EXPECT_TRUE(std::regex_search(
        table[0], std::regex("^READER +STATUS +RESULT +CONTROLLER +FROM +TO +NOW +OUTCOME +TEXT$")))
        << table[0];
    // tcp:e: its controllers on two rows, its text and kept log in the last column.
    const auto row = [&](const std::string& start) {
        for (const std::string& line : table) {
            if (line.rfind(start, 0) == 0) return &line - table.data();
        }
        return std::ptrdiff_t(-1);
    };
    const std::ptrdiff_t e = row("tcp:e ");
    ASSERT_GT(e, 0);
    EXPECT_TRUE(std::regex_search(
        table[e], std::regex(R"(failed +0 +ACC +1\.8\.3 +1\.9\.0 +1\.9\.0 +updated +x{300}$)")))
        << table[e];
    EXPECT_TRUE(
        std::regex_search(table[e + 1], std::regex(R"(^ +BL +\? +1\.3\.0 +\? +erased +log: /logs/e\.txt$)")))
        << table[e + 1];
    // On a terminal no row is longer than the screen is wide.
    for (const std::string& line : EndTable(results, 100)) EXPECT_LE(line.size(), 99u) << line;

    // Where a reader took a file, the table names it (without its folder) after the result.
    results[0].file = "/srv/fw/rm84-acc-1.9.0.ulvo.fw.xml";
    const std::vector<std::string> withFiles = EndTable(results, 0);
    EXPECT_TRUE(
        std::regex_search(withFiles[0], std::regex("^READER +STATUS +RESULT +FILE +CONTROLLER +FROM")))
        << withFiles[0];
    for (const std::string& line : withFiles) {
        if (line.rfind("tcp:a ", 0) == 0) {
            EXPECT_TRUE(
                std::regex_search(line, std::regex(R"(updated +0 +rm84-acc-1\.9\.0\.ulvo\.fw\.xml +ACC )")))
                << line;
        }
        if (line.rfind("tcp:b ", 0) == 0) {
            EXPECT_TRUE(std::regex_search(line, std::regex(R"(refused +0 +- *$)"))) << line;
        }
    }
}

// A screen of a terminal with its history, as a terminal multiplexer keeps it: the bytes
// zv-update writes, and what a user's Ctrl-C makes the terminal echo.
class Screen {
  public:
    Screen(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(static_cast<size_t>(rows), Blank()) {}

    void Feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t end = i + 2;
                while (end < bytes.size() &&
                       (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'))
                    ++end;
                ASSERT_LT(end, bytes.size());
                Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end;
            } else if (c == '\n') {
                column_ = 0;  // the terminal's line discipline sends CR LF
                LineFeed();
            } else if (c == '\r') {
                column_ = 0;
            } else {
                if (column_ == columns_) {
                    column_ = 0;
                    LineFeed();
                }
                cells_[static_cast<size_t>(row_)][static_cast<size_t>(column_++)] = c;
            }
        }
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const std::string& r : cells_) rows.push_back(Trimmed(r));
        return rows;
    }
    const std::vector<std::string>& History() const { return history_; }

  private:
    std::string Blank() const { return std::string(static_cast<size_t>(columns_), ' '); }
    static std::string Trimmed(std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    void LineFeed() {
        if (row_ + 1 < rows_) {
            ++row_;
            return;
        }
        history_.push_back(Trimmed(cells_.front()));
        cells_.erase(cells_.begin());
        cells_.push_back(Blank());
    }
    void Control(const std::string& argument, char final) {
        const int n = argument.empty() ? 1 : std::stoi(argument);
        std::string& line = cells_[static_cast<size_t>(row_)];
        switch (final) {
            case 'A':
                row_ = std::max(0, row_ - n);
                break;
            case 'K':
                if (argument == "2") {
                    line = Blank();
                } else {
                    line.replace(static_cast<size_t>(column_), std::string::npos,
                                 static_cast<size_t>(columns_ - column_), ' ');
                }
                break;
            case 'J':
                // Cleared from the first cell, the whole screen goes into the history first.
                if (row_ == 0 && column_ == 0) {
                    for (const std::string& r : cells_) history_.push_back(Trimmed(r));
                }
                line.replace(static_cast<size_t>(column_), std::string::npos,
                             static_cast<size_t>(columns_ - column_), ' ');
                for (int r = row_ + 1; r < rows_; ++r) cells_[static_cast<size_t>(r)] = Blank();
                break;
            default:
                FAIL() << "unexpected control " << argument << final;
        }
    }

    const int rows_, columns_;
    int row_ = 0, column_ = 0;
    std::vector<std::string> cells_;
    std::vector<std::string> history_;
};

// What an output wrote, read as it comes.
class Written {
  public:
    Written() : file_(std::tmpfile()) {}
    ~Written() { std::fclose(file_); }
    std::FILE* File() const { return file_; }
    std::string Take() {
        std::fflush(file_);
        std::string bytes;
        std::fseek(file_, static_cast<long>(taken_), SEEK_SET);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) bytes.append(buffer, n);
        taken_ += bytes.size();
        std::fseek(file_, 0, SEEK_END);
        return bytes;
    }

  private:
    std::FILE* file_;
    size_t taken_ = 0;
};

// What `written` got of `output` so far, once its writer has written everything told.
std::string Taken(Output& output, Written& written) {
    output.Drain();
    return written.Take();
}

// A line of the bar block: a reader's address and two blanks (its texts have ": " after it),
// or the count of the readers the block leaves out.
bool IsBar(const std::string& line) {
    static const std::regex bar(R"(^tcp:127\.0\.0\.1:\d+  )");
    return std::regex_search(line, bar) || line.find("more readers at work") != std::string::npos;
}

// 64 readers at work in a pane of 100x30: the bars stay below a margin of text, are redrawn in
// place, and no frame of them reaches the history, however many steps scroll by; after an
// interrupt (the terminal echoes "^C") the next line is whole.
TEST(TerminalBars, NoStaleFramesInTheHistoryAndACleanLineAfterCtrlC) {
    constexpr int kRows = 30, kColumns = 100, kReaders = 64;
    Written out;
    std::vector<std::string> readers;
    for (int i = 0; i < kReaders; ++i) readers.push_back("tcp:127.0.0.1:" + std::to_string(20000 + i));
    Output::Options options;
    options.form = Output::Form::Terminal;
    options.out = out.File();
    options.columns = kColumns;
    options.rows = kRows;
    const auto output = Output::Make(options, readers);
    Screen screen(kRows, kColumns);
    for (size_t job = 0; job < readers.size(); ++job) {
        output->Begin(job);
        output->Text(job, "Update 1: Firmware Update of ACC from version 1.8.3 to version 01.09.00\n");
    }
    int steps = 0;
    for (int round = 0; round < 40; ++round) {
        for (size_t job = 0; job < readers.size(); ++job) {
            output->Packets(job, "ACC", round * 10, 400);
            if ((job + static_cast<size_t>(round)) % 8 == 0) {
                output->Text(job, "Step " + std::to_string(round) + " of the update\n");
                ++steps;
            }
        }
        screen.Feed(Taken(*output, out));
        std::vector<std::string> bars;
        for (const std::string& row : screen.Rows()) {
            if (IsBar(row)) bars.push_back(row);
        }
        // The block: the screen's height less a margin, its last line counting the readers it
        // leaves out.
        EXPECT_LE(bars.size(), static_cast<size_t>(kRows - 7));
        EXPECT_GE(bars.size(), 10u);
        EXPECT_NE(std::string::npos, bars.back().find("more readers at work")) << bars.back();
    }
    // Ctrl-C: the terminal echoes it where the cursor stands, below the block.
    screen.Feed("^C");
    output->Message("interrupt", "Interrupted: every update stops at its next safe point.");
    screen.Feed(Taken(*output, out));
    bool clean = false;
    for (const std::string& row : screen.Rows()) {
        EXPECT_EQ(std::string::npos, row.find("^C")) << row;
        clean |= row == "Interrupted: every update stops at its next safe point.";
    }
    EXPECT_TRUE(clean);
    for (size_t job = 0; job < readers.size(); ++job) {
        ReaderResult r = Result(readers[job], Status::Cancelled);
        output->Result(job, r);
    }
    output->Summary({}, 130);
    screen.Feed(Taken(*output, out));
    EXPECT_GT(screen.History().size(), static_cast<size_t>(steps / 2));  // the steps scrolled by
    size_t stale = 0;
    for (const std::string& line : screen.History()) stale += IsBar(line) ? 1 : 0;
    EXPECT_EQ(0u, stale);
    for (const std::string& row : screen.Rows()) EXPECT_FALSE(IsBar(row)) << row;
}

// A wait is shown as it begins, with what it waits for and its bound: in the terminal's bar with
// its seconds counted (redrawn by the tick as they pass), as a line in plain output, and as a
// `wait` event in JSON as it begins and as it ends.
TEST(Waits, ShownWhileTheyLastInEveryForm) {
    for (const Output::Form form : {Output::Form::Terminal, Output::Form::Plain, Output::Form::Json}) {
        SCOPED_TRACE(static_cast<int>(form));
        Written out;
        Output::Options options;
        options.form = form;
        options.out = out.File();
        options.columns = 120;
        options.rows = 20;
        const auto output = Output::Make(options, {"tcp:a"});
        Screen screen(20, 120);
        output->Begin(0);
        output->Text(0, "4. Step: Reset Bootloader...OK\n");
        output->Wait(0, "Waiting for reboot of Reader...", 21);
        if (form == Output::Form::Terminal) {
            screen.Feed(Taken(*output, out));
            std::string bar;
            for (const std::string& row : screen.Rows())
                if (row.rfind("tcp:a  ", 0) == 0) bar = row;
            EXPECT_NE(std::string::npos, bar.find("Waiting for reboot of Reader (up to 21 s): 0 s")) << bar;
            // A second later the tick counts it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            output->Tick();
            screen.Feed(Taken(*output, out));
            for (const std::string& row : screen.Rows())
                if (row.rfind("tcp:a  ", 0) == 0) bar = row;
            EXPECT_NE(std::string::npos, bar.find("Waiting for reboot of Reader (up to 21 s): 1 s")) << bar;
            output->Wait(0, "", 0);
            screen.Feed(Taken(*output, out));
            for (const std::string& row : screen.Rows())
                EXPECT_EQ(std::string::npos, row.find("Waiting")) << row;
            continue;
        }
        output->Wait(0, "", 0);
        const std::string text = Taken(*output, out);
        if (form == Output::Form::Plain) {
            EXPECT_NE(std::string::npos, text.find("\nWaiting for reboot of Reader (up to 21 s)\n")) << text;
            continue;
        }
        std::vector<json> waits;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const json line = json::parse(text.substr(start, end - start));
            if (line.value("event", "") == "wait") waits.push_back(line);
        }
        ASSERT_EQ(2u, waits.size()) << text;
        EXPECT_EQ("tcp:a", waits[0].value("reader", ""));
        EXPECT_EQ("Waiting for reboot of Reader (up to 21 s)", waits[0].value("text", ""));
        EXPECT_EQ(21, waits[0].value("bound", 0));
        EXPECT_FALSE(waits[0].value("ended", true));
        EXPECT_TRUE(waits[1].value("ended", false));
        EXPECT_GE(waits[1].value("seconds", -1.0), 0.0);
    }
}

// --quiet: the results and the table (text), the result and summary lines (JSON); what an
// interrupt does goes to the error output.
TEST(Quiet, ResultsAndTheEndOnly) {
    for (const Output::Form form : {Output::Form::Plain, Output::Form::Json}) {
        Written out, err;
        Output::Options options;
        options.form = form;
        options.quiet = true;
        options.out = out.File();
        options.err = err.File();
        const auto output = Output::Make(options, {"tcp:a", "tcp:b"});
        output->Begin(0);
        output->Text(0, "Update 1: Firmware Update of ACC\n");
        output->Packets(0, "ACC", 10, 10);
        output->Message("interrupt", "Interrupted: every update stops.");
        output->Note(0, "held", "The bootloader of the Reader is being written.");
        output->Result(0, Result("tcp:a", Status::Cancelled));
        output->Summary({Result("tcp:a", Status::Cancelled)}, 130);
        const std::string text = Taken(*output, out);
        const std::string errors = err.Take();
        EXPECT_EQ(std::string::npos, text.find("Update 1")) << text;
        EXPECT_EQ(std::string::npos, text.find("Interrupted")) << text;
        EXPECT_NE(std::string::npos, errors.find("zv-update: Interrupted: every update stops.")) << errors;
        EXPECT_NE(std::string::npos, errors.find("\ntcp:a: The bootloader")) << errors;
        if (form == Output::Form::Json) {
            std::vector<std::string> events;
            size_t start = 0;
            for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
                events.push_back(json::parse(text.substr(start, end - start)).value("event", ""));
            EXPECT_EQ((std::vector<std::string>{"result", "summary"}), events) << text;
            EXPECT_NE(std::string::npos, text.find(R"("event":"summary","schema":4,)")) << text;
        } else {
            EXPECT_NE(std::string::npos, text.find("tcp:a: cancelled (0)")) << text;
            EXPECT_NE(std::string::npos, text.find("READER")) << text;
            EXPECT_NE(std::string::npos, text.find("1 reader: 1 cancelled; exit status 130")) << text;
        }
    }
}

// An output nobody reads (a pipe whose reader stopped, a terminal held with Ctrl-S) holds no
// caller: the readers' calls and the interrupts' notes return while the writer is blocked; the
// progress past the queue's bound is given up and counted where it was, a newer packet count
// of an upload standing in for an older one; and once the pipe is read, every result, note,
// message and the end are there, after the progress that came before them.
TEST(Queue, AnOutputNobodyReadsHoldsNoCallerAndLosesNoResult) {
    for (const Output::Form form : {Output::Form::Json, Output::Form::Plain}) {
        const bool asJson = form == Output::Form::Json;
        SCOPED_TRACE(asJson ? "json" : "plain");
        int pipe[2];
        ASSERT_EQ(0, pipe2(pipe, O_CLOEXEC));
        fcntl(pipe[1], F_SETPIPE_SZ, 4096);
        std::FILE* held = fdopen(pipe[1], "w");
        ASSERT_NE(nullptr, held);
        Written err;
        Output::Options options;
        options.form = form;
        options.out = held;
        options.err = err.File();
        options.queuedProgressLines = 64;
        const std::vector<std::string> readers{"tcp:a", "tcp:b"};
        const auto output = Output::Make(options, readers);
        size_t told = 0;  // the progress lines told
        std::atomic<bool> done{false};
        std::thread caller([&] {
            for (size_t job = 0; job < readers.size(); ++job) {
                output->Begin(job);
                told += asJson ? 1 : 0;
            }
            for (int upload = 0; upload < 40; ++upload) {
                for (size_t job = 0; job < readers.size(); ++job) {
                    output->Text(job, "Step " + std::to_string(upload) + "\n");
                    ++told;
                    for (int sent = 0; sent <= 10; ++sent) {
                        output->Packets(job, "ACC", sent, 10);
                        told += asJson || sent > 0 ? 1 : 0;
                    }
                }
            }
            output->Note(0, "held", "The bootloader of the Reader is being written.");
            output->Message("interrupt", "Interrupted by SIGTERM.");
            for (size_t job = 0; job < readers.size(); ++job)
                output->Result(job, Result(readers[job], Status::Cancelled));
            output->Summary({Result("tcp:a", Status::Cancelled), Result("tcp:b", Status::Cancelled)}, 130);
            done = true;
        });
        const bool heldNothing = zvtest::WaitUntil([&] { return done.load(); });
        // Read now, to the end.
        std::string text;
        std::thread drainer([&] {
            char buffer[4096];
            for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        });
        caller.join();
        output->Drain();
        EXPECT_TRUE(output->Finish());
        std::fclose(held);
        drainer.join();
        close(pipe[0]);
        EXPECT_TRUE(heldNothing) << "a call waited for the output";
        EXPECT_EQ(0, output->WriteError());

        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        ASSERT_FALSE(lines.empty());
        size_t shown = 0, notShown = 0, kept = 0;
        std::map<std::string, std::string> lastProgress;  // by reader
        bool keptSeen = false, progressAfterKept = false;
        const std::regex plainProgress(R"(^(tcp:[ab]): (Step \d+|ACC: \d+ of 10 packets)$)");
        const std::regex plainNotShown(R"(^(\d+) progress lines? not shown$)");
        for (const std::string& line : lines) {
            std::smatch m;
            std::string reader, progress, event;
            size_t count = 0;
            if (asJson) {
                const json j = json::parse(line, nullptr, false);
                ASSERT_FALSE(j.is_discarded()) << line;
                event = j.value("event", "");
                if (event == "skipped") {
                    count = j.value("lines", size_t{0});
                    EXPECT_EQ(std::to_string(count) + (count == 1 ? " progress line" : " progress lines") +
                                  " not shown",
                              j.value("text", ""));
                } else if (event == "start" || event == "text" || event == "progress") {
                    reader = j.value("reader", "");
                    progress = event == "progress" ? std::to_string(j.value("packet", -1)) : event;
                }
            } else if (std::regex_match(line, m, plainNotShown)) {
                count = std::stoul(m[1]);
            } else if (std::regex_match(line, m, plainProgress)) {
                reader = m[1];
                progress = m[2];
            }
            if (count > 0) {
                notShown += count;
            } else if (!reader.empty()) {
                ++shown;
                lastProgress[reader] = progress;
                progressAfterKept |= keptSeen;
            } else {
                ++kept;
                keptSeen = true;
            }
        }
        EXPECT_GT(notShown, 0u) << "the queue never filled";
        EXPECT_EQ(told, shown + notShown) << text;
        EXPECT_FALSE(progressAfterKept) << text;
        // Each upload's last count stands, whatever gave way before it.
        for (const std::string& r : readers)
            EXPECT_EQ(asJson ? "10" : "ACC: 10 of 10 packets", lastProgress[r]) << r << "\n" << text;
        const std::string all = text;
        EXPECT_NE(std::string::npos, all.find("The bootloader of the Reader is being written.")) << text;
        EXPECT_NE(std::string::npos, all.find("Interrupted by SIGTERM.")) << text;
        if (asJson) {
            EXPECT_EQ(5u, kept) << text;  // held, interrupt, two results, the summary
            EXPECT_EQ("summary", json::parse(lines.back()).value("event", ""));
        } else {
            EXPECT_NE(std::string::npos, all.find("\ntcp:a: cancelled (0)")) << text;
            EXPECT_NE(std::string::npos, all.find("\ntcp:b: cancelled (0)")) << text;
            EXPECT_EQ("2 readers: 2 cancelled; exit status 130", lines.back());
        }
    }
}

// An output whose pipe is full and nobody reads: a writer blocked in its write, and behind it
// `queued` progress lines, a result and the summary.
struct HeldPipe {
    int fds[2] = {-1, -1};
    std::FILE* out = nullptr;
    HeldPipe() {
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
        out = fdopen(fds[1], "w");
    }
    ~HeldPipe() {
        if (out != nullptr) std::fclose(out);
        if (fds[0] >= 0) close(fds[0]);
    }
    // What is in the pipe now.
    size_t Held() const {
        int bytes = 0;
        return ioctl(fds[0], FIONREAD, &bytes) == 0 ? static_cast<size_t>(bytes) : 0;
    }
    std::string ReadAll() {
        std::string text;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        return text;
    }
};

std::unique_ptr<Output> BlockedOutput(HeldPipe& pipe, Written& err, int queued) {
    Output::Options options;
    options.form = Output::Form::Json;
    options.out = pipe.out;
    options.err = err.File();
    auto output = Output::Make(options, {"tcp:a"});
    output->Begin(0);
    // More than the pipe takes: the writer is left in its write.
    for (int i = 0; i < 200; ++i) output->Text(0, "Before the end " + std::to_string(i) + "\n");
    // The pipe takes what fits of its page: how much depends on how the writes fell (a write that
    // does not fit whole waits for room), so the writer is held once the pipe stops filling.
    EXPECT_TRUE(zvtest::WaitUntil([&] {
        const size_t before = pipe.Held();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return before > 0 && pipe.Held() == before;
    })) << pipe.Held();
    for (int i = 0; i < queued; ++i) output->Text(0, "At the end " + std::to_string(i) + "\n");
    output->Result(0, Result("tcp:a", Status::Updated));
    output->Summary({Result("tcp:a", Status::Updated)}, 0);
    return output;
}

// The end of a run is bounded by the run, not by the output's reader: the progress an output
// that does not keep up has not taken in a second is given up (counted), the results and the
// summary are waited for at most the bound, or until GiveUp (a signal); what was not taken is
// lost and said so, the blocked write is cut short, and nothing more is written (the object ends
// without waiting for the pipe). An output read before the bound gets every result and the
// summary, the given-up progress counted where it stood.
TEST(Queue, TheEndWaitsForTheOutputAtMostItsBoundOrUntilAStop) {
    {
        SCOPED_TRACE("nobody reads: the bound passes");
        HeldPipe pipe;
        Written err;
        auto output = BlockedOutput(pipe, err, 50);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(output->Finish(std::chrono::milliseconds(300)));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_LT(took, std::chrono::milliseconds(300 + zvtest::kPeerRealMs));
        EXPECT_EQ(ETIMEDOUT, output->WriteError());
        EXPECT_EQ(
            "the output did not take all of the results and the summary within 0.3 s; the rest of them is "
            "lost",
            output->LostText());
        EXPECT_FALSE(output->Finish());  // the first call's answer
        output->Warning("not written");
        const std::string text = pipe.ReadAll();
        EXPECT_EQ(std::string::npos, text.find("\"result\"")) << text;
        output.reset();  // returns: no thread waits for the pipe
        EXPECT_EQ("", err.Take());
    }
    {
        SCOPED_TRACE("a stop ends the wait");
        HeldPipe pipe;
        Written err;
        auto output = BlockedOutput(pipe, err, 50);
        std::thread signal([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            output->GiveUp("SIGTERM");
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(output->Finish(std::chrono::seconds(60)));
        const auto took = std::chrono::steady_clock::now() - start;
        signal.join();
        EXPECT_LT(took, std::chrono::milliseconds(200 + zvtest::kPeerRealMs));
        EXPECT_EQ(ECANCELED, output->WriteError());
        EXPECT_EQ("SIGTERM ended the wait for the output; the rest of the results and the summary is lost",
                  output->LostText());
    }
    {
        SCOPED_TRACE("read in time");
        HeldPipe pipe;
        Written err;
        auto output = BlockedOutput(pipe, err, 50);
        std::string text;
        std::thread reader([&] {
            // Past the moment the end gives the progress: the output did not keep up.
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            char buffer[4096];
            for (ssize_t n; (n = read(pipe.fds[0], buffer, sizeof buffer)) > 0;)
                text.append(buffer, size_t(n));
        });
        EXPECT_TRUE(output->Finish(std::chrono::seconds(60)));
        EXPECT_EQ(0, output->WriteError());
        EXPECT_EQ("", output->LostText());
        std::fclose(pipe.out);
        pipe.out = nullptr;
        reader.join();
        // The progress told once the writer was held is given up at the end, counted where it
        // stood; the result and the summary follow it.
        EXPECT_EQ(std::string::npos, text.find("At the end")) << text;
        const std::regex skipped(R"(\{"event":"skipped","lines":(\d+),)");
        size_t notShown = 0;
        for (auto m = std::sregex_iterator(text.begin(), text.end(), skipped); m != std::sregex_iterator();
             ++m)
            notShown += std::stoul((*m)[1]);
        EXPECT_GE(notShown, 50u) << text;
        const size_t lastSkipped = text.rfind("{\"event\":\"skipped\"");
        const size_t result = text.find("{\"event\":\"result\"");
        const size_t summary = text.find("{\"event\":\"summary\"");
        ASSERT_NE(std::string::npos, result) << text;
        EXPECT_LT(lastSkipped, result) << text;
        EXPECT_LT(result, summary) << text;
        EXPECT_EQ(summary, text.rfind("{\"event\"")) << text;
    }
}

}  // namespace
