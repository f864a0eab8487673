// The converters against tools nobody here wrote: a random binary written as S3 records by
// srec_cat (package srecord) and as Intel HEX by objcopy (binutils) converts back to the same
// bytes. Each case skips, saying so, when its tool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
