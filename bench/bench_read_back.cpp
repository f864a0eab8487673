// What the read of the reader's information after a run costs, against a whole run of the
// update driver on the same port: a type-45 reader with an ACC, a 64 KiB ACC image, the
// update with the reboot wait (as a run with a further record or Repeat makes it), and then the
// read that judges every controller by the versions the reader tells.
//
// Each case times one whole driver run (ExecuteUpdates), and within it the read after the run
// (from its title "Reading the Reader's information after the update..." to its end). The
// serial cases pace the simulated reader's answers at the line rate. Prints per port the share
// of the run the read takes, and its time in milliseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/sim_reader_bench.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "simulator/firmware/image_version.h"
#include "simulator/reader_service.h"
#include "update/fwupd_module.h"
#include "update/procedures/transfer_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageBytes = 64 * 1024;
constexpr const char* kReadTitle = "Reading the Reader's information after the update...";
using zv::bench::kUsb;

// A type-45 reader with an ACC at 1.0.0 that boots in 200 ms, on the port `baud` names.
struct Bench : zv::bench::SimReaderBench {
    bool Start(uint32_t baud) {
        zv::sim::ServiceOptions o;
        o.reader.type = 45;
        o.reader.bootMs = 200;
        o.reader.versions[zv::sim::Controller::Acc] = zv::sim::Version{1, 0, 0};
        zv::sim::fw::TransferSettings t;
        t.packetLength = 4096;
        t.maxTimeoutMs = 5000;
        t.flashBusyPolls = 0;
        o.reader.transfer[TARGET_ACC] = t;
        return SimReaderBench::Start(o, baud);
    }
};

// The read after the run, as its texts show it.
struct ReadClock {
    std::mutex mutex;
    Clock::time_point start, end;
    bool started = false, ended = false;
};

int Watch(void* user, int, int type, int, int, const char* text) {
    auto* clock = static_cast<ReadClock*>(user);
    if (type != CALLBACK_TEXT || text == nullptr) return 0;
    std::lock_guard<std::mutex> lock(clock->mutex);
    if (!clock->started && std::string(text).find(kReadTitle) != std::string::npos) {
        clock->start = Clock::now();
        clock->started = true;
    } else if (clock->started && !clock->ended) {
        clock->end = Clock::now();
        clock->ended = true;
    }
    return 0;
}

// The whole run; `readBack` true times only the read within it.
void Run(benchmark::State& state, bool readBack) {
    zv::os::SetTimeScale(1.0);
    const auto baud = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        Bench bench;
        if (!bench.Start(baud)) {
            state.SkipWithError(bench.error.c_str());
            return;
        }
        ZVDM_FwUpdModule module(&bench.reader);
        module.TakeReaderInfo(bench.reader.GetReaderInfo());
        if (module.RecordConnectionSettings() != 0) {
            state.SkipWithError("no connection settings");
            return;
        }
        ReadClock clock;
        module.SetRunMode(RUN_FILE_CALLBACK);
        module.SetProgressCallback(Watch, &clock);
        module.SetReconnectAlways(true);  // the reboot wait, as with a further record or Repeat
        module.SetImagesPrepared(true);
        const auto log = std::filesystem::temp_directory_path() /
                         ("zvbench-read-back-" + std::to_string(getpid()) + ".log");
        if (module.OpenUpdateLog(log.string()) != 0) {
            state.SkipWithError(module.Logs().updateLogProblem.c_str());
            return;
        }
        auto record = std::make_unique<FirmwareControllerRecord>();
        record->controllerType = CONTROLLER_ACC;
        record->data = zv::sim::fw::MakeTestImage(kImageBytes, zv::sim::Version{2, 0, 0});
        record->dataSize = static_cast<int32_t>(kImageBytes);
        record->firmwareVersion = "2.0.0";
        module.AddUpdateItem(std::move(record));

        const auto started = Clock::now();
        const int result = module.ExecuteUpdates();
        const auto ended = Clock::now();
        module.CloseUpdateLog();
        std::filesystem::remove(log);
        if (result != 0 || !clock.ended || module.Outcomes().empty() || module.Outcomes()[0].now != "2.0.0") {
            state.SkipWithError(("the run failed: " + module.GetErrorText(result)).c_str());
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(readBack ? clock.end - clock.start : ended - started).count());
    }
}

void BM_Run(benchmark::State& state) {
    Run(state, false);
}
void BM_ReadBack(benchmark::State& state) {
    Run(state, true);
}

// 0: TCP; 1: USB; serial at 38400 and 115200 baud.
BENCHMARK(BM_Run)->Arg(0)->Arg(kUsb)->Arg(38400)->Arg(115200)->UseManualTime()->Iterations(3)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ReadBack)
    ->Arg(0)
    ->Arg(kUsb)
    ->Arg(38400)
    ->Arg(115200)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string port : {"0", "1", "38400", "115200"}) {
        const std::string name = port == "0"   ? std::string("TCP")
                                 : port == "1" ? std::string("USB")
                                               : "serial " + port + " baud";
        const double share = reporter.Ratio("BM_ReadBack/" + port, "BM_Run/" + port);
        if (share > 0)
            std::printf(
                "ratio read after the run / whole run, %s = %.4f (%.1f ms of %.0f ms; measured, no goal)\n",
                name.c_str(), share, reporter.times["BM_ReadBack/" + port], reporter.times["BM_Run/" + port]);
    }
    benchmark::Shutdown();
    return 0;
}
