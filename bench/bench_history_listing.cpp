// The history of installs at a site's scale: 100,000 runs (two controllers each, on 1,000
// readers, made directly in a history of the benchmark's own) listed by `zv-update --history`.
// Goals for one reader's rows (its 200, the table and --json, and its newest 10 with --limit):
// at most 0.2 s of wall time and 20 MiB of peak RSS for the whole process. The baseline in the
// same run is the program's start alone (`zv-update --version`); every run's time is printed as
// a ratio against it, and the history's size on the disk with them. The whole history listed
// (200,000 rows, to /dev/null) shows that the memory a listing takes does not grow with it.
// ZV_UPDATE_PROGRAM names another zv-update to measure (an earlier build, say).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bench/ratio_reporter.h"
#include "tests/common/run_program.h"
#include "update/install_history.h"

namespace {

constexpr int kRuns = 100000;
constexpr int kReaders = 1000;

std::string Program() {
    if (const char* other = std::getenv("ZV_UPDATE_PROGRAM"); other != nullptr && other[0] != '\0')
        return other;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zv-update").string();
}

std::string AddressOf(int reader) {
    return "10.0." + std::to_string(reader / 250) + "." + std::to_string(reader % 250 + 1);
}

std::string g_history;

// The history: run n of reader n % 1000, a minute after run n - 1.
bool MakeHistory(const std::string& path) {
    std::vector<InstallRecord> rows;
    rows.reserve(2 * kRuns);
    for (int run = 0; run < kRuns; ++run) {
        InstallRecord r;
        r.deviceId = 0x5E000000u + static_cast<uint32_t>(run % kReaders);
        r.readerType = 84;
        r.address = HistoryTcpAddress(AddressOf(run % kReaders), 10001);
        r.file = "rm84-acc-bl-1.9.0.ulvo.fw.xml";
        const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600 + 60LL * run));
        r.started = IsoUtcTime(at);
        r.ended = IsoUtcTime(at + std::chrono::seconds(30));
        r.user = "ops";
        for (const auto& [type, kind, to] :
             {std::tuple{CONTROLLER_ACC, "ACC", "1.9.0"}, std::tuple{CONTROLLER_BL, "BL", "1.3.0"}}) {
            r.controllerType = type;
            r.controller = kind;
            r.from = type == CONTROLLER_ACC ? "1.8.3" : "";
            r.to = to;
            r.now = type == CONTROLLER_ACC ? "1.9.0" : "";
            r.outcome = "updated";
            r.imageCrc = static_cast<uint32_t>(run) & 0xFFFF;
            rows.push_back(r);
        }
    }
    std::string error;
    if (InstallHistory(path).Add(rows, &error) != 0) {
        std::fprintf(stderr, "the history could not be made: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Runs zv-update with `args` once per iteration: its wall time, and the peak RSS of its process
// (the largest of the iterations) as a counter.
void RunProcess(benchmark::State& state, const std::vector<std::string>& args) {
    long peakKiB = 0;
    for (auto _ : state) {
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        struct rusage usage {};
        const auto start = std::chrono::steady_clock::now();
        const int status = RunProgram(argv, &usage);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("zv-update did not end 0");
            return;
        }
        state.SetIterationTime(seconds);
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}

std::vector<std::string> Listing(std::vector<std::string> more) {
    std::vector<std::string> args{"--history", "--history-db", g_history};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void BM_ProgramStart(benchmark::State& state) {
    RunProcess(state, {"--version"});
}
void BM_OneReader(benchmark::State& state) {
    RunProcess(state, Listing({"--reader", "tcp:" + AddressOf(7)}));
}
void BM_OneReaderJson(benchmark::State& state) {
    RunProcess(state, Listing({"--json", "--reader", "tcp:" + AddressOf(7)}));
}
void BM_OneReaderNewest10(benchmark::State& state) {
    RunProcess(state, Listing({"--json", "--reader", "tcp:" + AddressOf(7), "--limit", "10"}));
}
void BM_EveryReader(benchmark::State& state) {
    RunProcess(state, Listing({"--json"}));
}

BENCHMARK(BM_ProgramStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_OneReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_OneReaderJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_OneReaderNewest10)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_EveryReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv-bench-history-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    g_history = (folder / "history.sqlite").string();
    // Made in a process of its own: the rows it holds on the way would count in the peak RSS
    // of every program this one starts (a spawned child's peak begins at its parent's).
    const pid_t maker = ::fork();
    if (maker == 0) ::_exit(MakeHistory(g_history) ? 0 : 1);
    int status = 0;
    if (maker < 0 || ::waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("history: %d runs, %d rows, %.1f MiB on the disk\n", kRuns, 2 * kRuns,
                static_cast<double>(std::filesystem::file_size(g_history)) / (1024.0 * 1024.0));
    const double start =
        reporter.times.count("BM_ProgramStart") != 0 ? reporter.times.at("BM_ProgramStart") : -1;
    const struct {
        const char* name;
        const char* what;
        bool goal;
    } runs[] = {
        {"BM_OneReader", "one reader's 200 rows, table", true},
        {"BM_OneReaderJson", "one reader's 200 rows, --json", true},
        {"BM_OneReaderNewest10", "one reader's newest 10 rows (--limit 10)", true},
        {"BM_EveryReader", "every row, --json (to /dev/null)", false},
    };
    const double startPeak = reporter.Counter("BM_ProgramStart", "peak_rss_MiB");
    std::printf("the program's start alone (--version): %.0f ms, peak RSS %.1f MiB\n", start, startPeak);
    for (const auto& run : runs) {
        if (reporter.times.count(run.name) == 0) continue;
        // The times are kept in the benchmarks' unit, milliseconds.
        const double ms = reporter.times.at(run.name);
        const double peak = reporter.Counter(run.name, "peak_rss_MiB");
        std::printf(
            "%s: %.0f ms, %.2f times the program's start alone (%+.0f ms), peak RSS %.1f MiB (%+.1f)%s\n",
            run.what, ms, start > 0 ? ms / start : -1.0, ms - start, peak, peak - startPeak,
            run.goal ? " (goal: <= 200 ms and <= 20 MiB)" : "");
    }
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
