// Converting images given as S-records and Intel HEX into their binaries, against objcopy
// (binutils) and srec_cat (srecord) converting the same text in the same run. Every converter
// runs file to file as a fresh process, as a user would run it: ours is this program started
// again, which reads the text file into a record, converts it in memory and writes the binary.
//
// Ten cases: S3 and Intel HEX images of 16 and 64 MiB and S2 images of 16 MiB (the 24-bit
// addresses of S2 reach no further), each contiguous and with gaps (4 KiB in the middle of every
// 64 KiB page that no record fills), 32 data bytes a line. Gaps are erased flash (0xFF) for every
// converter; the tools are asked for that fill. Every converter places every record at its
// address, and each binary is checked against that image.
//
// Each case runs five rounds of ours, objcopy and srec_cat back to back and prints the medians
// of wall time and page faults. Goal: ours / objcopy below 1 in every case; ours / srec_cat well
// below 1. A tool that is not installed is skipped, with a note. Arguments: parts of case names
// to run (all when none).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/process_run.h"
#include "platform/os/memory.h"
#include "tests/common/record_text.h"
#include "tests/common/temp_dir.h"
#include "update/image_convert.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMiB = 1u << 20;
constexpr size_t kLineBytes = 32;
constexpr size_t kPage = 64 * 1024;
constexpr size_t kGapStart = 32 * 1024, kGapEnd = 36 * 1024;  // within every page
constexpr int kRounds = 5;

enum class Format { S2, S3, Hex };

struct Case {
    Format format;
    size_t imageMiB;
    bool gaps;

    std::string Name() const {
        const char* f = format == Format::S2 ? "S2" : format == Format::S3 ? "S3" : "IntelHex";
        return std::string(f) + "_" + std::to_string(imageMiB) + "MiB_" + (gaps ? "gaps" : "contiguous");
    }
};

bool InGap(size_t offset) {
    const size_t inPage = offset % kPage;
    return inPage >= kGapStart && inPage < kGapEnd;
}

// The text of the image from address 0, without the lines in gaps when asked.
std::string Text(const Case& c, const Bytes& image) {
    std::string text;
    text.reserve(image.size() / kLineBytes * (kLineBytes * 2 + 16) + 64);
    for (size_t i = 0; i < image.size(); i += kLineBytes) {
        const std::span<const uint8_t> line(image.data() + i, kLineBytes);
        const auto address = static_cast<uint32_t>(i);
        if (c.format == Format::Hex && i % kPage == 0)
            text += record_text::HexExtendedLinear(static_cast<uint16_t>(address >> 16));
        if (c.gaps && InGap(i)) continue;
        switch (c.format) {
            case Format::S2:
                text += record_text::S2(address, line);
                break;
            case Format::S3:
                text += record_text::S3(address, line);
                break;
            case Format::Hex:
                text += record_text::HexData(static_cast<uint16_t>(address), line);
                break;
        }
    }
    text += c.format == Format::Hex ? record_text::HexEnd()
                                    : record_text::SRecordLine(c.format == Format::S2 ? '8' : '7',
                                                               c.format == Format::S2 ? 3 : 4, 0, {});
    return text;
}

// The binary with every record at its address and the gaps erased.
Bytes Placed(const Case& c, Bytes image) {
    if (c.gaps) {
        for (size_t i = 0; i < image.size(); ++i)
            if (InGap(i)) image[i] = 0xFF;
    }
    return image;
}

using Convert = int (*)(FirmwareControllerRecord&);

// "--convert=<S2|S3|Hex> <text> <binary>": this program as our converter.
const std::string kConvertOption = "--convert=";

// Ours, file to file: the text into a record (no zero-filled room), converted, the image out.
int ConvertFile(const std::string& in, const std::string& out, Convert convert) {
    FirmwareControllerRecord r;
    const int fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    zv::os::ReserveLarge(r.data, static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
    ::lseek(fd, 0, SEEK_SET);
    std::vector<char> chunk(1 << 16);
    for (ssize_t n; (n = ::read(fd, chunk.data(), chunk.size())) > 0;)
        r.data.insert(r.data.end(), chunk.data(), chunk.data() + n);
    ::close(fd);
    r.dataSize = static_cast<int32_t>(r.data.size());
    if (const int result = convert(r); result != 0) return result;
    FILE* o = std::fopen(out.c_str(), "wb");
    if (o == nullptr) return -1;
    const size_t written = std::fwrite(r.data.data(), 1, static_cast<size_t>(r.dataSize), o);
    return std::fclose(o) == 0 && written == static_cast<size_t>(r.dataSize) ? 0 : -1;
}

struct Converter {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    ProcessMedians medians;
    bool checked = false, sameBinary = true;
};

void RunCase(const Case& c, const std::string& objcopy, const std::string& srecCat) {
    TempDir dir;
    Bytes image(c.imageMiB * kMiB);
    std::mt19937 random(static_cast<unsigned>(c.imageMiB));
    for (auto& b : image) b = static_cast<uint8_t>(random());
    const std::string in = dir.Write("image.txt", Text(c, image));
    const std::string out = dir.File("image.bin");
    const Bytes placed = Placed(c, image);
    image = Bytes();

    const std::string inputFormat = c.format == Format::Hex ? "-intel" : "-motorola";
    const char* formatName = c.format == Format::S2 ? "S2" : c.format == Format::S3 ? "S3" : "Hex";
    std::vector<Converter> converters = {
        {"ours", "/proc/" + std::to_string(getpid()) + "/exe", {kConvertOption + formatName, in, out}, {}}};
    if (!objcopy.empty())
        converters.push_back(
            {"objcopy",
             objcopy,
             {"-I", c.format == Format::Hex ? "ihex" : "srec", "-O", "binary", "--gap-fill", "0xFF", in, out},
             {}});
    if (!srecCat.empty())
        converters.push_back(
            {"srec_cat",
             srecCat,
             {in, inputFormat, "-fill", "0xFF", "-over", in, inputFormat, "-o", out, "-binary"},
             {}});

    for (int round = 0; round < kRounds; ++round) {
        for (Converter& k : converters) {
            std::vector<std::string> argv = {k.program};
            argv.insert(argv.end(), k.args.begin(), k.args.end());
            k.medians.Add(TimeProcess(argv));
            if (!k.checked) {
                const std::string binary = TempDir::Read(out);
                k.sameBinary = binary.size() == placed.size() &&
                               std::memcmp(placed.data(), binary.data(), binary.size()) == 0;
                k.checked = true;
            }
        }
    }
    std::printf("%s (text %.1f MiB):\n", c.Name().c_str(),
                static_cast<double>(std::filesystem::file_size(in)) / static_cast<double>(kMiB));
    const double oursMs = Median(converters[0].medians.ms);
    for (const Converter& k : converters) {
        std::printf("  %-9s %8.1f ms  %7ld page faults", k.name.c_str(), Median(k.medians.ms),
                    Median(k.medians.faults));
        if (!k.medians.ok) std::printf("  (a run failed)");
        if (!k.sameBinary) std::printf("  (the binary differs)");
        if (k.name != "ours" && k.medians.ok && converters[0].medians.ok)
            std::printf("  ratio ours / %s = %.2f", k.name.c_str(), oursMs / Median(k.medians.ms));
        std::printf("\n");
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]).substr(0, kConvertOption.size()) == kConvertOption) {
        const std::string_view format = std::string_view(argv[1]).substr(kConvertOption.size());
        Convert convert = ConvertIntelHex;
        if (format == "S2") convert = ConvertS2Records;
        if (format == "S3") convert = ConvertS3Records;
        return ConvertFile(argv[2], argv[3], convert) == 0 ? 0 : 1;
    }
    const std::string objcopy = FindProgram("objcopy");
    const std::string srecCat = FindProgram("srec_cat");
    if (objcopy.empty())
        std::printf("objcopy not found: install the Debian package binutils to compare with it\n");
    if (srecCat.empty())
        std::printf("srec_cat not found: install the Debian package srecord to compare with it\n");
    const Case cases[] = {
        {Format::S3, 16, false},  {Format::S3, 16, true},  {Format::S3, 64, false},  {Format::S3, 64, true},
        {Format::S2, 16, false},  {Format::S2, 16, true},  {Format::Hex, 16, false}, {Format::Hex, 16, true},
        {Format::Hex, 64, false}, {Format::Hex, 64, true},
    };
    std::printf(
        "medians of %d rounds, each round ours, objcopy and srec_cat back to back (goal: ours / objcopy "
        "< 1 in every case)\n",
        kRounds);
    for (const Case& c : cases) {
        bool chosen = argc < 2;
        for (int i = 1; i < argc; ++i) chosen = chosen || c.Name().find(argv[i]) != std::string::npos;
        if (chosen) RunCase(c, objcopy, srecCat);
    }
    return 0;
}
