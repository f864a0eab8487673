// The Kermit packets of a WLAN module's image, made one at a time as the update sends them
// (KermitSender) and as one list (KermitBuildPackets), for images of 8 MiB and 64 MiB.
// Goal: linear growth, a ratio 64 MiB / 8 MiB of about 8 for both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "update/procedures/kermit.h"

namespace {

// Fills one buffer on first use and keeps it for the whole process. It only grows, so a smaller
// request gets the larger buffer back and callers pass their own size along. Growing may move the
// bytes, which would invalidate pointers taken earlier; asking for 64 everywhere avoids that.
const std::vector<uint8_t>& Image(size_t mib) {
    static std::vector<uint8_t> image;
    if (image.size() < (mib << 20)) {
        image.resize(mib << 20);
        // The fixed seed gives the same bytes in every run, so results stay comparable.
        std::mt19937 random(140);
        for (auto& b : image) b = static_cast<uint8_t>(random());
    }
    return image;
}

void BenchSender(benchmark::State& state) {
    // The argument is in MiB: 8 becomes 8 << 20 = 8388608 bytes, the front part of the 64 MiB
    // buffer.
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    const std::vector<uint8_t>& image = Image(64);
    KermitSession session;
    for (auto _ : state) {
        KermitSender sender(session, "wlan.fw.bin", image.data(), size);
        KermitPacket packet;
        size_t bytes = 0;
        while (sender.Next(packet)) bytes += packet.length;
        benchmark::DoNotOptimize(bytes);
    }
}

// Unlike BenchSender, this makes a new session in each iteration, so its setup and teardown are
// timed too.
void BenchList(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    const std::vector<uint8_t>& image = Image(64);
    for (auto _ : state) {
        KermitSession session;
        benchmark::DoNotOptimize(KermitBuildPackets(session, "wlan.fw.bin", image.data(), size));
        benchmark::DoNotOptimize(session.PacketCount());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Filled before any benchmark starts, so later calls return at once.
    Image(64);
    for (const int mib : {8, 64}) {
        benchmark::RegisterBenchmark("BM_KermitSender", BenchSender)
            ->Arg(mib)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_KermitList", BenchList)
            ->Arg(mib)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Eight times the bytes: linear work gives about 8, quadratic work would give about 64.
    PrintRatio(reporter, "BM_KermitSender/64", "BM_KermitSender/8", "packets made as sent, 64 MiB / 8 MiB",
               "goal about 8: linear");
    PrintRatio(reporter, "BM_KermitList/64", "BM_KermitList/8", "packet list, 64 MiB / 8 MiB",
               "goal about 8: linear");
    benchmark::Shutdown();
    return 0;
}
