// The ACC upload of the update program against the simulated reader: how close the transfer
// engine comes to what the line allows, and where the host's time goes.
//
// Serial (pseudo-terminal, line-rate pacing on): a 256 KiB image at 115200 baud and a 1 MiB
// image at 921600 baud, in the 1024-byte packets of a serial port. The limit of a
// stop-and-wait transfer is packet payload / ((request + reply bytes) x 10 / baud +
// turnaround); each case prints the upload phase's payload rate against it. A bare host (the
// same frames through ZVRLX_SendTransparent in a loop, nothing else) runs in the same process,
// so what the engine adds (progress, update log, frame building) shows as the difference of
// the two ratios.
//
// TCP (loopback) and USB (the simulated device's socket): a 24 MiB image in 32000-byte
// packets, a window long enough for the rate to settle; packets per second of the engine and of
// the bare host, against a ping-pong of the same sizes (32,012 bytes out, 8 back; on USB each in
// its packet with the channel byte) between two threads that do nothing else: what the
// machine's sockets allow. Goal: the engine at 0.45 of the ping-pong's rate or more. Beside the
// rate, each case gives the host's own CPU time per packet: the user and system time of the
// thread that uploads (the simulated reader runs on threads of its own), over the packets of the
// window; the ping-pong's is its client thread's. Goal: the engine's at most twice the bare
// client's. A rate far under the goal with the CPU per packet near it says the time is lost
// outside the host (the simulated reader, the scheduler); a high CPU per packet says it is the
// host's own.
//
// The two sides of every case run on two processors of their own (the peer, or the simulated
// reader, on one; the uploading thread on the other) where the process may use two: left to the
// scheduler, the ping-pong ran now at 22,000, now at 65,000 exchanges a second, as its two threads
// happened to share a processor's caches or not, and the ratios with it.
//
// Every case runs five times, the repetitions of all cases interleaved at random (unless
// --benchmark_enable_random_interleaving says otherwise), and the ratios are of the medians.
//
// The engine's upload phase runs from the first packet's tick to the "OK" after the last
// packet, as the user sees it; the update log is written as in a real run. Each repetition is
// one update with a reader of its own (the reader reboots after the update).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using Clock = std::chrono::steady_clock;
using zv::bench::kUsb;

constexpr uint16_t kStreamPacket = 32000;           // TCP and USB
constexpr int64_t kStreamImage = 24 * 1024 * 1024;  // long enough a window to be steady
constexpr size_t kReplyBytes = 8;                   // an upload answer: header, status, check

// CPU time the calling thread has used so far, user and system apart.
struct ThreadCpu {
    double userUs = 0;
    double systemUs = 0;

    static ThreadCpu Now() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return {static_cast<double>(u.ru_utime.tv_sec) * 1e6 + static_cast<double>(u.ru_utime.tv_usec),
                static_cast<double>(u.ru_stime.tv_sec) * 1e6 + static_cast<double>(u.ru_stime.tv_usec)};
    }
    ThreadCpu operator-(const ThreadCpu& o) const { return {userUs - o.userUs, systemUs - o.systemUs}; }
};

// The host's CPU per packet beside the rate: what it costs the host to move a packet, whatever
// the other end does meanwhile.
void ReportCpu(benchmark::State& state, const ThreadCpu& used, int packets) {
    if (packets <= 0) return;
    state.counters["cpu_us_per_packet"] = (used.userUs + used.systemUs) / packets;
    state.counters["user_us_per_packet"] = used.userUs / packets;
    state.counters["sys_us_per_packet"] = used.systemUs / packets;
}

// A reader with an ACC on a pseudo-terminal at `baud`, on TCP (0) or on USB (kUsb), and the
// connected reader.
// Puts the two sides of a case on two processors: the threads started between PeerSide() and
// HostSide() (and the threads they start) run on the first, the calling thread then on the
// second. Gives the calling thread its processors back at the end. Without two processors to
// choose from it leaves everything where it is.
class TwoSides {
  public:
    TwoSides() {
        CPU_ZERO(&all_);
        if (sched_getaffinity(0, sizeof all_, &all_) != 0 || CPU_COUNT(&all_) < 2) return;
        int found = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
            if (CPU_ISSET(cpu, &all_)) cpus_[found++] = cpu;
        placed_ = true;
    }
    ~TwoSides() {
        if (placed_) sched_setaffinity(0, sizeof all_, &all_);
    }
    TwoSides(const TwoSides&) = delete;
    TwoSides& operator=(const TwoSides&) = delete;
    void PeerSide() const { Pin(cpus_[0]); }
    void HostSide() const { Pin(cpus_[1]); }

  private:
    void Pin(int cpu) const {
        if (!placed_) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    cpu_set_t all_;
    int cpus_[2] = {0, 0};
    bool placed_ = false;
};

struct Bench : zv::bench::SimReaderBench {
    bool Start(uint32_t baud) {
        zv::sim::ServiceOptions o;
        o.reader.type = 45;
        o.reader.bootMs = 200;  // the reboot after the update is no part of any measure
        o.reader.versions[zv::sim::Controller::Acc] = zv::sim::Version{1, 0, 0};
        zv::sim::fw::TransferSettings t;
        t.packetLength = IsSerial(baud) ? 4096 : kStreamPacket;  // the serial cap makes 1024 of 4096
        t.maxTimeoutMs = 5000;
        t.flashBusyPolls = 0;
        t.presentAhead = t.flashCapacity;  // no packet of the window waits for the reader's pages
        o.reader.transfer[TARGET_ACC] = t;
        return SimReaderBench::Start(o, baud);
    }
    static bool IsSerial(uint32_t baud) { return baud != 0 && baud != kUsb; }
};

// The upload phase as the caller of a file run sees it, and the CPU the uploading thread used
// in it.
struct UploadClock {
    std::mutex mutex;
    Clock::time_point first, end;
    ThreadCpu cpuFirst, cpuEnd;
    std::thread::id uploader;
    bool started = false, ended = false, sameThread = true;
    int packets = 0;
};

int Watch(void* user, int, int type, int, int, const char* text) {
    auto* clock = static_cast<UploadClock*>(user);
    std::lock_guard<std::mutex> lock(clock->mutex);
    if (type == CALLBACK_PACKET) {
        if (!clock->started) {
            clock->first = Clock::now();
            clock->cpuFirst = ThreadCpu::Now();
        }
        clock->started = true;
        clock->sameThread = clock->sameThread && std::this_thread::get_id() == clock->uploader;
        ++clock->packets;
    } else if (type == CALLBACK_TEXT && clock->started && !clock->ended && text != nullptr) {
        clock->end = Clock::now();
        clock->cpuEnd = ThreadCpu::Now();
        clock->sameThread = clock->sameThread && std::this_thread::get_id() == clock->uploader;
        clock->ended = true;
    }
    return 0;
}

void Report(benchmark::State& state, double seconds, size_t bytes, int packets, size_t packet,
            uint32_t baud) {
    state.SetIterationTime(seconds);
    state.counters["payload_Bps"] = static_cast<double>(bytes) / seconds;
    state.counters["packets_per_s"] = packets / seconds;
    if (Bench::IsSerial(baud)) {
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
        const TwoSides sides;
        Bench bench;
        sides.PeerSide();
        const bool started = bench.Start(baud);
        sides.HostSide();
        if (!started) {
            state.SkipWithError(bench.error.c_str());
            return;
        }
        ZVDM_FwUpdModule module(&bench.reader);
        module.TakeReaderInfo(bench.reader.GetReaderInfo());
        UploadClock clock;
        clock.uploader = std::this_thread::get_id();
        module.SetRunMode(RUN_FILE_CALLBACK);
        module.SetProgressCallback(Watch, &clock);
        const auto log =
            std::filesystem::temp_directory_path() / ("zvbench-acc-" + std::to_string(getpid()) + ".log");
        if (module.OpenUpdateLog(log.string()) != 0) {
            state.SkipWithError(module.Logs().updateLogProblem.c_str());
            return;
        }
        auto record = std::make_unique<FirmwareControllerRecord>();
        record->controllerType = CONTROLLER_ACC;
        record->data = zv::sim::fw::MakeTestImage(size, zv::sim::Version{2, 0, 0});
        record->dataSize = static_cast<int32_t>(size);
        record->firmwareVersion = "2.0.0";
        module.AddUpdateItem(std::move(record));

        RunProcedure(UpdateAcc, module);
        module.CloseUpdateLog();
        std::filesystem::remove(log);
        if (module.GetLastError() != 0 || !clock.ended) {
            state.SkipWithError(("the update failed: " + module.GetErrorText(module.GetLastError())).c_str());
            return;
        }
        const double seconds = std::chrono::duration<double>(clock.end - clock.first).count();
        Report(state, seconds, size, clock.packets, static_cast<size_t>(module.Progress().packetLength),
               baud);
        // The ticks between the first and the end: the packets of the window but the first.
        if (clock.sameThread) ReportCpu(state, clock.cpuEnd - clock.cpuFirst, clock.packets - 1);
    }
}

// The same frames through the protocol library in a loop: what a host that adds nothing of
// its own reaches on this machine now.
void BM_BareHostUpload(benchmark::State& state) {
    zv::os::SetTimeScale(1.0);
    const auto baud = static_cast<uint32_t>(state.range(0));
    const auto size = static_cast<size_t>(state.range(1));
    const size_t packet = Bench::IsSerial(baud) ? 1024 : kStreamPacket;
    for (auto _ : state) {
        const TwoSides sides;
        Bench bench;
        sides.PeerSide();
        const bool started = bench.Start(baud);
        sides.HostSide();
        if (!started) {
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
        const ThreadCpu cpu0 = ThreadCpu::Now();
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
        const ThreadCpu used = ThreadCpu::Now() - cpu0;
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        Report(state, seconds, size, packets, packet, baud);
        ReportCpu(state, used, packets);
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

// Two connected sockets of the kind a transport uses: TCP over loopback with TCP_NODELAY on
// both ends, as the protocol library and the reader have it; for USB a pair of sequenced-packet
// Unix sockets, as the simulated device's.
bool Connect(uint32_t kind, int& client, int& server) {
    if (kind == kUsb) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
        client = fds[0];
        server = fds[1];
        return true;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int one = 1;
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(listener, 1) == 0 &&
                    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    (server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;
    ::close(listener);
    if (!ok) return false;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// The same number of exchanges as the upload of `size` bytes, each a request of a full upload
// frame and an answer of an upload's answer, between this thread and an echoing one that does
// nothing else. On USB each is one packet with its channel byte in front.
void BM_PingPong(benchmark::State& state) {
    const auto kind = static_cast<uint32_t>(state.range(0));
    const auto size = static_cast<size_t>(state.range(1));
    const size_t exchanges = (size + kStreamPacket - 1) / kStreamPacket;
    const size_t channel = kind == kUsb ? 1 : 0;
    const size_t request = channel + kStreamPacket + 12;
    const size_t answerBytes = channel + kReplyBytes;
    int fd = -1, peerFd = -1;
    if (!Connect(kind, fd, peerFd)) {
        if (fd >= 0) ::close(fd);
        state.SkipWithError("no socket pair");
        return;
    }
    const TwoSides sides;
    sides.PeerSide();
    std::thread peer([&] {
        std::vector<uint8_t> in(request);
        const std::vector<uint8_t> answer(answerBytes, 0);
        for (;;) {
            // A packet socket gives a packet a read; a stream the bytes as they come.
            const bool ok = kind == kUsb
                                ? ::recv(peerFd, in.data(), in.size(), 0) == static_cast<ssize_t>(request)
                                : ReadExactly(peerFd, in.data(), in.size());
            if (!ok || !WriteExactly(peerFd, answer.data(), answer.size())) break;
        }
        ::close(peerFd);
    });
    sides.HostSide();
    bool ok = true;
    std::vector<uint8_t> out(request, 0x5A);
    std::vector<uint8_t> answer(answerBytes);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const ThreadCpu cpu0 = ThreadCpu::Now();
        for (size_t i = 0; ok && i < exchanges; ++i)
            ok = WriteExactly(fd, out.data(), out.size()) && ReadExactly(fd, answer.data(), answer.size());
        const ThreadCpu used = ThreadCpu::Now() - cpu0;
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        state.counters["packets_per_s"] = static_cast<double>(exchanges) / seconds;
        ReportCpu(state, used, static_cast<int>(exchanges));
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    peer.join();
    if (!ok) state.SkipWithError("the exchange failed");
}

void Cases(benchmark::internal::Benchmark* b) {
    b->Args({115200, 256 * 1024})->Args({921600, 1024 * 1024});
    b->Args({0, kStreamImage})->Args({kUsb, kStreamImage});
    b->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BareHostUpload)->Apply(Cases);
BENCHMARK(BM_EngineUpload)->Apply(Cases);
BENCHMARK(BM_PingPong)
    ->Args({0, kStreamImage})
    ->Args({kUsb, kStreamImage})
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One line of the TCP/USB table: the rate against the ping-pong's, the CPU per packet against
// its client's.
void PrintStream(const RatioReporter& reporter, const char* what, const std::string& name,
                 const std::string& pingPong, const char* rateGoal, const char* cpuGoal) {
    const double rate = reporter.Counter(name, "packets_per_s");
    const double base = reporter.Counter(pingPong, "packets_per_s");
    const double cpu = reporter.Counter(name, "cpu_us_per_packet");
    const double baseCpu = reporter.Counter(pingPong, "cpu_us_per_packet");
    if (rate <= 0) return;
    std::printf("  %-10s %8.0f/s", what, rate);
    if (base > 0) std::printf("  ratio %.3f%s", rate / base, rateGoal);
    if (cpu > 0) {
        std::printf("  CPU %6.1f us/packet (user %.1f, sys %.1f)", cpu,
                    reporter.Counter(name, "user_us_per_packet"),
                    reporter.Counter(name, "sys_us_per_packet"));
        if (baseCpu > 0 && name != pingPong) std::printf(", %.2f of the client's%s", cpu / baseCpu, cpuGoal);
    }
    std::printf("\n");
}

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
    const std::string stream = "/" + std::to_string(kStreamImage);
    std::printf("\nEngine against the bare host (upload time, lower is better; 1.00 = nothing added):\n");
    const std::string kCases[] = {"115200/262144", "921600/1048576", "0" + stream,
                                  std::to_string(kUsb) + stream};
    for (const std::string& c : kCases) {
        const double ratio = reporter.Ratio("BM_EngineUpload/" + c, "BM_BareHostUpload/" + c);
        if (ratio > 0) std::printf("  %-16s %.3f\n", c.c_str(), ratio);
    }
    std::printf("\nSerial, the upload's payload rate against the stop-and-wait line limit (goal >= 0.95):\n");
    for (const char* c : {"115200/262144", "921600/1048576"}) {
        for (const char* who : {"BM_BareHostUpload/", "BM_EngineUpload/"}) {
            const double ratio = reporter.Counter(std::string(who) + c, "ratio_to_limit");
            if (ratio > 0) std::printf("  %-20s %-16s %.3f\n", who, c, ratio);
        }
    }
    for (const auto& [port, kind] : {std::pair{"TCP/IP (loopback)", std::string("0")},
                                     std::pair{"USB (the simulated device)", std::to_string(kUsb)}}) {
        const std::string pingPong = "BM_PingPong/" + kind + stream;
        if (reporter.Counter(pingPong, "packets_per_s") <= 0) continue;
        std::printf(
            "\n%s, %u-byte packets: rate against a ping-pong of the same sizes, the uploading\n"
            "thread's CPU per packet against the ping-pong client's:\n",
            port, static_cast<unsigned>(kStreamPacket));
        PrintStream(reporter, "ping-pong", pingPong, pingPong, "", "");
        PrintStream(reporter, "bare host", "BM_BareHostUpload/" + kind + stream, pingPong, "", "");
        PrintStream(reporter, "engine", "BM_EngineUpload/" + kind + stream, pingPong,
                    kind == "0" ? " (goal >= 0.45)" : "", kind == "0" ? " (goal <= 2)" : "");
    }
    benchmark::Shutdown();
    return 0;
}
