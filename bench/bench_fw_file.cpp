// Reading firmware update files and the reader master database.
//
// - A 2.0 file that carries a 16 MiB image: the whole ReadFile (parse, Base64 decode, keyed
//   checksum) and the image CRC the update run checks, against a baseline of decoding the same
//   Base64 text with a plain decoder and computing the CRC over the result. Goal: ratio at
//   most 1.5.
// - The same read as a user pays for it: a fresh process of this program that reads the file
//   and checks the image, against `base64 -d` of the image's text in a fresh process, the two
//   alternating over several rounds (medians of wall time and page faults).
//   Goal: ratio at most 1.
// - 2.0 files of 1k, 2k, 4k and 8k small controllers, read with ReadFile and ReadFileInfo:
//   reading must grow with the file, not with its square. Goal: 8k over 1k about 8.
// - What the signature check costs per file (where a site trusts a key): the same reads with
//   the file's bytes held whole first and the signature beside it judged over them (their
//   BLAKE2b-512 hash, or the bytes themselves for a signature of the older form, and two Ed25519
//   verifications), the read then parsing the held bytes, against the reads without, for a
//   small file and the 16 MiB one, the full read and the file list's quick read. Goal: no more
//   than reading the file's bytes into memory and their hash, once, and the two verifications
//   (about 0.1 ms) on top of the read.
// - Peak memory of one read, each in a fresh process: the image file, the 8k file, a real-shaped
//   master database, and hostile files (a 100 MB line, a database of 100,000 copies of one
//   reader), and the image file read as a site that trusts a key reads it (held whole, then
//   parsed). Goal: at most 2 times the file size for a firmware file, about 4 times for the
//   master database.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/process_run.h"
#include "bench/ratio_reporter.h"
#include "files/codec.h"
#include "files/file_signature.h"
#include "files/firmware_file.h"
#include "files/judged_file.h"
#include "files/master_db.h"
#include "tests/common/minisign_signer.h"

namespace {

constexpr size_t kImageSize = 16u << 20;
const unsigned char kKey[8] = {'B', 'e', 'n', 'c', 'h', 'K', 'e', 'y'};
// Controller counts of the files of many controllers; the ratio compares the last with the first.
constexpr int kControllerCounts[] = {1000, 2000, 4000, 8000};
// Image bytes of each small controller: about 535 bytes of file per controller.
constexpr size_t kSmallImage = 200;
// Hostile files: one line of this many bytes, and a database of this many copies of one reader.
constexpr size_t kLongLineBytes = 100u * 1000 * 1000;
constexpr int kDuplicateReaders = 100000;
// Readers of the real-shaped database (the sample's readers under new type numbers).
constexpr int kDatabaseReaders = 7500;

std::string MakeTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zvbench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

FirmwareUpdateData Criteria() {
    FirmwareUpdateData d;
    FirmwareFileCriteria& c = d.criteria;
    c.readerType = 84;
    c.hasReaderRevisions = 1;
    c.readerRevisions = {1};
    c.hasReaderAssemblies = 1;
    c.readerAssemblies = {1};
    return d;
}

void AddController(FirmwareUpdateData& d, std::vector<uint8_t> image) {
    auto r = std::make_unique<FirmwareControllerRecord>();
    r->controllerType = CONTROLLER_ACC;
    r->firmwareVersion = "01.00.00";
    r->checksum = CalcCrc16(0xFFFF, image.data(), image.size());
    r->dataSize = static_cast<int32_t>(image.size());
    r->data = std::move(image);
    d.AddRecord(std::move(r));
}

std::vector<uint8_t> PseudoRandom(size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) std::abort();
}

struct Fixture {
    std::string dir;
    std::string path;
    std::string base64;      // the image's text as the file carries it
    std::string base64Path;  // the same text alone, for base64 -d
    std::vector<uint8_t> image;
    std::map<int, std::string> manyControllers;  // count -> path
    std::string smallPath;                       // one controller of a few KiB
    std::string legacyPath;                      // the 16 MiB file, signed over its bytes ("Ed")
    TrustedKeys trusted;                         // the key that signed them

    Fixture() {
        dir = MakeTempDir();
        path = dir + "/large_v20.xml";
        image = PseudoRandom(kImageSize, 12345);
        FirmwareUpdateData d = Criteria();
        AddController(d, image);
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w(&d);
        if (w.WriteFile(path.c_str(), "", "", kKey, 8) != 0) std::abort();
        base64.resize(Base64EncodedLength(image.size()) + 1);
        base64.resize(static_cast<size_t>(Base64Encode(
            image.data(), base64.data(), static_cast<int>(image.size()), static_cast<int>(base64.size()))));
        base64Path = dir + "/large_image.b64";
        WriteText(base64Path, base64);

        // The signatures: over the hash (what minisign -S makes) beside the 16 MiB file and a
        // small one, over the bytes beside a copy of the large one.
        const minisign_test::KeyPair site = minisign_test::MakeKeyPair(7);
        const std::string keyPath = dir + "/site.pub";
        WriteText(keyPath, minisign_test::PublicKeyFile(site));
        AddTrustedKeyFile(keyPath, trusted);
        if (trusted.keys.size() != 1) std::abort();
        smallPath = dir + "/small_v20.xml";
        {
            FirmwareUpdateData small = Criteria();
            AddController(small, PseudoRandom(3000, 99));
            ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 writer(&small);
            if (writer.WriteFile(smallPath.c_str(), "", "", kKey, 8) != 0) std::abort();
        }
        legacyPath = dir + "/large_v20_legacy.xml";
        const std::string large = ReadText(path);
        WriteText(legacyPath, large);
        WriteText(path + ".minisig", minisign_test::SignatureFile(site, large, true));
        WriteText(legacyPath + ".minisig", minisign_test::SignatureFile(site, large, false));
        WriteText(smallPath + ".minisig", minisign_test::SignatureFile(site, ReadText(smallPath), true));

        for (const int count : kControllerCounts) {
            FirmwareUpdateData many = Criteria();
            for (int i = 0; i < count; ++i)
                AddController(many, PseudoRandom(kSmallImage, static_cast<uint32_t>(i)));
            const std::string p = dir + "/controllers_" + std::to_string(count) + ".xml";
            ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 writer(&many);
            if (writer.WriteFile(p.c_str(), "", "", kKey, 8) != 0) std::abort();
            manyControllers[count] = p;
        }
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

// One read of a file, whole or as the file list reads it, with its signature judged over the
// file's bytes first and the read parsing those bytes (`keys` null: no key trusted, nothing
// held or judged). Aborts unless the file is taken.
void ReadJudged(const std::string& path, bool full, const TrustedKeys* keys) {
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
    HeldFileBytes held;
    if (keys != nullptr) {
        if (JudgeHeldFile(*keys, path, held).code != 0) std::abort();
        file.SetHeldFile(&held);
    }
    const int r = full ? file.ReadFile(path.c_str(), "", "", kKey, 8)
                       : file.ReadFileInfo(path.c_str(), "", "", kKey, 8, false);
    if (r != 0 || d.controllerRecords.empty()) std::abort();
    if (full) {
        const FirmwareControllerRecord& record = *d.controllerRecords.begin()->second;
        if (CalcCrc16(0xFFFF, record.data.data(), static_cast<size_t>(record.dataSize)) != record.checksum)
            std::abort();
    }
}

// range(0): 0 the small file, 1 the 16 MiB file, 2 the 16 MiB file signed over its bytes;
// range(1): 1 the full read, 0 the quick read; range(2): 1 with the signature judged.
void BM_SignatureCheck(benchmark::State& state) {
    Fixture& f = Data();
    const std::string& path = state.range(0) == 0 ? f.smallPath : state.range(0) == 1 ? f.path : f.legacyPath;
    const bool full = state.range(1) != 0;
    const TrustedKeys* keys = state.range(2) != 0 ? &f.trusted : nullptr;
    for (auto _ : state) ReadJudged(path, full, keys);
}
BENCHMARK(BM_SignatureCheck)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"file", "full", "signed"})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({2, 1, 1})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Args({2, 0, 1});

// Reads one file of many controllers, whole (with images) or as the file list does.
void ReadControllers(const std::string& path, int count, bool info) {
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
    const int r = info ? file.ReadFileInfo(path.c_str(), "", "", kKey, 8, false)
                       : file.ReadFile(path.c_str(), "", "", kKey, 8);
    if (r != 0 || d.controllerRecords.size() != static_cast<size_t>(count)) {
        std::fprintf(stderr, "reading %s gave %d with %zu controllers\n", path.c_str(), r,
                     d.controllerRecords.size());
        std::abort();
    }
}

void ControllersBenchmark(benchmark::State& state, bool info) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = Data().manyControllers.at(count);
    for (auto _ : state) ReadControllers(path, count, info);
    // Seconds per controller ("u" for microseconds): about the same for every count.
    state.counters["per_controller"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadFile20_Controllers(benchmark::State& state) {
    ControllersBenchmark(state, false);
}
void BM_ReadFileInfo20_Controllers(benchmark::State& state) {
    ControllersBenchmark(state, true);
}

BENCHMARK(BM_Baseline_DecodeAndCrc)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFile20_16MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFile20_Controllers)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000);
BENCHMARK(BM_ReadFileInfo20_Controllers)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000);

// A goal printed as a ratio of two benchmarks of this run.
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// ---- a fresh process -------------------------------------------------------------------------

constexpr int kProcessRounds = 7;

// Ours and base64 -d, one after the other in each round; prints the medians and their ratio.
void CompareFreshProcesses(const Fixture& f) {
    const std::string base64 = FindProgram("base64");
    if (base64.empty()) {
        std::printf("base64 not found: install the Debian package coreutils to compare with it\n");
        return;
    }
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    ProcessMedians ours, theirs;
    for (int round = 0; round < kProcessRounds; ++round) {
        ours.Add(TimeProcess({self, "--read-firmware=" + f.path}));
        theirs.Add(TimeProcess({base64, "-d", f.base64Path}));
    }
    const auto print = [](const char* what, const ProcessMedians& m) {
        std::printf("  %-40s %7.1f ms  %6ld page faults%s\n", what, Median(m.ms), Median(m.faults),
                    m.ok ? "" : "  (a run failed)");
    };
    std::printf("\nA fresh process, medians of %d alternating rounds:\n", kProcessRounds);
    print("read the 2.0 file, check the image", ours);
    print("base64 -d of the image's text", theirs);
    if (ours.ok && theirs.ok) {
        std::printf("ratio fresh-process read / base64 -d = %.2f (goal <= 1.0)\n",
                    Median(ours.ms) / Median(theirs.ms));
    }
}

// ---- peak memory ---------------------------------------------------------------------------

// The sample database's reader entries, each given a new type number, until `count` readers;
// with `sameReader` the first entry `count` times. The checksum is not recomputed: the read is
// whole before the checksum is compared, so the peak is that of an accepted database.
void WriteDatabase(const std::string& path, int count, bool sameReader) {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    const std::string sample = std::string(source != nullptr ? source : ZV_BENCH_SOURCE_DIR) +
                               "/data/xml-database/" + kMasterDbFileName;
    const std::string text = ReadText(sample);
    const size_t listStart = text.find("<reader-type-list>\n");
    const size_t listEnd = text.find("</reader-type-list>");
    if (listStart == std::string::npos || listEnd == std::string::npos) std::abort();
    const size_t first = listStart + std::strlen("<reader-type-list>\n");
    std::vector<std::string> readers;
    for (size_t p = first; p < listEnd;) {
        const size_t e = text.find("</reader>\n", p);
        if (e == std::string::npos || e > listEnd) break;
        readers.push_back(text.substr(p, e + std::strlen("</reader>\n") - p));
        p = e + std::strlen("</reader>\n");
    }
    if (readers.empty()) std::abort();
    std::string out = text.substr(0, first);
    for (int i = 0; i < count; ++i) {
        std::string r = readers[sameReader ? 0 : static_cast<size_t>(i) % readers.size()];
        if (!sameReader) {
            const size_t t = r.find("<type-number>");
            const size_t te = r.find("</type-number>");
            r.replace(t, te - t, "<type-number>" + std::to_string(1000 + i));
        }
        out += r;
    }
    out += text.substr(listEnd);
    WriteText(path, out);
}

// A valid 2.0 file of one small controller with a line of `bytes` characters and no line
// break before the root's end tag.
void WriteLongLineFile(const std::string& path, size_t bytes) {
    FirmwareUpdateData d = Criteria();
    AddController(d, PseudoRandom(kSmallImage, 7));
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w(&d);
    if (w.WriteFile(path.c_str(), "", "", kKey, 8) != 0) std::abort();
    std::string text = ReadText(path);
    const size_t end = text.rfind("</Zorv>");
    text.insert(end, std::string(bytes, 'x'));
    WriteText(path, text);
}

// One read of the given kind, in this (fresh) process: prints the peak above what the process
// held before and its ratio to the file size.
int MeasurePeak(const std::string& kind, const std::string& path) {
    const long before = StatusKiB("VmRSS:");
    int result = 0;
    if (kind == "image") {
        ReadOnce(path);
    } else if (kind == "signed") {
        // The key beside the file, as the fixture writes it.
        TrustedKeys keys;
        AddTrustedKeyFile((std::filesystem::path(path).parent_path() / "site.pub").string(), keys);
        ReadJudged(path, true, &keys);
    } else if (kind == "fw" || kind == "fwinfo") {
        FirmwareUpdateData d;
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
        result = kind == "fw" ? file.ReadFile(path.c_str(), "", "", kKey, 8)
                              : file.ReadFileInfo(path.c_str(), "", "", kKey, 8, false);
    } else if (kind == "db") {
        ZVRD_XmlParser_ReaderMasterDatabase db;
        result = db.ReadFile(path, "", "", DefaultMasterDbFileKey());
    } else {
        return 2;
    }
    const long peak = StatusKiB("VmHWM:");
    const double fileMiB = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    const double peakMiB = (peak - before) / 1024.0;
    std::printf("  %-52s file %7.1f MiB  peak %7.1f MiB  %5.2f x the file  (result %d)\n",
                (kind + " " + std::filesystem::path(path).filename().string()).c_str(), fileMiB, peakMiB,
                peakMiB / fileMiB, result);
    return 0;
}

void RunPeak(const std::string& kind, const std::string& path) {
    const std::string command =
        "/proc/" + std::to_string(getpid()) + "/exe --peak-memory-of=" + kind + ":" + path;
    std::fflush(stdout);
    if (FILE* child = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, child) != nullptr) std::fputs(line, stdout);
        pclose(child);
    }
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kPeakOption = "--peak-memory-of=";
    if (argc == 2 && std::string_view(argv[1]).substr(0, kPeakOption.size()) == kPeakOption) {
        // "<kind>:<path>": which read to measure, and of which file.
        const std::string kindAndPath(argv[1] + kPeakOption.size());
        const size_t colon = kindAndPath.find(':');
        if (colon == std::string::npos) return 2;
        return MeasurePeak(kindAndPath.substr(0, colon), kindAndPath.substr(colon + 1));
    }
    constexpr std::string_view kReadOption = "--read-firmware=";
    if (argc == 2 && std::string_view(argv[1]).substr(0, kReadOption.size()) == kReadOption) {
        ReadOnce(argv[1] + kReadOption.size());  // aborts when the read or the image check fails
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    Data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, "BM_ReadFile20_16MiB", "BM_Baseline_DecodeAndCrc",
               "ReadFile(2.0, 16 MiB image) / plain decode + CRC", "goal <= 1.5");
    PrintRatio(reporter, "BM_ReadFile20_Controllers/8000", "BM_ReadFile20_Controllers/1000",
               "ReadFile 8k controllers / 1k controllers", "goal about 8");
    PrintRatio(reporter, "BM_ReadFileInfo20_Controllers/8000", "BM_ReadFileInfo20_Controllers/1000",
               "ReadFileInfo 8k controllers / 1k controllers", "goal about 8");

    const auto check = [&](const char* file, const char* full, const char* signedBy, const char* what) {
        const std::string base = std::string("BM_SignatureCheck/file:") + file + "/full:" + full;
        PrintRatio(reporter, base + "/signed:" + signedBy, base + "/signed:0", what, "the signature's cost");
    };
    check("0", "1", "1", "small file, full read, signed (ED) / unsigned");
    check("0", "0", "1", "small file, quick read, signed (ED) / unsigned");
    check("1", "1", "1", "16 MiB file, full read, signed (ED) / unsigned");
    check("1", "0", "1", "16 MiB file, quick read, signed (ED) / unsigned");
    PrintRatio(reporter, "BM_SignatureCheck/file:2/full:1/signed:1",
               "BM_SignatureCheck/file:1/full:1/signed:0",
               "16 MiB file, full read, signed (Ed, over the bytes) / unsigned", "the signature's cost");
    PrintRatio(reporter, "BM_SignatureCheck/file:2/full:0/signed:1",
               "BM_SignatureCheck/file:1/full:0/signed:0",
               "16 MiB file, quick read, signed (Ed, over the bytes) / unsigned", "the signature's cost");

    CompareFreshProcesses(Data());

    // Peak memory of one read each, measured in a fresh process of this program so that nothing
    // before the read (the files' making, the runs above) counts.
    Fixture& f = Data();
    const std::string db = f.dir + "/database_" + std::to_string(kDatabaseReaders) + ".xml";
    const std::string dbCopies = f.dir + "/database_copies.xml";
    const std::string longLine = f.dir + "/long_line.xml";
    WriteDatabase(db, kDatabaseReaders, false);
    WriteDatabase(dbCopies, kDuplicateReaders, true);
    WriteLongLineFile(longLine, kLongLineBytes);
    std::printf(
        "\npeak memory of one read (goal: at most 2 x the file for a firmware file, about 4 x for the "
        "master database):\n");
    RunPeak("image", f.path);
    RunPeak("signed", f.path);
    RunPeak("fw", f.manyControllers.at(8000));
    RunPeak("fwinfo", f.manyControllers.at(8000));
    RunPeak("db", db);
    RunPeak("fw", longLine);
    RunPeak("fwinfo", longLine);
    RunPeak("db", dbCopies);
    benchmark::Shutdown();
    return 0;
}
