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
// of the bare host.
//
// The engine's upload phase runs from the first packet's tick to the "OK" after the last
// packet, as the user sees it; the update log is written as in a real run. Each case runs
// once (the reader reboots after the update).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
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

// A reader with an ACC on a pseudo-terminal at `baud` (0: on TCP), and the connected reader.
struct Bench {
    std::unique_ptr<zv::sim::ReaderService> service;
    ZVDM_RLXReaderModule reader;
    std::string error;

    ~Bench() {
        // The port goes with the reader, or the next case would find it still open.
        if (reader.GetPortType() != ZVDM_PORT_NONE) reader.ClosePort();
        if (service) service->Stop();
    }

    bool Start(uint32_t baud) {
        zv::sim::ServiceOptions o;
        o.reader.type = 45;
        o.reader.versions[zv::sim::Controller::Acc] = zv::sim::Version{1, 0, 0};
        zv::sim::fw::TransferSettings t;
        t.packetLength = baud != 0 ? 4096 : kTcpPacket;  // the serial cap makes 1024 of 4096
        t.maxTimeoutMs = 5000;
        t.flashBusyPolls = 0;
        o.reader.transfer[TARGET_ACC] = t;
        if (baud != 0) {
            o.reader.baud = baud;
            o.pty = true;
        } else {
            o.tcpPort = 0;
        }
        service = zv::sim::ReaderService::Start(o, &error);
        if (!service) return false;
        if (baud != 0) {
            setenv("ZVCOM_PORTS", ("7=" + service->PtyPath()).c_str(), 1);
            if (reader.OpenSerialPort(7) != 0) return Fail("cannot open the serial port");
            if (reader.WritePortSetting("BAUD", std::to_string(baud).c_str()) != 0)
                return Fail("cannot set the baud");
        } else if (reader.OpenTcpConnection("127.0.0.1", service->TcpPort()) != 0) {
            return Fail("cannot connect");
        }
        if (reader.QueryReaderInfo(ZVDM_FRAME_STANDARD) == nullptr) return Fail("no reader information");
        return true;
    }
    bool Fail(const char* what) {
        error = what;
        return false;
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
        if (!bench.Start(baud)) {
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
        if (!bench.Start(baud)) {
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

void Cases(benchmark::internal::Benchmark* b) {
    b->Args({115200, 256 * 1024})->Args({921600, 1024 * 1024})->Args({0, 16 * 1024 * 1024});
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BareHostUpload)->Apply(Cases);
BENCHMARK(BM_EngineUpload)->Apply(Cases);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nEngine against the bare host (upload time, lower is better; 1.00 = nothing added):\n");
    const char* const kCases[] = {"115200/262144", "921600/1048576", "0/16777216"};
    for (const char* c : kCases) {
        const double ratio =
            reporter.Ratio(std::string("BM_EngineUpload/") + c, std::string("BM_BareHostUpload/") + c);
        if (ratio > 0) std::printf("  %-16s %.3f\n", c, ratio);
    }
    benchmark::Shutdown();
    return 0;
}
