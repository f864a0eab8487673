// What a stop costs: per family of procedures and the port its sample file is made for, the time
// from a cancel (as a signal or the wizard's close gives it) to the end of the run, with the
// cancel at the first, a middle and the last packet of the upload. A family whose flash the
// upload does not touch (the ACC keeps its upload aside) stops at once; every other one finishes
// what it started (the rest of the upload, update flash, reset, the reboot wait) first.
//
// The baseline of each case, in the same run: the same update without a stop, timed from its
// first packet to its end. The ratio printed is the stop's cost against it: about 0 for a family
// that stops at once, up to about 1 for one that finishes from its first packet on.
//
// The sample files of data/firmware stand for the families (one reader type each, on the port
// the file is made for, two on a serial line too). The clock runs at a fifth (ZV_TIME_SCALE is not read here): the waits
// and pauses shrink, every answer window keeps its second of real time. Figures are real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/sim_reader_bench.h"
#include "platform/os/time.h"
#include "tests/samples/sample_firmware.h"
#include "update/fwupd_module.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTimeScale = 0.2;

// The families: a sample each, on the port it is made for (and two on a serial line as well).
struct Case {
    const char* sample;
    uint32_t port;  // 0 TCP, zv::bench::kUsb, else a serial line at that baud rate
};
constexpr uint32_t kSerial = 115200;
constexpr Case kCases[] = {
    {"rm84-acc-1.9.0.ulvo.fw.xml", zv::bench::kUsb},  // UpdateAcc
    {"rm84-acc-1.9.0.ulvo.fw.xml", kSerial},
    {"rm44-acc-2.0.0.ulvo.fw.xml", 0},                // UpdateAccPartitions
    {"rm84-bl-1.3.0.ulvo.fw.xml", 0},                 // UpdateBlType84
    {"rm84-rfc-2.6.0.ulvo.fw.xml", zv::bench::kUsb},  // UpdateRfcType82 (flash loader)
    {"rm84-rfc-2.6.0.ulvo.fw.xml", kSerial},
    {"rm45-rfc-2.6.0.ulvo.fw.xml", 0},                // UpdateRfcBanks
    {"rm84-kb-1.4.0.ulvo.fw.xml", zv::bench::kUsb},   // UpdateKeyboardController
    {"rm44-fpga-2.6.0.ulvo.fw.xml", 0},               // UpdateRfcFpga
    {"rm43-led-1.1.0.ulvo.fw.xml", 0},                // UpdateLedController (through the reader)
    {"rm140-wlan-2.2.0.ulvo.fw.xml", zv::bench::kUsb},  // UpdateWlanKermit
};

enum Position : int { kNoStop = 0, kFirst = 1, kMiddle = 2, kLast = 3 };
constexpr const char* kPositionNames[] = {"whole run", "first packet", "middle packet", "last packet"};

const samples::SampleFirmwareFile* SampleNamed(const std::string& name) {
    for (const auto& file : samples::SampleFirmwareFiles())
        if (name == file.name) return &file;
    return nullptr;
}

std::string SampleDir() {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    return std::string(source != nullptr ? source : ZV_BENCH_SOURCE_DIR) + "/data/firmware/";
}

// The run as its caller sees it: the first packet, and the cancel at the packet of `at`.
struct StopWatch {
    ZVDM_FwUpdModule* module = nullptr;
    Position at = kNoStop;
    std::mutex mutex;
    bool started = false, given = false;
    Clock::time_point first, cancelled;
};

int Watch(void* user, int, int type, int n, int total, const char*) {
    auto* watch = static_cast<StopWatch*>(user);
    if (type != CALLBACK_PACKET || n <= 0) return 0;
    std::lock_guard<std::mutex> lock(watch->mutex);
    if (!watch->started) watch->first = Clock::now();
    watch->started = true;
    const int wanted = watch->at == kFirst ? 1 : watch->at == kMiddle ? std::max(1, (total + 1) / 2) : total;
    if (watch->at != kNoStop && !watch->given && n == wanted) {
        watch->given = true;
        watch->cancelled = Clock::now();
        watch->module->RequestCancel();
    }
    return 0;
}

const char* PortName(uint32_t port) {
    return port == 0 ? "tcp" : port == zv::bench::kUsb ? "usb" : "serial";
}

// One update of the sample, stopped at `at` (or not); the seconds from the stop (or, without
// one, from the first packet) to the run's end.
void BM_Stop(benchmark::State& state) {
    zv::os::SetTimeScale(kTimeScale);
    const Case& c = kCases[state.range(0)];
    const auto* file = SampleNamed(c.sample);
    const auto at = static_cast<Position>(state.range(1));
    if (file == nullptr) {
        state.SkipWithError("no such sample");
        return;
    }
    state.SetLabel(std::string(file->name) + " " + PortName(c.port) + ", " + kPositionNames[at]);
    const std::string path = SampleDir() + file->name;
    for (auto _ : state) {
        zv::bench::SimReaderBench bench;
        zv::sim::ServiceOptions o;
        o.reader = samples::ReaderOptionsFor(*file);
        o.reader.bootMs = 2000;
        if (!bench.Start(o, c.port)) {
            state.SkipWithError(bench.error.c_str());
            return;
        }
        const auto logs = std::filesystem::temp_directory_path() / ("zvbench-stop-" + std::to_string(getpid()));
        std::filesystem::create_directories(logs);
        ZVDM_FwUpdModule module(&bench.reader);
        StopWatch watch;
        watch.module = &module;
        watch.at = at;
        int mode = RUN_FILE_CALLBACK | RUN_FLAG_THREAD;
        if (c.port > zv::bench::kUsb) mode |= RUN_FLAG_NO_BAUD_SEARCH;
        if (module.Run(&watch, path.c_str(), nullptr, logs.c_str(), mode, Watch) != 0) {
            state.SkipWithError("the run did not start");
            return;
        }
        module.WaitForUpdateThread(zv::os::kInfinite);
        const auto end = Clock::now();
        std::filesystem::remove_all(logs);
        std::lock_guard<std::mutex> lock(watch.mutex);
        if (!watch.started || (at != kNoStop && !watch.given)) {
            state.SkipWithError("the upload was not seen");
            return;
        }
        const auto from = at == kNoStop ? watch.first : watch.cancelled;
        state.SetIterationTime(std::chrono::duration<double>(end - from).count());
    }
}

void Cases(benchmark::internal::Benchmark* b) {
    for (int s = 0; s < static_cast<int>(std::size(kCases)); ++s)
        for (int at = kNoStop; at <= kLast; ++at) b->Args({s, at});
}

BENCHMARK(BM_Stop)->Apply(Cases)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nWhat a stop costs, against the same update without a stop from its first packet:\n");
    for (int s = 0; s < static_cast<int>(std::size(kCases)); ++s) {
        const std::string base = "BM_Stop/" + std::to_string(s) + "/0";
        const auto* file = SampleNamed(kCases[s].sample);
        const auto baseTime = reporter.times.find(base);
        if (file == nullptr || baseTime == reporter.times.end()) continue;
        std::printf("%-30s %-6s whole %8.0f ms", file->name, PortName(kCases[s].port), baseTime->second);
        for (int at = kFirst; at <= kLast; ++at) {
            const std::string name = "BM_Stop/" + std::to_string(s) + "/" + std::to_string(at);
            const auto t = reporter.times.find(name);
            if (t == reporter.times.end()) continue;
            std::printf("  %s %6.0f ms (ratio %.2f)", kPositionNames[at], t->second,
                        reporter.Ratio(name, base));
        }
        std::printf("\n");
    }
    return 0;
}
