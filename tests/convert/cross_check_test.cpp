// The converters against tools nobody here wrote: a random binary written as S3 records by
// srec_cat (package srecord) and as Intel HEX by objcopy (binutils) converts back to the same
// bytes. Each case skips, saying so, when its tool is not installed.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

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

// The converter's image of the text, or the converter's result as the only byte on failure.
Bytes ConvertedImage(const std::string& text, int (*convert)(FirmwareControllerRecord&), int& result) {
    FirmwareControllerRecord r;
    r.data.assign(text.begin(), text.end());
    r.dataSize = static_cast<int32_t>(r.data.size());
    result = convert(r);
    if (result != 0) return {};
    return Bytes(r.data.begin(), r.data.begin() + r.dataSize);
}

constexpr size_t kImageSize = 1 << 20;

TEST(CrossCheck, SrecCatS3RecordsConvertBackToTheBinary) {
    const std::string tool = FindProgram("srec_cat");
    if (tool.empty())
        GTEST_SKIP() << "srec_cat not found: install the Debian package srecord to run this check";
    TempDir dir;
    const Bytes image = RandomImage(kImageSize);
    const std::string bin = dir.Write("image.bin", std::string(image.begin(), image.end()));
    const std::string s3 = dir.File("image.s3");
    ASSERT_EQ(RunProgram({tool, bin, "-binary", "-o", s3, "-motorola", "-address-length=4"}), 0);

    // srec_cat adds an S0 header and an S5 count, both of which the format carries; an S6
    // count (more than 65535 records) it does not.
    const std::string text = DropLines(TempDir::Read(s3), {"S6"});
    ASSERT_EQ(text.rfind("S0", 0), 0u) << "srec_cat wrote no header: the check would miss it";
    int result = 0;
    const Bytes back = ConvertedImage(text, ConvertS3Records, result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(back == image) << "converted " << back.size() << " bytes differ from the binary";
}

TEST(CrossCheck, ObjcopyIntelHexConvertsBackToTheBinary) {
    const std::string tool = FindProgram("objcopy");
    if (tool.empty())
        GTEST_SKIP() << "objcopy not found: install the Debian package binutils to run this check";
    TempDir dir;
    const Bytes image = RandomImage(kImageSize);
    const std::string bin = dir.Write("image.bin", std::string(image.begin(), image.end()));
    const std::string hex = dir.File("image.hex");
    ASSERT_EQ(RunProgram({tool, "-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", bin, hex}),
              0);

    // objcopy adds a start address record (type 05), which firmware files do not carry.
    const std::string text = DropLines(TempDir::Read(hex), {":04000005"});
    ASSERT_EQ(text.rfind(":020000040800", 0), 0u) << "the text starts with an extended linear address record";
    int result = 0;
    const Bytes back = ConvertedImage(text, ConvertIntelHex, result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(back == image) << "converted " << back.size() << " bytes differ from the binary";
}

}  // namespace
