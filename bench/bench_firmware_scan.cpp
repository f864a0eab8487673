// Scanning a folder of firmware update files for the Select File list.
//
// 200 files of about 2 MiB each, made at start by the sample files' generator (every sample in
// turn, its images scaled up), in a temporary folder. Per file, the scan does what the file
// list does: the header probe that picks the format, the read of the file's head and
// controller records without the images (keyed header checksum verified), and the check
// against a connected simulated type-84 reader. Baseline: reading the same files whole from
// disk in the same run. Both with a warm page cache (the files were just written and every
// run reads them first), and both again with the files dropped from the page cache before
// each pass. Goal: the scan within 2 x the baseline.
//
// For comparison, the full read the update run does (every image decoded and its CRC-16
// proven) over the same files, against the same baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "files/firmware_file_key.h"
#include "library/reader/rlx_reader_module.h"
#include "simulator/reader_service.h"
#include "tests/samples/sample_firmware.h"
#include "update/fwupd_module.h"

namespace {

constexpr int kFiles = 200;
constexpr double kFileBytes = 2.0 * 1024 * 1024;

std::string MakeTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zvbench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// The folder of files, a simulated reader and the update module connected to it.
struct Fixture {
    std::string dir;
    std::vector<std::string> paths;
    uint64_t totalBytes = 0;
    std::unique_ptr<zv::sim::ReaderService> service;
    ZVDM_RLXReaderModule reader;
    ZVDM_FwUpdModule module{&reader};
    FirmwareFileKey key{};

    Fixture() {
        dir = MakeTempDir();
        const auto& samples = samples::SampleFirmwareFiles();
        // Each sample's file grows with its images; one small write tells by how much to scale.
        std::vector<double> scales;
        for (const auto& sample : samples) {
            const std::string probe = dir + "/probe.xml";
            if (samples::WriteSampleFirmwareFile(sample, probe, 1.0) != 0) std::abort();
            const double size = static_cast<double>(std::filesystem::file_size(probe));
            scales.push_back(kFileBytes / size);
            std::filesystem::remove(probe);
        }
        for (int i = 0; i < kFiles; ++i) {
            const size_t which = static_cast<size_t>(i) % samples.size();
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "%03d-", i);
            const std::string path = dir + "/" + prefix + samples[which].name;
            if (samples::WriteSampleFirmwareFile(samples[which], path, scales[which]) != 0) std::abort();
            totalBytes += std::filesystem::file_size(path);
            paths.push_back(path);
        }
        ::sync();  // written back, so the cold runs can drop them from the page cache

        zv::sim::ServiceOptions so;
        so.reader = samples::ReaderOptionsFor(samples[0]);
        so.tcpPort = 0;
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        if (!service || reader.OpenTcpConnection("127.0.0.1", service->TcpPort()) != 0 ||
            reader.QueryReaderInfo(ZVDM_FRAME_STANDARD) == nullptr) {
            std::fprintf(stderr, "the simulated reader did not answer: %s\n", error.c_str());
            std::abort();
        }
        module.TakeReaderInfo(reader.GetReaderInfo());
        if (GetFirmwareFileKey(key) != 0) std::abort();
    }
    ~Fixture() {
        reader.ClosePort();
        if (service) service->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

void DropFromPageCache(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) std::abort();
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// range(0): 1 drops the files from the page cache before every pass.
void ColdIfAsked(benchmark::State& state, const Fixture& f) {
    if (state.range(0) == 0) return;
    state.PauseTiming();
    DropFromPageCache(f.paths);
    state.ResumeTiming();
}

void BM_Baseline_ReadFiles(benchmark::State& state) {
    Fixture& f = Data();
    std::vector<char> buffer(4u << 20);
    for (auto _ : state) {
        ColdIfAsked(state, f);
        uint64_t total = 0;
        for (const auto& path : f.paths) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) std::abort();
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
                total += static_cast<uint64_t>(n);
            ::close(fd);
        }
        if (total != f.totalBytes) std::abort();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
}

// What the file list does with one file; true when the file would be listed.
bool ScanOne(Fixture& f, const std::string& path) {
    if (f.module.SelectFileParser(path.c_str()) != 0) return false;
    ZVDM_XmlParser_Base* parser = f.module.FileParser();
    parser->SetVerifyChecksum(true);
    if (parser->ReadFileInfo(path.c_str(), "", "", f.key.data(), static_cast<int>(f.key.size()), false) != 0)
        return false;
    return f.module.CheckFileAgainstReader() == 0;
}

void BM_ScanFiles(benchmark::State& state) {
    Fixture& f = Data();
    int listed = 0;
    for (auto _ : state) {
        ColdIfAsked(state, f);
        listed = 0;
        for (const auto& path : f.paths) listed += ScanOne(f, path) ? 1 : 0;
    }
    // The type-84 files for serial and USB only fit this reader when it is reached by TCP.
    if (listed == 0) state.SkipWithError("no file fits the reader");
    state.counters["listed"] = listed;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
}

void BM_FullReadFiles(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        ColdIfAsked(state, f);
        for (const auto& path : f.paths)
            if (f.module.ReadFirmwareFile(path.c_str()) != 0) std::abort();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
}

// The warm scan comes right after the warm baseline, before the first pass that drops the
// files: read back from the disk after a drop, the same files take up to twice as long to
// read from a warm page cache as they did after they were written, so a warm scan after a
// cold run would be compared with a baseline read from another page cache. The full read
// stays last, where it has always been measured.
BENCHMARK(BM_Baseline_ReadFiles)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanFiles)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_ReadFiles)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanFiles)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullReadFiles)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture& f = Data();
    std::printf("%d files, %.1f MiB in all\n", kFiles, static_cast<double>(f.totalBytes) / (1024.0 * 1024.0));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, "BM_ScanFiles/0", "BM_Baseline_ReadFiles/0",
               "file-list scan / reading the files, page cache warm for both", "goal <= 2");
    PrintRatio(reporter, "BM_ScanFiles/1", "BM_Baseline_ReadFiles/1",
               "file-list scan / reading the files, page cache dropped before each pass of both",
               "goal <= 2");
    PrintRatio(reporter, "BM_FullReadFiles/0", "BM_Baseline_ReadFiles/0",
               "full read with image CRCs / reading the files, page cache warm for both", "for comparison");
    benchmark::Shutdown();
    return 0;
}
