// The serial baud-rate search with nobody on the line: its 54 probes (nine baud rates, three
// character frames, both protocol frames) each wait their 300-ms time-out, and the search should
// add no waits of its own. Baseline: the same line work done with the serial library alone (each
// character frame and baud rate set, two unanswered 0x52 frames at each). Goal: ratio about 1.
// Both run at a time scale of 0.1: nobody has to answer, and the ratio does not depend on it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "hostlibs/wire/wire.h"
#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "platform/zvcom.h"

namespace {

constexpr int kPortNumber = 7;
constexpr int kProbeTimeoutMs = 300;
constexpr const char* kBaudRates[] = {"921600", "460800", "230400", "115200", "57600",
                                      "38400",  "19200",  "9600",   "4800"};
constexpr const char* kCharFrames[] = {"8E1", "8N1", "8O1"};

// A pseudo-terminal that nobody reads or answers, as port kPortNumber.
class SilentLine {
  public:
    SilentLine() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string map = std::to_string(kPortNumber) + "=" + ptsname(master_);
        setenv("ZVCOM_PORTS", map.c_str(), 1);
    }
    bool Ok() const { return master_ >= 0; }

  private:
    int master_ = -1;  // kept open for the life of the program
};

SilentLine& Line() {
    static SilentLine line;
    return line;
}

void BM_SearchWithoutReader(benchmark::State& state) {
    zv::os::SetTimeScale(0.1);
    ZVDM_RLXReaderModule reader;
    if (!Line().Ok() || reader.OpenSerialPort(kPortNumber) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        if (reader.DetectBaudRate(nullptr, kProbeTimeoutMs, 3, nullptr, nullptr) !=
            ZVDM_ERR_NO_READER_FOUND) {
            state.SkipWithError("somebody answered");
            break;
        }
    }
    reader.ClosePort();
}
BENCHMARK(BM_SearchWithoutReader)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_UnansweredFrames(benchmark::State& state) {
    zv::os::SetTimeScale(0.1);
    ZVDM_RLXReaderModule reader;
    if (!Line().Ok() || reader.OpenSerialPort(kPortNumber) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    auto setPara =
        reinterpret_cast<decltype(&ZVCOM_SetPortPara)>(reader.GetComLibFunction(FN_ZVCOM_SetPortPara));
    auto transceive =
        reinterpret_cast<decltype(&ZVCOM_Transceive)>(reader.GetComLibFunction(FN_ZVCOM_Transceive));
    const int port = reader.GetPortHandle();
    setPara(port, "Timeout", std::to_string(kProbeTimeoutMs).c_str());
    const std::vector<uint8_t> frames[2] = {
        zv::wire::BuildFrame(zv::wire::FrameKind::Standard, 0xFF, 0x52, {}),
        zv::wire::BuildFrame(zv::wire::FrameKind::Advanced, 0xFF, 0x52, {}),
    };
    uint8_t answer[64];
    for (auto _ : state) {
        for (const char* charFrame : kCharFrames) {
            setPara(port, "Frame", charFrame);
            for (const char* baud : kBaudRates) {
                setPara(port, "Baud", baud);
                for (const auto& frame : frames)
                    transceive(port, frame.data(), static_cast<int>(frame.size()), answer, sizeof answer);
            }
        }
    }
    reader.ClosePort();
}
BENCHMARK(BM_Baseline_UnansweredFrames)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, "BM_SearchWithoutReader", "BM_Baseline_UnansweredFrames",
               "baud-rate search without a reader / its probes' own time-outs", "goal about 1");
    return 0;
}
