// The ACC upload of the update program against the simulated reader: how close the transfer
// engine comes to what the line allows.
//
// Serial (pseudo-terminal, line-rate pacing on): a 256 KiB image at 115200 baud and a 1 MiB
// image at 921600 baud, in the 1024-byte packets of a serial port. The limit of a
// stop-and-wait transfer is packet payload / ((request + reply bytes) x 10 / baud +
// turnaround); each case prints the upload phase's payload rate against it. A bare host (the
// same frames through ZVRLX_SendTransparent in a loop, nothing else) runs in the same process,
// so what the engine adds (progress, update log, frame building) shows as the difference of
// the two ratios.
//
// TCP (loopback): a 16 MiB image in 32000-byte packets; packets per second of the engine and
// of the bare host, against a loopback request/answer of the same sizes (32,012 bytes out, 8
// back) between two threads that do nothing else: what the machine's sockets allow. Goal: the
// engine at a quarter of the loopback's rate or more. The TCP cases run twice: with the
// simulated reader's command log keeping every byte (as the tests have it) and keeping the
// first bytes of each frame only.
//
// Every case runs three times, the repetitions of all cases interleaved at random (unless
// --benchmark_enable_random_interleaving says otherwise), and the ratios are of the medians.
//
// The engine's upload phase runs from the first packet's tick to the "OK" after the last
// packet, as the user sees it; the update log is written as in a real run. Each repetition is
// one update with a reader of its own (the reader reboots after the update).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/sim_reader_bench.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "simulator/firmware/image_version.h"
#include "simulator/reader_service.h"
#include "simulator/transport.h"
#include "update/fwupd_module.h"
#include "update/procedures/procedures.h"
#include "update/procedures/transfer_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kTcpPacket = 32000;
constexpr size_t kReplyBytes = 8;  // an upload answer: header, status, check
// The third argument of a case: 0, the simulated reader's command log keeps every byte of every
// frame, as in the tests; else the first bytes only (the 0x0F header), so that the memory the
// log takes fresh for a 16 MiB upload does not count as the host's time.
constexpr int64_t kLogHeaderBytes = 16;

// A reader with an ACC on a pseudo-terminal at `baud` (0: on TCP), and the connected reader.
struct Bench : zv::bench::SimReaderBench {
    bool Start(uint32_t baud, size_t commandLogDataLimit) {
        zv::sim::ServiceOptions o;
        if (commandLogDataLimit != 0) o.reader.commandLogDataLimit = commandLogDataLimit;
        o.reader.type = 45;
        o.reader.versions[zv::sim::Controller::Acc] = zv::sim::Version{1, 0, 0};
        zv::sim::fw::TransferSettings t;
        t.packetLength = baud != 0 ? 4096 : kTcpPacket;  // the serial cap makes 1024 of 4096
        t.maxTimeoutMs = 5000;
        t.flashBusyPolls = 0;
        o.reader.transfer[TARGET_ACC] = t;
        return SimReaderBench::Start(o, baud);
    }
};

// The upload phase as the caller of a file run sees it.
struct UploadClock {
    std::mutex mutex;
    Clock::time_point first, end;
    bool started = false, ended = false;
    int packets = 0;
};

int Watch(void* user, int, int type, int, int, const char* text) {
    auto* clock = static_cast<UploadClock*>(user);
    std::lock_guard<std::mutex> lock(clock->mutex);
    if (type == CALLBACK_PACKET) {
        if (!clock->started) clock->first = Clock::now();
        clock->started = true;
        ++clock->packets;
    } else if (type == CALLBACK_TEXT && clock->started && !clock->ended && text != nullptr) {
        clock->end = Clock::now();
        clock->ended = true;
    }
    return 0;
}

void Report(benchmark::State& state, double seconds, size_t bytes, int packets, size_t packet,
            uint32_t baud) {
    state.SetIterationTime(seconds);
    state.counters["payload_Bps"] = static_cast<double>(bytes) / seconds;
    state.counters["packets_per_s"] = packets / seconds;
    if (baud != 0) {
        const int64_t lineUs =
            zv::sim::LineTimeUs(packet + 12, kReplyBytes, baud, zv::sim::LinePacing{}.turnaroundUs);
        const double limit = static_cast<double>(packet) / (static_cast<double>(lineUs) / 1e6);
        state.counters["limit_Bps"] = limit;
        state.counters["ratio_to_limit"] = static_cast<double>(bytes) / seconds / limit;
    }
}

// UpdateAcc with its progress and update log, as a file run makes them.
void BM_EngineUpload(benchmark::State& state) {
    zv::os::SetTimeScale(1.0);
    const auto baud = static_cast<uint32_t>(state.range(0));
    const auto size = static_cast<size_t>(state.range(1));
    for (auto _ : state) {
        Bench bench;
        if (!bench.Start(baud, static_cast<size_t>(state.range(2)))) {
            state.SkipWithError(bench.error.c_str());
            return;
        }
        ZVDM_FwUpdModule module(&bench.reader);
        module.readerInfo = bench.reader.GetReaderInfo();
        UploadClock clock;
        module.runMode = RUN_FILE_CALLBACK;
        module.progressCallback = Watch;
        module.userData = &clock;
        const auto log =
            std::filesystem::temp_directory_path() / ("zvbench-acc-" + std::to_string(getpid()) + ".log");
        if (module.OpenUpdateLog(log.string()) != 0) {
            state.SkipWithError(module.updateLogProblem.c_str());
            return;
        }
        auto record = std::make_unique<FirmwareControllerRecord>();
        record->controllerType = CONTROLLER_ACC;
        record->data = zv::sim::fw::MakeTestImage(size, zv::sim::Version{2, 0, 0});
        record->dataSize = static_cast<int32_t>(size);
        record->firmwareVersion = "2.0.0";
        module.firmwareUpdateData.AddRecord(std::move(record));

        UpdateAcc(&module);
        module.CloseUpdateLog();
        std::filesystem::remove(log);
        if (module.GetLastError() != 0 || !clock.ended) {
            state.SkipWithError(("the update failed: " + module.GetErrorText(module.GetLastError())).c_str());
            return;
        }
        const double seconds = std::chrono::duration<double>(clock.end - clock.first).count();
        Report(state, seconds, size, clock.packets, static_cast<size_t>(module.packetLength), baud);
    }
}

// The same frames through the protocol library in a loop: what a host that adds nothing of
// its own reaches on this machine now.
void BM_BareHostUpload(benchmark::State& state) {
    zv::os::SetTimeScale(1.0);
    const auto baud = static_cast<uint32_t>(state.range(0));
    const auto size = static_cast<size_t>(state.range(1));
    const size_t packet = baud != 0 ? 1024 : kTcpPacket;
    for (auto _ : state) {
        Bench bench;
        if (!bench.Start(baud, static_cast<size_t>(state.range(2)))) {
            state.SkipWithError(bench.error.c_str());
            return;
        }
        bench.reader.WritePortSetting("Timeout", 5000);
        const int handle = bench.reader.GetReaderHandle();
        ZVRLX_SetReaderPara(handle, "LOGPROT", "0");  // as the engine has it during an upload
        const auto image = zv::sim::fw::MakeTestImage(size, zv::sim::Version{2, 0, 0});
        std::vector<uint8_t> frame;
        std::vector<uint8_t> reply(kSmallReply);
        const auto send = [&](const TransferRequest& request) {
            const int length = BuildTransferFrame(0xFF, request, frame);
            const int n = ZVRLX_SendTransparent(handle, frame.data(), length, reply.data(),
                                                static_cast<int>(reply.size()), 1, 0);
            return n >= 8 && reply[5] == 0;
        };
        if (!send({TARGET_ACC, FUNCTION_ACTIVATE, 0, 0, {}, FrameForm::Full})) {
            state.SkipWithError("activate failed");
            return;
        }
        int packets = 0;
        const auto t0 = Clock::now();
        for (size_t offset = 0; offset < image.size(); offset += packet) {
            const size_t n = std::min(packet, image.size() - offset);
            const uint8_t flags = offset + n < image.size() ? kTransferFlagMore : 0;
            const std::span<const uint8_t> data(image.data() + offset, n);
            if (!send({TARGET_ACC, FUNCTION_UPLOAD, flags, 0, data, FrameForm::Full})) {
                state.SkipWithError("upload failed");
                return;
            }
            ++packets;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        Report(state, seconds, size, packets, packet, baud);
    }
}

// Reads exactly n bytes; false when the peer is gone.
bool ReadExactly(int fd, uint8_t* data, size_t n) {
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::recv(fd, data + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool WriteExactly(int fd, const uint8_t* data, size_t n) {
    for (size_t sent = 0; sent < n;) {
        const ssize_t r = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
        if (r <= 0) return false;
        sent += static_cast<size_t>(r);
    }
    return true;
}

// The same number of exchanges as the TCP upload of `size` bytes, each a request of a full
// upload frame and an answer of an upload's answer, between this thread and an echoing one
// over loopback, with TCP_NODELAY on both ends as the protocol library and the reader have it.
void BM_LoopbackRequestAnswer(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(1));
    const size_t exchanges = (size + kTcpPacket - 1) / kTcpPacket;
    const size_t request = kTcpPacket + 12;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        state.SkipWithError("no loopback socket");
        return;
    }
    const int one = 1;
    std::thread peer([&] {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<uint8_t> in(request);
        const std::vector<uint8_t> answer(kReplyBytes, 0);
        while (ReadExactly(fd, in.data(), in.size()) && WriteExactly(fd, answer.data(), answer.size())) {
        }
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::vector<uint8_t> out(request, 0x5A);
    std::vector<uint8_t> answer(kReplyBytes);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (size_t i = 0; ok && i < exchanges; ++i)
            ok = WriteExactly(fd, out.data(), out.size()) && ReadExactly(fd, answer.data(), answer.size());
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        state.counters["packets_per_s"] = static_cast<double>(exchanges) / seconds;
    }
    ::close(fd);
    peer.join();
    ::close(listener);
    if (!ok) state.SkipWithError("the exchange failed");
}

void Cases(benchmark::internal::Benchmark* b) {
    b->Args({115200, 256 * 1024, 0})->Args({921600, 1024 * 1024, 0})->Args({0, 16 * 1024 * 1024, 0});
    b->Args({0, 16 * 1024 * 1024, kLogHeaderBytes});
    b->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BareHostUpload)->Apply(Cases);
BENCHMARK(BM_EngineUpload)->Apply(Cases);
BENCHMARK(BM_LoopbackRequestAnswer)
    ->Args({0, 16 * 1024 * 1024, 0})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the cases interleave unless the caller chooses otherwise, so a change of
    // load on a shared machine falls on every case alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::string_view(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!chosen) args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nEngine against the bare host (upload time, lower is better; 1.00 = nothing added):\n");
    const char* const kCases[] = {"115200/262144/0", "921600/1048576/0", "0/16777216/0", "0/16777216/16"};
    for (const char* c : kCases) {
        const double ratio =
            reporter.Ratio(std::string("BM_EngineUpload/") + c, std::string("BM_BareHostUpload/") + c);
        if (ratio > 0) std::printf("  %-16s %.3f\n", c, ratio);
    }
    std::printf("\nSerial, the upload's payload rate against the stop-and-wait line limit (goal >= 0.95):\n");
    for (const char* c : {"115200/262144/0", "921600/1048576/0"}) {
        for (const char* who : {"BM_BareHostUpload/", "BM_EngineUpload/"}) {
            const double ratio = reporter.Counter(std::string(who) + c, "ratio_to_limit");
            if (ratio > 0) std::printf("  %-20s %-16s %.3f\n", who, c, ratio);
        }
    }
    const double loopback = reporter.Counter("BM_LoopbackRequestAnswer/0/16777216/0", "packets_per_s");
    if (loopback > 0) {
        std::printf(
            "\nTCP/IP, packets per second against a loopback request/answer of the same sizes (%.0f/s):\n",
            loopback);
        for (const char* who : {"BM_BareHostUpload/0/16777216/0", "BM_EngineUpload/0/16777216/0",
                                "BM_BareHostUpload/0/16777216/16", "BM_EngineUpload/0/16777216/16"}) {
            const double rate = reporter.Counter(who, "packets_per_s");
            if (rate > 0)
                std::printf("  %-33s %8.0f/s  ratio %.3f (goal >= 0.25)\n", who, rate, rate / loopback);
        }
        std::printf(
            "  (/0: the simulated reader's command log keeps every byte; /16: the first 16 of each frame)\n");
    }
    benchmark::Shutdown();
    return 0;
}
