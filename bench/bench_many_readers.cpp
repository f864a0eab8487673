// One host updating many readers at once: 1, 8, 32 and 256 simulated readers over TCP, each
// count updated by one run of zv-update with as many jobs as readers. Goals, against the one
// reader's run in the same benchmark run: 32 readers in at most 1.5 times its wall time, 256
// in at most 2 times, and the host's memory per reader in single megabytes (peak RSS of the
// zv-update process divided by the readers; the one reader's run is the baseline).
//
// The readers are one zv-reader-sim process (--count 256) started first; every run installs
// the demo file (the ACC and the TCP/IP bootloader of a type-84 reader), so each does the same
// work. ZV_TIME_SCALE applies to both programs (unset: real time, as at a site).
//
// A large image: the demo file with an ACC image of 16 MiB (version 1.9.1), installed on 1, 16
// and 64 readers that have not had it (readers of their own, after the runs above). Goal: peak
// RSS at most the one-reader run's plus 2 MiB a reader, so the file's images are not held per
// reader. ZV_UPDATE_PROGRAM names another zv-update to measure (an earlier build, say).
//
// The history of installs: every run above keeps one of its own, new (never the host's). The
// journal commits each controller's row, synced, before its first frame; its cost at a fleet's
// pace is measured with the history on disk (a folder beside this program, or
// ZV_BENCH_DISK_DIR) and on tmpfs (/dev/shm), 256 readers against one reader of the same place,
// each on readers fresh from their start. Goal: at most 1.25 times the one reader's time on
// disk. The syncs per reader are counted in runs of their own under strace, where it is
// installed (`strace -f -c -e trace=fdatasync,fsync`): the zv-update process's every sync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_reporter.h"
#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/firmware_file_key.h"
#include "sample_firmware.h"

extern char** environ;

namespace {

constexpr int kReaders = 256;

std::string SourceDir() {
    const char* dir = std::getenv("ZV_SOURCE_DIR");
    return dir != nullptr ? dir : ZV_BENCH_SOURCE_DIR;
}

std::string Program(const char* name) {
    if (std::string_view(name) == "zv-update") {
        if (const char* other = std::getenv("ZV_UPDATE_PROGRAM"); other != nullptr && other[0] != '\0')
            return other;
    }
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// The simulated readers: one process, its endpoints read from its output.
struct Site {
    pid_t pid = -1;
    std::vector<std::string> endpoints;  // "127.0.0.1:PORT"

    bool Start(int count = kReaders) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{Program("zv-reader-sim"),
                                      "--tcp",
                                      "0",
                                      "--count",
                                      std::to_string(count),
                                      "--type",
                                      "84",
                                      "--version",
                                      "acc=1.8.3"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (!spawned) return false;
        FILE* in = fdopen(out[0], "r");
        char line[256];
        while (endpoints.size() < static_cast<size_t>(count) &&
               std::fgets(line, sizeof line, in) != nullptr) {
            std::string text = line;
            if (text.rfind("tcp ", 0) != 0) continue;
            text = text.substr(4);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            endpoints.push_back(text);
        }
        // The rest of its output is not read: it writes nothing more until it stops.
        fclose(in);
        return endpoints.size() == static_cast<size_t>(count);
    }
    ~Site() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

Site* g_site = nullptr;

// A folder of the run's own under the temporary folder: its list, output and update logs.
std::string MakeRunDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zvbench-readers-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

std::string DemoFile() {
    return SourceDir() + "/data/firmware/rm84-acc-bl-1.9.0.ulvo.fw.xml";
}

// The demo file with an ACC image of kLargeImage bytes that names version 1.9.1.
constexpr size_t kLargeImage = 16u << 20;
void WriteLargeImageFile(const std::string& file) {
    const auto& all = samples::SampleFirmwareFiles();
    auto sample = *std::find_if(all.begin(), all.end(), [](const samples::SampleFirmwareFile& f) {
        return std::string_view(f.name) == "rm84-acc-bl-1.9.0.ulvo.fw.xml";
    });
    for (auto& c : sample.controllers) {
        if (c.type == CONTROLLER_ACC) c.version = {1, 9, 1};
    }
    FirmwareUpdateData data;
    samples::BuildSampleFirmware(sample, data);
    for (auto& [type, record] : data.controllerRecords) {
        if (type != CONTROLLER_ACC) continue;
        const auto c =
            std::find_if(sample.controllers.begin(), sample.controllers.end(),
                         [](const samples::SampleController& s) { return s.type == CONTROLLER_ACC; });
        record->data = samples::SampleImage(sample, *c, kLargeImage);
        record->dataSize = static_cast<int32_t>(record->data.size());
        record->checksum = CalcCrc16(0xFFFF, record->data.data(), record->data.size());
    }
    const FirmwareFileKey key = DefaultFirmwareFileKey();
    ZVDM_XmlParser_ReaderFirmwareUpdateFile writer(&data);
    if (writer.WriteFile(file.c_str(), "", "", key.data(), static_cast<int>(key.size())) != 0) _exit(1);
}

// The large file, written once by a child process: the peak RSS a spawned zv-update reports
// counts what this process held when it was spawned.
const std::string& LargeImageFile() {
    static const std::string path = [] {
        const std::string file = MakeRunDir() + "/rm84-acc-bl-large.ulvo.fw.xml";
        const pid_t child = fork();
        if (child == 0) {
            WriteLargeImageFile(file);
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            std::abort();
        return file;
    }();
    return path;
}

// How a run is made beyond its readers and file.
struct RunSetting {
    Site* site = nullptr;       // the readers; nullptr: g_site
    std::string history;        // ZV_HISTORY_DB; "": a new one in the run's folder
    std::string straceSummary;  // where set: the run goes under strace, which counts its syncs there
};

// One zv-update run over `readers` readers from the first'th on; false when it did not end
// with 0.
bool UpdateReaders(int readers, long& peakKiB, const std::string& firmware = DemoFile(), int first = 0,
                   const RunSetting& setting = {}) {
    const Site& site = setting.site != nullptr ? *setting.site : *g_site;
    const std::string folder = MakeRunDir();
    const std::string list = folder + "/readers.txt";
    {
        std::ofstream out(list);
        for (int i = first; i < first + readers; ++i)
            out << "tcp:" << site.endpoints[static_cast<size_t>(i)] << "\n";
    }
    std::vector<std::string> args;
    if (!setting.straceSummary.empty())
        args = {"/usr/bin/strace", "-f", "-c", "-e", "trace=fdatasync,fsync", "-o", setting.straceSummary};
    for (const std::string& a :
         {Program("zv-update"), std::string("--json"), std::string("--jobs"), std::to_string(readers),
          std::string("--readers"), list, std::string("--log-dir"), folder, firmware})
        args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment, with the history named.
    std::vector<std::string> env{"ZV_HISTORY_DB=" +
                                 (setting.history.empty() ? folder + "/history.sqlite" : setting.history)};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).rfind("ZV_HISTORY_DB=", 0) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = folder + "/output.json";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    if (!spawned || wait4(pid, &status, 0, &usage) != pid) {
        std::filesystem::remove_all(folder);
        return false;
    }
    peakKiB = usage.ru_maxrss;
    const bool updated = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A run that did not update every reader shows why: its results but the updated ones.
    std::ifstream in(output);
    for (std::string line; !updated && std::getline(in, line);) {
        if (line.find("\"event\":\"result\"") != std::string::npos &&
            line.find("\"status\":\"updated\"") == std::string::npos)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::filesystem::remove_all(folder);
    return updated;
}

void BM_UpdateReaders(benchmark::State& state) {
    const int readers = static_cast<int>(state.range(0));
    long peakKiB = 0;
    for (auto _ : state) {
        if (!UpdateReaders(readers, peakKiB)) {
            state.SkipWithError("zv-update did not update every reader");
            return;
        }
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    state.counters["MiB_per_reader"] = static_cast<double>(peakKiB) / 1024.0 / readers;
}
// One run each: a run is seconds of whole-process work, and the counts differ by orders.
BENCHMARK(BM_UpdateReaders)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(256)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The large image on readers of their own: 1, 16 and 64 after one another.
void BM_UpdateReadersLargeImage(benchmark::State& state) {
    const int readers = static_cast<int>(state.range(0));
    const int first = readers == 1 ? 0 : readers == 16 ? 1 : 17;
    const std::string& file = LargeImageFile();
    long peakKiB = 0;
    for (auto _ : state) {
        if (!UpdateReaders(readers, peakKiB, file, first)) {
            state.SkipWithError("zv-update did not update every reader");
            return;
        }
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    state.counters["MiB_per_reader"] = static_cast<double>(peakKiB) / 1024.0 / readers;
}
BENCHMARK(BM_UpdateReadersLargeImage)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Where the history lies in the runs below.
enum HistoryPlaceKind { kOnDisk = 0, kOnTmpfs = 1 };

bool OnTmpfs(const std::string& folder) {
    struct statfs fs {};
    return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == 0x01021994;  // TMPFS_MAGIC
}

// A new folder for a history: on disk beside this program (or in ZV_BENCH_DISK_DIR), or on tmpfs.
std::string HistoryFolder(HistoryPlaceKind place) {
    std::string parent;
    if (place == kOnTmpfs) {
        parent = "/dev/shm";
        if (!OnTmpfs(parent)) return "";
    } else {
        const char* chosen = std::getenv("ZV_BENCH_DISK_DIR");
        parent = chosen != nullptr && chosen[0] != '\0'
                     ? chosen
                     : std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
        if (OnTmpfs(parent)) return "";
    }
    std::string pattern = parent + "/zvbench-history-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

// 256 readers, or one, fresh from their start (a site of their own), the history new in its place.
bool UpdateWithHistory(HistoryPlaceKind place, int readers, const std::string& straceSummary = {}) {
    Site site;
    const std::string folder = HistoryFolder(place);
    if (folder.empty() || !site.Start()) {
        if (!folder.empty()) std::filesystem::remove_all(folder);
        return false;
    }
    long peakKiB = 0;
    const bool ok =
        UpdateReaders(readers, peakKiB, DemoFile(), 0,
                      {.site = &site, .history = folder + "/history.sqlite", .straceSummary = straceSummary});
    std::filesystem::remove_all(folder);
    return ok;
}

void BM_UpdateReadersHistory(benchmark::State& state) {
    const auto place = static_cast<HistoryPlaceKind>(state.range(0));
    const int readers = static_cast<int>(state.range(1));
    for (auto _ : state) {
        // The readers' start and end are not the run's: the time is the zv-update run's alone.
        state.PauseTiming();
        auto site = std::make_unique<Site>();
        const std::string folder = HistoryFolder(place);
        const bool ready = !folder.empty() && site->Start();
        state.ResumeTiming();
        long peakKiB = 0;
        const bool ok =
            ready &&
            UpdateReaders(readers, peakKiB, DemoFile(), 0,
                          {.site = site.get(), .history = folder + "/history.sqlite", .straceSummary = {}});
        state.PauseTiming();
        site.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
        if (!ok) {
            state.SkipWithError(folder.empty() ? "no folder for the history there"
                                               : "zv-update did not update every reader");
            return;
        }
        state.ResumeTiming();
    }
}
// Disk then tmpfs, one reader then 256, side by side.
BENCHMARK(BM_UpdateReadersHistory)
    ->Args({kOnDisk, 1})
    ->Args({kOnDisk, 256})
    ->Args({kOnTmpfs, 1})
    ->Args({kOnTmpfs, 256})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The syncs of one zv-update run as strace counts them (every fdatasync and fsync of the process
// and its threads); negative where strace is not there or the run failed.
long CountSyncs(int readers) {
    if (::access("/usr/bin/strace", X_OK) != 0) return -1;
    const std::string folder = MakeRunDir();
    const std::string summary = folder + "/strace.txt";
    if (!UpdateWithHistory(kOnDisk, readers, summary)) {
        std::filesystem::remove_all(folder);
        return -1;
    }
    // Its last line: "100.00  0.123  45  678  total" (calls before errors, where any).
    std::ifstream in(summary);
    long calls = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() >= 5 && w.back() == "total") calls = std::strtol(w[3].c_str(), nullptr, 10);
    }
    std::filesystem::remove_all(folder);
    return calls;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Site site;
    if (!site.Start()) {
        std::fprintf(stderr, "the simulated readers did not start\n");
        return 1;
    }
    g_site = &site;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_UpdateReaders/8", "BM_UpdateReaders/1", "8 readers / 1 reader (wall time)",
               "goal: none");
    PrintRatio(reporter, "BM_UpdateReaders/32", "BM_UpdateReaders/1", "32 readers / 1 reader (wall time)",
               "goal: <= 1.5");
    PrintRatio(reporter, "BM_UpdateReaders/256", "BM_UpdateReaders/1", "256 readers / 1 reader (wall time)",
               "goal: <= 2");
    const double base = reporter.Counter("BM_UpdateReaders/1", "peak_rss_MiB");
    for (const int n : {8, 32, 256}) {
        const std::string name = "BM_UpdateReaders/" + std::to_string(n);
        const double peak = reporter.Counter(name, "peak_rss_MiB");
        if (peak <= 0 || base <= 0) continue;
        std::printf(
            "memory %d readers: peak RSS %.1f MiB, %.2f MiB a reader, %.2f MiB a reader above the "
            "one-reader run's %.1f MiB (goal: single megabytes)\n",
            n, peak, peak / n, (peak - base) / (n - 1), base);
    }
    const double large = reporter.Counter("BM_UpdateReadersLargeImage/1", "peak_rss_MiB");
    for (const int n : {16, 64}) {
        const double peak =
            reporter.Counter("BM_UpdateReadersLargeImage/" + std::to_string(n), "peak_rss_MiB");
        if (peak <= 0 || large <= 0) continue;
        std::printf(
            "memory with a %zu MiB image, %d readers: peak RSS %.1f MiB, %.2f MiB a reader above the "
            "one-reader "
            "run's %.1f MiB (goal: at most 2)\n",
            kLargeImage >> 20, n, peak, (peak - large) / (n - 1), large);
    }
    PrintRatio(reporter, "BM_UpdateReadersHistory/0/256", "BM_UpdateReadersHistory/0/1",
               "256 readers / 1 reader, the history on disk (wall time)", "goal: <= 1.25");
    PrintRatio(reporter, "BM_UpdateReadersHistory/1/256", "BM_UpdateReadersHistory/1/1",
               "256 readers / 1 reader, the history on tmpfs (wall time)", "goal: none");
    PrintRatio(reporter, "BM_UpdateReadersHistory/0/256", "BM_UpdateReadersHistory/1/256",
               "256 readers, the history on disk / on tmpfs (wall time)", "goal: none");
    // Counted where the benchmarks of the history ran (--benchmark_filter may have left them out).
    if (reporter.Ratio("BM_UpdateReadersHistory/0/256", "BM_UpdateReadersHistory/0/1") > 0) {
        for (const int n : {1, kReaders}) {
            const long syncs = CountSyncs(n);
            if (syncs < 0) {
                std::printf("syncs %d readers: not counted (strace is not installed, or the run failed)\n",
                            n);
                continue;
            }
            std::printf("syncs %d readers, the history on disk: %ld, %.2f a reader\n", n, syncs,
                        static_cast<double>(syncs) / n);
        }
    }
    benchmark::Shutdown();
    return 0;
}
