// Base64, CRC-16 and the header probe.
#include "files/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "tests/common/temp_dir.h"

namespace {

// Checks the codec functions against fixed vectors and independent references: Base64 both ways,
// the piecewise decoder, the CRC and the XML header probe. The Base64 vector tests put guard bytes
// behind the declared output size, so a write past it fails the test even when the result is
// right. The piecewise decoder is measured against Base64Decode, and the CRC against a bit-by-bit
// loop. The probe runs over small files written to a temporary folder and is judged by its return
// code alone.
std::vector<unsigned char> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// One decoder call. The text is measured with strlen, so it can't hold a NUL, and the length of
// expected is also the return value wanted.
struct DecodeCase {
    const char* text;
    int outSize;
    std::vector<unsigned char> expected;
};

TEST(Base64Decode, VectorsAndClipping) {
    // An unpadded tail gives the whole bytes its bits hold: "QUI" has 18 bits and gives two bytes,
    // "QQ" has 12 and gives one, "Q" has 6 and gives none without being an error. Output is
    // clipped by whole groups: for the six bytes of "YWJjZGVm", room for 5 yields only "abc",
    // while room for 6 yields all.
    const DecodeCase cases[] = {
        {"QUJD", 16, Bytes("ABC")},
        {"QUI", 16, Bytes("AB")},
        {"QQ", 16, Bytes("A")},
        {"Q", 16, {}},
        {"YWJjZGVm", 16, Bytes("abcdef")},
        {"/w", 16, {0xFF}},
        {"AAEC", 16, {0x00, 0x01, 0x02}},
        // Output size below 4: nothing, even for valid text.
        {"QUJD", 3, {}},
        // Room for one group only.
        {"YWJjZGVm", 4, Bytes("abc")},
        {"YWJjZGVm", 5, Bytes("abc")},
        {"YWJjZGVm", 6, Bytes("abcdef")},
        // The callers' sizing (text length + 1) always holds the whole result.
        {"YWJjZA", 7, Bytes("abcd")},
        {"YWJjZGU", 8, Bytes("abcde")},
        {"", 16, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " size " + std::to_string(c.outSize));
        // Guard bytes after the declared output size show any write beyond it.
        std::vector<unsigned char> out(static_cast<size_t>(c.outSize) + 8, 0xA5);
        const int n = Base64Decode(c.text, out.data(), static_cast<int>(std::strlen(c.text)), c.outSize);
        // Must be an ASSERT: n is used as an iterator offset next, and a negative error code would
        // make an invalid range.
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + n), c.expected);
        for (size_t i = static_cast<size_t>(c.outSize); i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << i;
    }
}

TEST(Base64Decode, RejectsCharactersOutsideTheAlphabet) {
    // Fill is refused like any other foreign character, so callers strip "=" first. The "-" and
    // "_" of the URL-safe alphabet are refused too. In the last two texts a valid group comes
    // before the bad character, so they show that the text is checked before the first byte is
    // stored: otherwise out[0] would become 'A'.
    const char* texts[] = {"QU=D", "QUJ\n", "QU D", "QUJ\x80", "QUJ\xFF", "QUJD-A", "QUJD_A"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        unsigned char out[16];
        std::memset(out, 0xA5, sizeof out);
        EXPECT_EQ(Base64Decode(t, out, static_cast<int>(std::strlen(t)), sizeof out), ZVDM_ERR_PARAMETER);
        EXPECT_EQ(out[0], 0xA5);  // nothing written
    }
    unsigned char out[8];
    // A null text or output is told apart from a bad length, and a negative length is refused
    // rather than taken as empty.
    EXPECT_EQ(Base64Decode(nullptr, out, 4, 8), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(Base64Decode("QUJD", nullptr, 4, 8), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(Base64Decode("QUJD", out, -1, 8), ZVDM_ERR_PARAMETER);
    // A NUL inside the declared length is not part of the alphabet either.
    EXPECT_EQ(Base64Decode("QU\0D", out, 4, 8), ZVDM_ERR_PARAMETER);
}

TEST(Base64Encode, VectorsClippingAndTermination) {
    struct Case {
        std::vector<unsigned char> data;
        // Counts the terminating NUL, so "abc" needs 5 for its four characters. With 4 the result
        // is "YWJ": unlike the decoder, the encoder cuts inside a group.
        int outSize;
        const char* expected;
    };
    const Case cases[] = {
        {Bytes("abc"), 16, "YWJj"},
        {{0xFF}, 16, "/w=="},
        {Bytes("ab"), 16, "YWI="},
        {Bytes("abcdef"), 16, "YWJjZGVm"},
        {{0xFB, 0xFF, 0xBF}, 16, "+/+/"},
        {{}, 16, ""},
        // Characters that do not fit are dropped; the text stays terminated.
        {Bytes("abcdef"), 5, "YWJj"},
        {Bytes("abc"), 4, "YWJ"},
        {Bytes("abc"), 1, ""},
        {Bytes("abc"), 5, "YWJj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " size " + std::to_string(c.outSize));
        // '#' is neither in the alphabet, nor the fill, nor NUL, so any stray write shows.
        std::vector<char> out(static_cast<size_t>(c.outSize) + 8, '#');
        const int n = Base64Encode(c.data.data(), out.data(), static_cast<int>(c.data.size()), c.outSize);
        // The return value counts the characters stored, without the NUL.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(out.data(), c.expected);
        for (size_t i = static_cast<size_t>(c.outSize); i < out.size(); ++i) ASSERT_EQ(out[i], '#') << i;
    }
    char guard = '#';
    const unsigned char one = 1;
    // With no room at all not even the terminator may be written, and the call still returns 0
    // rather than an error.
    EXPECT_EQ(Base64Encode(&one, &guard, 1, 0), 0);
    EXPECT_EQ(guard, '#');
    EXPECT_EQ(Base64Encode(nullptr, &guard, 1, 1), ZVDM_ERR_NULL_POINTER);
}

TEST(Base64, RoundTripOfEveryLengthAndByteValue) {
    std::vector<unsigned char> data(300);
    // 7 has no common factor with 256, so the first 256 elements take every byte value once; for
    // example i = 36 gives 255 and i = 37 wraps to 6.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    for (int len = 0; len <= 300; ++len) {
        // The encoded length leaves out the NUL, hence the extra character, which the resize below
        // drops again.
        std::string text(Base64EncodedLength(static_cast<size_t>(len)) + 1, '\0');
        const int n = Base64Encode(data.data(), text.data(), len, static_cast<int>(text.size()));
        ASSERT_EQ(static_cast<size_t>(n), Base64EncodedLength(static_cast<size_t>(len)));
        text.resize(static_cast<size_t>(n));
        while (!text.empty() && text.back() == '=') text.pop_back();  // as the readers strip fill
        // Below four bytes of room the decoder writes nothing, so a one-byte image needs it.
        std::vector<unsigned char> back(std::max<size_t>(text.size() + 1, 4));
        const int m = Base64Decode(text.data(), back.data(), static_cast<int>(text.size()),
                                   static_cast<int>(back.size()));
        ASSERT_EQ(m, len);
        ASSERT_TRUE(std::equal(data.begin(), data.begin() + len, back.begin()));
    }
}

// The decoder of the full read gets a payload in pieces as the reads cut it: the image must be
// what Base64Decode gives for the payload's alphabet characters, wherever the cuts fall.
TEST(Base64StreamDecoder, EqualsTheWholeDecodeWhereverThePiecesEnd) {
    // A long text crosses the decoder's blocks; line breaks and fill put characters outside the
    // alphabet inside groups.
    std::vector<unsigned char> long_(40000);
    // The i / 7 term keeps the data from simply repeating every 256 bytes, so a block decoded
    // twice or out of place would show.
    for (size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<unsigned char>(i * 31 + i / 7);
    std::string longText(Base64EncodedLength(long_.size()) + 1, '\0');
    // 40000 bytes make 13334 groups, so 53336 characters; the last group holds one byte and ends
    // in two fill characters.
    longText.resize(static_cast<size_t>(Base64Encode(
        long_.data(), longText.data(), static_cast<int>(long_.size()), static_cast<int>(longText.size()))));
    std::string wrapped;
    // substr clips at the end of the text, so the last line is short (60 characters) and nothing
    // is lost.
    for (size_t i = 0; i < longText.size(); i += 76) wrapped += longText.substr(i, 76) + "\r\n";

    const std::string texts[] = {
        "",       "Q",    "QQ", "QUI", "QUJD", "QUJD\n==", " Q U\tJ D Q Q = = ", "/w==", "\x80\xFFQUJD",
        longText, wrapped};
    for (const std::string& text : texts) {
        std::string alphabet;
        for (const char c : text) {
            // Builds the reference input by dropping what the stream decoder has to skip. The cast
            // is needed because isalnum is undefined for negative values, which bytes such as 0x80
            // are where char is signed.
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') alphabet += c;
        }
        std::vector<unsigned char> whole(std::max<size_t>(alphabet.size() + 1, 4));
        // Cut to the decoded count so that the vectors can be compared whole. The filtered text
        // holds alphabet characters only, so no error code is expected to reach the cast.
        whole.resize(
            static_cast<size_t>(Base64Decode(alphabet.data(), whole.data(), static_cast<int>(alphabet.size()),
                                             static_cast<int>(whole.size()))));
        // The small sizes cut groups at varying positions, and the last feeds the text in one
        // call. The + 1 also keeps the step above zero for the empty text, where Feed isn't called
        // at all.
        for (const size_t piece :
             {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}, text.size() + 1}) {
            SCOPED_TRACE(text.substr(0, 20) + " in pieces of " + std::to_string(piece));
            std::vector<uint8_t> image;
            Base64StreamDecoder decoder(image);
            for (size_t at = 0; at < text.size(); at += piece)
                decoder.Feed(text.data() + at, std::min(piece, text.size() - at));
            // The image is complete only after this call: a short last group, such as "QQ", can't
            // be known to be the last while more input may follow.
            decoder.Finish();
            ASSERT_EQ(image, whole);
        }
    }
}

TEST(CalcCrc16, CheckValueContinuationAndIntegers) {
    const std::string check = "123456789";
    EXPECT_EQ(CalcCrc16(0xFFFF, check), 0x6F91u);
    // The result of the first part serves as the seed of the second, so a checksum can be built up
    // over pieces. The splits at 0 and at the full length cover an empty first and an empty second
    // part.
    for (size_t split = 0; split <= check.size(); ++split) {
        const uint32_t first = CalcCrc16(0xFFFF, std::string_view(check).substr(0, split));
        EXPECT_EQ(CalcCrc16(first, std::string_view(check).substr(split)), 0x6F91u) << split;
    }
    // With no input the seed comes back unchanged, and a null pointer is accepted with length 0. A
    // default string_view is the same case.
    EXPECT_EQ(CalcCrc16(0x1234, nullptr, 0), 0x1234u);
    EXPECT_EQ(CalcCrc16(0x1234, std::string_view()), 0x1234u);
    // An integer contributes its four bytes, least significant first.
    const unsigned char le[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(CalcCrc16OfInt(0xFFFF, 0x12345678), CalcCrc16(0xFFFF, le, 4));
    // Bitwise reference over a few seeds and bytes.
    for (uint32_t seed : {0x0000u, 0xFFFFu, 0x8408u, 0xBEEFu}) {
        // Steps of 17 give the 16 values 0x00, 0x11 up to 0xFF.
        for (int b = 0; b < 256; b += 17) {
            uint32_t crc = seed ^ static_cast<uint32_t>(b);
            // Shifts the lowest bit out first. For seed 0 and byte 0x11, the first step gives
            // 0x0008 ^ 0x8408 = 0x8400, and seven plain shifts then lead to 0x0108.
            for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
            const unsigned char byte = static_cast<unsigned char>(b);
            EXPECT_EQ(CalcCrc16(seed, &byte, 1), crc);
        }
    }
}

// One probe of a written file. The root is given without brackets, and the version holds the major
// number in the high byte and the minor in the low one, so 1.3 is 0x0103.
struct ProbeCase {
    const char* name;
    std::string content;
    const char* root;
    int version;
    int expected;
};

std::string Lines(int count, const std::string& line) {
    std::string s;
    for (int i = 0; i < count; ++i) s += line;
    return s;
}

// The rows follow the order of the checks: declaration (-200), root (-201), document type (-209),
// version (-207). The first mismatch decides, so a 1.3 file probed as 2.0 fails at its root before
// its version is looked at. A file that ends before a mismatch gives 0, even an empty one, so 0
// doesn't prove that a version was seen.
TEST(ProbeXmlFileHeader, Stages) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
    const std::string head20 = decl +
                               "<!-- comment -->\n<Zorv>\n<file-header>\n"
                               "<document-type>Reader Firmware Update File</document-type>\n";
    const std::string head13 = decl +
                               "<Ulvo>\n<file-header>\n"
                               "<document-type>Reader Firmware Update File</document-type>\n";
    const ProbeCase cases[] = {
        {"empty file", "", "Zorv", 0x0200, 0},
        {"2.0 as 2.0", head20 + "<document-version>2.0</document-version>\n", "Zorv", 0x0200, 0},
        {"1.3 as 1.3", head13 + "<document-version>1.3</document-version>\n", "Ulvo", 0x0103, 0},
        {"2.0 as 1.3", head20 + "<document-version>2.0</document-version>\n", "Zorv", 0x0103, -207},
        {"version not numbers", head20 + "<document-version>x.y</document-version>\n", "Zorv", 0x0200, -207},
        {"version parts mod 256", head20 + "<document-version>258.256</document-version>\n", "Zorv", 0x0200,
         0},
        {"root 1.3 probed as 2.0", head13 + "<document-version>1.3</document-version>\n", "Zorv", 0x0200,
         -201},
        {"leading empty line", "\n" + head20 + "<document-version>2.0</document-version>\n", "Zorv", 0x0200,
         0},
        {"first line blanks", "   \n" + head20, "Zorv", 0x0200, -200},
        {"declaration after column 16", std::string(16, ' ') + decl, "Zorv", 0x0200, -200},
        {"declaration within 16", std::string(11, ' ') + decl, "Zorv", 0x0200, 0},
        {"root after column 16", decl + std::string(13, ' ') + "<Zorv>\n", "Zorv", 0x0200, -201},
        {"comment after blanks before the root", decl + "  <!-- comment -->\n<Zorv>\n", "Zorv", 0x0200, -201},
        {"other document type",
         decl + "<Zorv>\n<document-type>Reader Profile</document-type>\n"
                "<document-type>Reader Firmware Update File</document-type>\n",
         "Zorv", 0x0200, -209},
        {"end before version", head20, "Zorv", 0x0200, 0},
        {"decision beyond line 150",
         decl + "<Zorv>\n" + Lines(150, "<x>1</x>\n") +
             "<document-type>Reader Firmware Update File</document-type>\n"
             "<document-version>2.0</document-version>\n",
         "Zorv", 0x0200, -200},
        {"decision on line 150",
         decl + "<Zorv>\n" + Lines(146, "<x>1</x>\n") +
             "<document-type>Reader Firmware Update File</document-type>\n"
             "<document-version>2.0</document-version>\n",
         "Zorv", 0x0200, 0},
        {"empty lines count too",
         decl + "<Zorv>\n" + Lines(147, "\n") +
             "<document-type>Reader Firmware Update File</document-type>\n"
             "<document-version>2.0</document-version>\n",
         "Zorv", 0x0200, -200},
        {"CRLF lines",
         "\r\n" + decl.substr(0, decl.size() - 1) +
             "\r\n<Zorv>\r\n"
             "<document-type>Reader Firmware Update File</document-type>\r\n"
             "<document-version>2.0</document-version>\r\n",
         "Zorv", 0x0200, 0},
        // The header's values are read as XML reads them, over as many lines as they take.
        {"the type in CDATA",
         decl + "<Zorv>\n<document-type><![CDATA[Reader Firmware Update File]]></document-type>\n"
                "<document-version>2.0</document-version>\n",
         "Zorv", 0x0200, 0},
        {"the type with a reference",
         decl + "<Zorv>\n<document-type>Reader Firmware &#85;pdate File</document-type>\n"
                "<document-version>2.0</document-version>\n",
         "Zorv", 0x0200, 0},
        {"the type's tags with blanks",
         decl + "<Zorv>\n<document-type >Reader Firmware Update File</document-type\n>\n"
                "<document-version\t>2.0</document-version>\n",
         "Zorv", 0x0200, 0},
        {"the version around a comment over two lines",
         head20 + "<document-version>2<!-- a\nb -->.0</document-version>\n", "Zorv", 0x0200, 0},
        {"the version as references", head20 + "<document-version>&#50;.&#x30;</document-version>\n", "Zorv",
         0x0200, 0},
        {"the version in CDATA after a line break",
         head20 + "<document-version><![CDATA[\n2.0]]>\n</document-version>\n", "Zorv", 0x0200, 0},
        {"the version on the line after its tag", head20 + "<document-version>\n2.0\n</document-version>\n",
         "Zorv", 0x0200, 0},
        {"the root's attribute holding a >",
         decl + "<Zorv a='>'><document-type>Reader Firmware Update File</document-type>"
                "<document-version>2.0</document-version>\n",
         "Zorv", 0x0200, 0},
        {"the type only in a comment",
         decl + "<Zorv>\n<!-- <document-type>Reader Firmware Update File</document-type> -->\n"
                "<document-type>Other</document-type>\n",
         "Zorv", 0x0200, -209},
        {"the type broken by a line",
         decl + "<Zorv>\n<document-type>Reader Firmware\nUpdate File</document-type>\n", "Zorv", 0x0200,
         -209},
        {"the version empty", head20 + "<document-version/>\n", "Zorv", 0x0200, -207},
        {"a bare & in the version", head20 + "<document-version>2&0</document-version>\n", "Zorv", 0x0200,
         -215},
        {"binary junk",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "Zorv", 0x0200, -200},
    };
    TempDir dir;
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("probe" + std::to_string(i++) + ".xml", c.content);
        EXPECT_EQ(ProbeXmlFileHeader(path.c_str(), c.root, "Reader Firmware Update File", c.version),
                  c.expected);
    }
}

TEST(ProbeXmlFileHeader, ArgumentsAndMissingFile) {
    TempDir dir;
    EXPECT_EQ(ProbeXmlFileHeader(nullptr, "Zorv", "x", 0x0200), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(ProbeXmlFileHeader(dir.File("missing.xml").c_str(), "Zorv", "x", 0x0200), ZVDM_ERR_FILE_OPEN);
    // A folder can be opened for reading on Linux though its bytes can't be read; the probe has to
    // report it like a file that doesn't open.
    EXPECT_EQ(ProbeXmlFileHeader(dir.Path().c_str(), "Zorv", "x", 0x0200), ZVDM_ERR_FILE_OPEN);
    // A line longer than one read arrives in pieces; each piece counts as a line.
    const std::string longLine = "<?xml version=\"1.0\"?>" + std::string(70000, ' ') + "\n";
    const std::string path = dir.Write("long.xml", longLine + "<Zorv>\n");
    // The first piece passes as the declaration. The next piece is only blanks, yet it is judged
    // as the line where the root should stand, so the probe fails before it reaches the real root.
    EXPECT_EQ(ProbeXmlFileHeader(path.c_str(), "Zorv", "x", 0x0200), -201);
}

}  // namespace
