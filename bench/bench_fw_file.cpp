// Reading a firmware update file of format 2.0 that carries a 16 MiB image: the whole
// ReadFile (parse, Base64 decode, keyed checksum) and the image CRC the update run checks,
// against a baseline of decoding the same Base64 text with a plain decoder and computing the
// CRC over the result. Goal: ratio at most 1.5. Also prints the peak memory of one read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_reporter.h"
#include "files/codec.h"
#include "files/firmware_file.h"

namespace {

constexpr size_t kImageSize = 16u << 20;
const unsigned char kKey[8] = {'B', 'e', 'n', 'c', 'h', 'K', 'e', 'y'};

struct Fixture {
    std::string dir;
    std::string path;
    std::string base64;  // the image's text as the file carries it
    std::vector<uint8_t> image;

    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zvbench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        path = dir + "/large_v20.xml";
        image.resize(kImageSize);
        uint32_t x = 12345;
        for (auto& b : image) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        FirmwareUpdateData d;
        FirmwareFileCriteria& c = d.criteria;
        c.readerType = 84;
        c.hasReaderRevisions = 1;
        c.readerRevisions = {1};
        c.hasReaderAssemblies = 1;
        c.readerAssemblies = {1};
        auto r = std::make_unique<FirmwareControllerRecord>();
        r->controllerType = CONTROLLER_ACC;
        r->firmwareVersion = "01.00.00";
        r->data = image;
        r->dataSize = static_cast<int32_t>(image.size());
        r->checksum = CalcCrc16(0xFFFF, image.data(), image.size());
        d.AddRecord(std::move(r));
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w(&d);
        if (w.WriteFile(path.c_str(), "", "", kKey, 8) != 0) std::abort();
        base64.resize(Base64EncodedLength(image.size()) + 1);
        base64.resize(static_cast<size_t>(Base64Encode(
            image.data(), base64.data(), static_cast<int>(image.size()), static_cast<int>(base64.size()))));
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

// The plain decoder of the baseline: table lookup, "=" ends the text.
std::vector<uint8_t> PlainDecode(const std::string& text) {
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(a[i])] = i;
        return t;
    }();
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    for (const char ch : text) {
        const int v = table[static_cast<unsigned char>(ch)];
        if (v < 0) {
            if (ch == '=') break;
            continue;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

void BM_Baseline_DecodeAndCrc(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = PlainDecode(f.base64);
        benchmark::DoNotOptimize(CalcCrc16(0xFFFF, bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.base64.size()));
}

uint32_t ReadOnce(const std::string& path) {
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
    if (file.ReadFile(path.c_str(), "", "", kKey, 8) != 0 || d.controllerRecords.size() != 1) std::abort();
    const FirmwareControllerRecord& r = *d.controllerRecords.begin()->second;
    const uint32_t crc = CalcCrc16(0xFFFF, r.data.data(), static_cast<size_t>(r.dataSize));
    if (crc != r.checksum) std::abort();
    return crc;
}

void BM_ReadFile20_16MiB(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) benchmark::DoNotOptimize(ReadOnce(f.path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.base64.size()));
}

BENCHMARK(BM_Baseline_DecodeAndCrc)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFile20_16MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kPeakOption = "--peak-memory-of=";
    if (argc == 2 && std::string_view(argv[1]).substr(0, kPeakOption.size()) == kPeakOption) {
        const std::string path(argv[1] + kPeakOption.size());
        const long before = StatusKiB("VmRSS:");
        ReadOnce(path);
        const long peak = StatusKiB("VmHWM:");
        const double fileMiB = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
        std::printf(
            "peak memory of one read: %.1f MiB above the %.1f MiB the process held before it "
            "(file %.1f MiB, image 16 MiB)\n",
            (peak - before) / 1024.0, before / 1024.0, fileMiB);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    Data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double ratio = reporter.Ratio("BM_ReadFile20_16MiB", "BM_Baseline_DecodeAndCrc"); ratio > 0)
        std::printf("\nratio ReadFile(2.0, 16 MiB image) / plain decode + CRC = %.2f (goal <= 1.5)\n", ratio);

    // Peak memory of one read, measured in a fresh process of this program so that nothing
    // before the read (the file's making, the runs above) counts.
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak-memory-of=" + Data().path;
    if (FILE* child = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, child) != nullptr) std::fputs(line, stdout);
        pclose(child);
    }
    benchmark::Shutdown();
    return 0;
}
