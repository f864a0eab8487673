// Converting a 16 MiB image given as S3 records and as Intel HEX (32 data bytes per line) into
// its binary, against srec_cat (package srecord) and objcopy (binutils) converting the same text
// in the same run. They run file to file as processes; ours reads the same text file, converts
// it in memory and writes the same binary file, so both sides pay for the file traffic.
// Goal: ratio below 1 against both. A peer that is not installed is skipped, with a note.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "tests/common/record_text.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"
#include "update/image_convert.h"

namespace {

constexpr size_t kImageSize = 16u << 20;
constexpr size_t kLineBytes = 32;

struct Fixture {
    TempDir dir;
    std::vector<uint8_t> image;
    std::string s3Path, hexPath, outPath;
    std::string srecCat = FindProgram("srec_cat");
    std::string objcopy = FindProgram("objcopy");

    Fixture() {
        image.resize(kImageSize);
        std::mt19937 random(16);
        for (auto& b : image) b = static_cast<uint8_t>(random());
        s3Path = dir.Write("image.s3", record_text::S3Text(image, kLineBytes));
        hexPath = dir.Write("image.hex", record_text::IntelHexText(image, kLineBytes, 0x08000000));
        outPath = dir.File("image.bin");
    }
    // The binary the last conversion wrote equals the image.
    bool OutputIsImage() const {
        FILE* f = std::fopen(outPath.c_str(), "rb");
        if (f == nullptr) return false;
        std::vector<uint8_t> out(kImageSize + 1);
        out.resize(std::fread(out.data(), 1, out.size(), f));
        std::fclose(f);
        return out == image;
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

// Ours, file to file: read the text, convert it in memory, write the image.
int ConvertFile(const std::string& in, const std::string& out, int (*convert)(FirmwareControllerRecord&)) {
    FirmwareControllerRecord r;
    FILE* f = std::fopen(in.c_str(), "rb");
    if (f == nullptr) return -1;
    const auto size = static_cast<size_t>(std::filesystem::file_size(in));
    r.data.resize(size);
    const size_t n = std::fread(r.data.data(), 1, size, f);
    std::fclose(f);
    if (n != size) return -1;
    r.dataSize = static_cast<int32_t>(size);
    if (const int result = convert(r); result != 0) return result;
    FILE* o = std::fopen(out.c_str(), "wb");
    if (o == nullptr) return -1;
    const size_t written = std::fwrite(r.data.data(), 1, static_cast<size_t>(r.dataSize), o);
    std::fclose(o);
    return written == static_cast<size_t>(r.dataSize) ? 0 : -1;
}

// Ours: the text file to the binary file, in process.
void BenchOurs(benchmark::State& state, const std::string& in, int (*convert)(FirmwareControllerRecord&)) {
    Fixture& f = Data();
    for (auto _ : state) {
        if (ConvertFile(in, f.outPath, convert) != 0) state.SkipWithError("conversion failed");
    }
    if (!f.OutputIsImage()) state.SkipWithError("the image differs");
}

// A peer: the same text file to the same binary file, as a process of its own.
void BenchTool(benchmark::State& state, const std::vector<std::string>& argv) {
    Fixture& f = Data();
    for (auto _ : state) {
        if (RunProgram(argv) != 0) state.SkipWithError("the tool failed");
    }
    if (!f.OutputIsImage()) state.SkipWithError("the tool's image differs");
}

template <class Fn>
void Register(const char* name, Fn fn) {
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture& f = Data();
    Register("BM_Ours_S3", [&f](benchmark::State& s) { BenchOurs(s, f.s3Path, ConvertS3Records); });
    if (!f.srecCat.empty()) {
        Register("BM_SrecCat_S3", [&f](benchmark::State& s) {
            BenchTool(s, {f.srecCat, f.s3Path, "-motorola", "-o", f.outPath, "-binary"});
        });
    } else {
        std::printf("srec_cat not found: install the Debian package srecord to compare with it\n");
    }
    Register("BM_Ours_IntelHex", [&f](benchmark::State& s) { BenchOurs(s, f.hexPath, ConvertIntelHex); });
    if (!f.objcopy.empty()) {
        Register("BM_Objcopy_IntelHex", [&f](benchmark::State& s) {
            BenchTool(s, {f.objcopy, "-I", "ihex", "-O", "binary", f.hexPath, f.outPath});
        });
    } else {
        std::printf("objcopy not found: install the Debian package binutils to compare with it\n");
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    if (const double r = reporter.Ratio("BM_Ours_S3", "BM_SrecCat_S3"); r > 0)
        std::printf("ratio ours / srec_cat, 16 MiB as S3 records, file to file = %.3f (goal < 1)\n", r);
    if (const double r = reporter.Ratio("BM_Ours_IntelHex", "BM_Objcopy_IntelHex"); r > 0)
        std::printf("ratio ours / objcopy, 16 MiB as Intel HEX, file to file = %.3f (goal < 1)\n", r);
    benchmark::Shutdown();
    return 0;
}
