// The simulated reader's serial line: how close a host that adds nothing of its own comes
// to the stop-and-wait limit of the line when it uploads firmware packets (0x0F) over the
// pseudo-terminal with line-rate pacing on. The baseline is the limit itself, computed for
// the same frames: packet payload / (request and answer bytes x 10 / baud + turnaround).
// A ratio near 1 means the reader adds no latency of its own beyond the line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hostlibs/wire/wire.h"
#include "platform/os/time.h"
#include "simulator/firmware/transfer.h"
#include "simulator/reader_service.h"

namespace {

using namespace zv::sim;

speed_t Speed(uint32_t baud) {
    switch (baud) {
        case 921600:
            return B921600;
        case 460800:
            return B460800;
        case 115200:
            return B115200;
        default:
            return B38400;
    }
}

// A bare host on the slave side: writes a frame, reads its answer to the end.
class LineHost {
  public:
    LineHost(const std::string& path, uint32_t baud) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        t.c_cflag |= PARENB;  // 8E1, the reader's frame
        cfsetispeed(&t, Speed(baud));
        cfsetospeed(&t, Speed(baud));
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~LineHost() {
        if (fd_ >= 0) close(fd_);
    }
    // Status byte of the answer, or -1.
    int Exchange(const std::vector<uint8_t>& frame) {
        if (write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return -1;
        uint8_t buf[512];
        size_t have = 0;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return -1;
            const ssize_t n = read(fd_, buf + have, sizeof buf - have);
            if (n <= 0) return -1;
            have += static_cast<size_t>(n);
            const int expected = zv::wire::ExpectedFrameLength(buf, have);
            if (expected < 0) return -1;
            if (expected > 0 && have >= static_cast<size_t>(expected)) return buf[5];
        }
    }

  private:
    int fd_ = -1;
};

std::vector<uint8_t> TransferFrame(uint8_t function, uint8_t flags, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body(5 + data.size());
    body[0] = zv::sim::fw::kTargetAcc;
    body[1] = function;
    body[2] = flags;
    std::copy(data.begin(), data.end(), body.begin() + 5);
    return zv::wire::BuildFrame(zv::wire::FrameKind::Advanced, 0xFF, zv::sim::fw::kCmdFirmwareTransfer, body);
}

void BM_PacedUpload(benchmark::State& state) {
    zv::os::SetTimeScale(1.0);
    const auto baud = static_cast<uint32_t>(state.range(0));
    const bool paced = state.range(1) != 0;
    const size_t packet = 1024;
    ServiceOptions o;
    o.reader.type = 45;
    o.reader.baud = baud;
    o.reader.versions[Controller::Acc] = Version{1, 0, 0};
    o.pty = true;
    o.linePacing.enabled = paced;
    std::string error;
    auto service = ReaderService::Start(o, &error);
    if (!service) {
        state.SkipWithError(error.c_str());
        return;
    }
    LineHost host(service->PtyPath(), baud);
    if (host.Exchange(TransferFrame(zv::sim::fw::kFnActivate, 0, {})) != 0) {
        state.SkipWithError("activate failed");
        return;
    }
    const auto frame = TransferFrame(zv::sim::fw::kFnUpload, zv::sim::fw::kFlagMorePackets,
                                     std::vector<uint8_t>(packet, 0x5A));
    const int64_t limitUs = LineTimeUs(frame.size(), 8, baud, LinePacing{}.turnaroundUs);
    int64_t packets = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (host.Exchange(frame) != 0) {
            state.SkipWithError("upload failed");
            break;
        }
        ++packets;
    }
    const double tookUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    const double rate = packets * static_cast<double>(packet) / (tookUs / 1e6);
    const double limit = static_cast<double>(packet) / (static_cast<double>(limitUs) / 1e6);
    state.counters["payload_Bps"] = rate;
    state.counters["limit_Bps"] = limit;
    state.counters["ratio_to_limit"] = rate / limit;
}
BENCHMARK(BM_PacedUpload)
    ->Args({115200, 1})
    ->Args({460800, 1})
    ->Args({921600, 1})
    ->Args({921600, 0})  // the pseudo-terminal's own round trip, for comparison
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
