// The converters against tools nobody here wrote: a random binary written as S3 records by
// srec_cat (package srecord) and as Intel HEX by objcopy (binutils) converts back to the same
// bytes; byte-addressed S-records whose records start off their boundaries, with gaps between
// the pieces, convert to the image that srec_cat and objcopy make of them; records after the end
// record, records that patch bytes of earlier ones, lines that hold two records and Intel HEX
// with gaps after an extended linear address record give the image objcopy gives. Each case
// skips, saying so, when its tool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/record_text.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"
#include "update/image_convert.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomImage(size_t n) {
    std::mt19937 random(20);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(random());
    return b;
}

// The text's lines without those whose start is in `drop`, joined by the line ends they had.
std::string DropLines(const std::string& text, const std::vector<std::string>& drop) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        bool dropped = false;
        for (const std::string& d : drop) dropped = dropped || line.rfind(d, 0) == 0;
        if (!dropped) out += line + "\n";
    }
    return out;
}

constexpr size_t kImageSize = 1 << 20;

// One outside tool writing the text of a random binary.
struct Peer {
    const char* tool;
    const char* package;
    std::vector<std::string> arguments;  // "IN" and "OUT" stand for the binary and the text
    std::vector<std::string> dropLines;  // starts of the lines firmware files do not carry
    const char* textStart;               // what the text must begin with for the check to mean it
    int (*convert)(FirmwareControllerRecord&);
};

void ExpectConvertsBack(const Peer& peer) {
    const std::string tool = FindProgram(peer.tool);
    if (tool.empty())
        GTEST_SKIP() << peer.tool << " not found: install the Debian package " << peer.package
                     << " to run this check";
    TempDir dir;
    const Bytes image = RandomImage(kImageSize);
    const std::string bin = dir.Write("image.bin", std::string(image.begin(), image.end()));
    const std::string out = dir.File("image.txt");
    std::vector<std::string> argv = {tool};
    for (const std::string& a : peer.arguments) argv.push_back(a == "IN" ? bin : a == "OUT" ? out : a);
    ASSERT_EQ(RunProgram(argv), 0);

    const std::string text = DropLines(TempDir::Read(out), peer.dropLines);
    ASSERT_EQ(text.rfind(peer.textStart, 0), 0u) << text.substr(0, 40);
    FirmwareControllerRecord r;
    r.data.assign(text.begin(), text.end());
    r.dataSize = static_cast<int32_t>(r.data.size());
    ASSERT_EQ(peer.convert(r), 0);
    ASSERT_EQ(static_cast<size_t>(r.dataSize), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), r.data.begin())) << "the converted bytes differ";
}

TEST(CrossCheck, SrecCatS3RecordsConvertBackToTheBinary) {
    // srec_cat adds an S0 header and an S5 count, both of which the format carries; an S6 count
    // (beyond 65535 records) it does not.
    ExpectConvertsBack({"srec_cat",
                        "srecord",
                        {"IN", "-binary", "-o", "OUT", "-motorola", "-address-length=4"},
                        {"S6"},
                        "S0",
                        ConvertS3Records});
}

TEST(CrossCheck, ObjcopyIntelHexConvertsBackToTheBinary) {
    // The text starts with an extended linear address record, as firmware files do; objcopy's
    // start address record (type 05) is not carried by them.
    ExpectConvertsBack({"objcopy",
                        "binutils",
                        {"-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", "IN", "OUT"},
                        {":04000005"},
                        ":020000040800",
                        ConvertIntelHex});
}

// Byte-addressed S-records as srec_cat writes them with its records aligned to 32-byte
// boundaries: a piece that starts off a boundary begins with a short record (1, 16 or 31
// bytes), and a gap between two pieces is a hole in the addresses. The converter must give
// the image that srec_cat and objcopy read from the same text (holes 0xFF), which is the
// pieces at their places.
struct Piece {
    uint32_t address;
    size_t size;
};
struct ByteAddressedCase {
    const char* what;
    int addressBytes;  // 3 for S2, 4 for S3
    std::vector<Piece> pieces;
};

TEST(CrossCheck, ByteAddressedSRecordsGiveTheImageSrecCatAndObjcopyGive) {
    const std::string srecCat = FindProgram("srec_cat");
    const std::string objcopy = FindProgram("objcopy");
    if (srecCat.empty() || objcopy.empty())
        GTEST_SKIP() << "srec_cat or objcopy not found: install the Debian packages srecord and binutils to "
                        "run this check";
    const ByteAddressedCase cases[] = {
        {"first record of 1 byte", 3, {{0x00101F, 700}}},
        {"first record of 16 bytes", 3, {{0x001010, 592}}},
        {"first record of 31 bytes", 3, {{0x001001, 700}}},
        {"first record of 16 bytes, S3", 4, {{0x08000010, 592}}},
        {"short records before and after a gap", 3, {{0x000010, 100}, {0x0001C5, 77}}},
        {"gaps between three pieces, S3", 4, {{0x0800001F, 33}, {0x08000100, 300}, {0x08000301, 64}}},
    };
    for (const ByteAddressedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> write = {srecCat};
        const uint32_t lowest = c.pieces.front().address;
        uint32_t end = lowest;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const Piece& p = c.pieces[i];
            Bytes bytes = RandomImage(p.size + i);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(i));  // each piece its own bytes
            const std::string file =
                dir.Write("piece" + std::to_string(i) + ".bin", std::string(bytes.begin(), bytes.end()));
            char offset[16];
            std::snprintf(offset, sizeof offset, "0x%X", p.address);
            write.insert(write.end(), {file, "-binary", "-offset", offset});
            end = p.address + static_cast<uint32_t>(p.size);
        }
        const std::string text = dir.File("image.srec");
        write.insert(write.end(),
                     {"-o", text, "-motorola", "-address-length=" + std::to_string(c.addressBytes), "-obs=32",
                      "-output-block-alignment"});
        ASSERT_EQ(RunProgram(write), 0);

        char low[16], high[16], back[16];
        std::snprintf(low, sizeof low, "0x%X", lowest);
        std::snprintf(high, sizeof high, "0x%X", end);
        std::snprintf(back, sizeof back, "-0x%X", lowest);
        const std::string bySrecCat = dir.File("srec_cat.bin"), byObjcopy = dir.File("objcopy.bin");
        ASSERT_EQ(RunProgram({srecCat, text, "-motorola", "-fill", "0xFF", low, high, "-offset", back, "-o",
                              bySrecCat, "-binary"}),
                  0);
        ASSERT_EQ(RunProgram({objcopy, "-I", "srec", "-O", "binary", "--gap-fill", "0xFF", text, byObjcopy}),
                  0);
        const std::string read = TempDir::Read(bySrecCat);
        const Bytes expected(read.begin(), read.end());
        ASSERT_EQ(expected.size(), end - lowest);
        ASSERT_EQ(TempDir::Read(byObjcopy), read) << "the two tools read the text alike";

        const std::string srec = DropLines(TempDir::Read(text), {"S6"});
        FirmwareControllerRecord r;
        r.data.assign(srec.begin(), srec.end());
        r.dataSize = static_cast<int32_t>(r.data.size());
        ASSERT_EQ(c.addressBytes == 3 ? ConvertS2Records(r) : ConvertS3Records(r), 0);
        ASSERT_EQ(static_cast<size_t>(r.dataSize), expected.size()) << "the image is stretched";
        EXPECT_TRUE(r.data == expected) << "the converted bytes differ";
    }
}

// Texts as they come from joining and patching: a second text after a first one's end record,
// whose record lies below the first text's, and a byte-addressed text of a short first record
// and 32-byte records with an 8-byte record over bytes of the second one (which, read as word
// addresses, would land in a hole). objcopy reads nothing after the end record and lets the
// later of two records over the same bytes win; the converters must give its image.
// A text, the converter that reads it, and the size of the image objcopy gives of it (as
// the case means it).
struct ObjcopyRow {
    const char* what;
    const char* objcopyFormat;
    std::string text;
    int (*convert)(FirmwareControllerRecord&);
    size_t size;
};

// The converter gives the image objcopy gives (gaps 0xFF).
void ExpectObjcopysImage(const std::string& objcopy, const ObjcopyRow& row) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string text = dir.Write("image.txt", row.text);
    const std::string byObjcopy = dir.File("objcopy.bin");
    ASSERT_EQ(
        RunProgram({objcopy, "-I", row.objcopyFormat, "-O", "binary", "--gap-fill", "0xFF", text, byObjcopy}),
        0);
    const std::string read = TempDir::Read(byObjcopy);
    const Bytes expected(read.begin(), read.end());
    ASSERT_EQ(expected.size(), row.size);

    FirmwareControllerRecord r;
    r.data.assign(row.text.begin(), row.text.end());
    r.dataSize = static_cast<int32_t>(r.data.size());
    EXPECT_EQ(row.convert(r), 0);
    EXPECT_EQ(static_cast<size_t>(r.dataSize), expected.size());
    EXPECT_TRUE(r.data == expected) << "the converted bytes differ";
}

TEST(CrossCheck, RecordsAfterTheEndAndPatchRecordsGiveTheImageObjcopyGives) {
    using namespace record_text;
    const std::string objcopy = FindProgram("objcopy");
    if (objcopy.empty())
        GTEST_SKIP() << "objcopy not found: install the Debian package binutils to run this check";
    const Bytes image = RandomImage(2048);
    const Bytes eight(image.begin(), image.begin() + 8);
    const Bytes sixteen(image.begin() + 100, image.begin() + 116);

    std::string hexAfterEnd;
    for (size_t i = 0; i < image.size(); i += 32) {
        hexAfterEnd += HexData(static_cast<uint16_t>(0x1000 + i), std::span(image).subspan(i, 32));
    }
    hexAfterEnd += HexEnd() + HexData(0x0F00, eight);

    // 16 bytes, then 20 records of 32 bytes from where they end: 656 bytes.
    std::string patched = S2(0x000000, sixteen);
    for (uint32_t i = 0; i < 20; ++i) {
        patched += S2(0x000010 + 32 * i, std::span(image).subspan(200 + 32 * i, 32));
        if (i == 0) patched += S2(0x000028, eight);  // over the last 8 bytes of the record before
    }
    std::string patchedLast = patched;
    patchedLast.erase(patchedLast.find(S2(0x000028, eight)), S2(0x000028, eight).size());
    patchedLast += S2(0x000020, eight);  // at the end of the text, over the middle of that record

    const ObjcopyRow rows[] = {
        {"S2, a record at 0x00FF00 after the S8 of a text from 0x010000", "srec",
         SRecordText(image, 32, 0x010000, false) + S2(0x00FF00, eight), ConvertS2Records, 2048},
        {"S3, a record below the others after the S7", "srec",
         SRecordText(image, 32, 0x08000100, true) + S3(0x08000000, eight), ConvertS3Records, 2048},
        {"Intel HEX, a record below the others after the end record", "ihex", hexAfterEnd, ConvertIntelHex,
         2048},
        {"S2, an 8-byte patch inside the second record", "srec", patched + SRecordLine('8', 3, 0, {}),
         ConvertS2Records, 656},
        {"S2, the patch as the last record", "srec", patchedLast + SRecordLine('8', 3, 0, {}),
         ConvertS2Records, 656},
    };
    for (const ObjcopyRow& row : rows) ExpectObjcopysImage(objcopy, row);
}

// The text with the line break after its n-th line (from 1) dropped: two records on one line.
std::string JoinLine(std::string text, size_t n) {
    size_t at = std::string::npos;
    for (size_t i = 0; i < n; ++i) at = text.find('\n', at + 1);
    return text.erase(at, 1);
}

// Intel HEX of the image from `base` as firmware files carry it (an extended linear address
// record first and at each new page), 32 bytes a record, without the records of the image's
// bytes [gapStart, gapEnd).
std::string IntelHexWithGap(std::span<const uint8_t> image, uint32_t base, size_t gapStart, size_t gapEnd) {
    using namespace record_text;
    std::string text;
    uint32_t upper = 0;
    for (size_t i = 0; i < image.size(); i += 32) {
        if (i >= gapStart && i < gapEnd) continue;
        const uint32_t address = base + static_cast<uint32_t>(i);
        if (text.empty() || address >> 16 != upper) {
            upper = address >> 16;
            text += HexExtendedLinear(static_cast<uint16_t>(upper));
        }
        text += HexData(static_cast<uint16_t>(address), image.subspan(i, 32));
    }
    return text + HexEnd();
}

// 16-byte records from base, one after the other, with an 8-byte record over the end of the
// first written second.
std::string PatchedSecond(std::span<const uint8_t> image, uint32_t base, bool s3) {
    using namespace record_text;
    std::string text;
    for (size_t i = 0; i < image.size(); i += 16) {
        const uint32_t address = base + static_cast<uint32_t>(i);
        text += s3 ? S3(address, image.subspan(i, 16)) : S2(address, image.subspan(i, 16));
        if (i == 0) text += s3 ? S3(base + 8, image.subspan(1000, 8)) : S2(base + 8, image.subspan(1000, 8));
    }
    return text + (s3 ? SRecordLine('7', 4, 0, {}) : SRecordLine('8', 3, 0, {}));
}

// Lines that lost their break, Intel HEX with gaps and data above offset 0 after an extended
// linear address record, and byte-addressed records with a patch second: objcopy reads every
// record where its address says (two records on one line as two), and the converters must give
// its image.
TEST(CrossCheck, RecordsOnOneLineGapsAndPatchesGiveTheImageObjcopyGives) {
    using namespace record_text;
    const std::string objcopy = FindProgram("objcopy");
    if (objcopy.empty())
        GTEST_SKIP() << "objcopy not found: install the Debian package binutils to run this check";
    const Bytes image = RandomImage(8192);
    const std::span<const uint8_t> first(image.data(), 2048);
    const std::string s2 = SRecordText(first, 32, 0x010000, false);  // 64 data records and S8
    const std::string s3 = SRecordText(first, 32, 0x08000100, true);
    const std::string hex = IntelHexText(first, 32, 0x08000000);  // 04, 64 data records, end

    const ObjcopyRow rows[] = {
        {"S2, two records on one line", "srec", JoinLine(s2, 10), ConvertS2Records, 2048},
        {"S2, a record and the end record on one line", "srec", JoinLine(s2, 64), ConvertS2Records, 2048},
        {"S3, two records on one line", "srec", JoinLine(s3, 10), ConvertS3Records, 2048},
        {"S3, a record and the end record on one line", "srec", JoinLine(s3, 64), ConvertS3Records, 2048},
        {"Intel HEX, two records on one line", "ihex", JoinLine(hex, 10), ConvertIntelHex, 2048},
        {"Intel HEX, the address record and a record on one line", "ihex", JoinLine(hex, 1), ConvertIntelHex,
         2048},
        {"Intel HEX, a record and the end record on one line", "ihex", JoinLine(hex, 65), ConvertIntelHex,
         2048},
        {"Intel HEX after an address record, a gap of 256 bytes", "ihex",
         IntelHexWithGap(first, 0, 1024, 1280), ConvertIntelHex, 2048},
        {"Intel HEX after an address record, a gap of 4096 bytes", "ihex",
         IntelHexWithGap(image, 0, 2048, 6144), ConvertIntelHex, 8192},
        {"Intel HEX after an address record, a gap over a new page", "ihex",
         IntelHexWithGap(image, 0x0800F000, 3840, 4352), ConvertIntelHex, 8192},
        {"Intel HEX after an address record, data from offset 0x0100", "ihex",
         IntelHexText(first, 32, 0x08000100), ConvertIntelHex, 2048},
        {"S2, 16-byte records with an 8-byte patch second", "srec", PatchedSecond(first.first(640), 0, false),
         ConvertS2Records, 640},
        {"S3, 16-byte records with an 8-byte patch second", "srec",
         PatchedSecond(first.first(640), 0x08000000, true), ConvertS3Records, 640},
    };
    for (const ObjcopyRow& row : rows) ExpectObjcopysImage(objcopy, row);
}

}  // namespace
