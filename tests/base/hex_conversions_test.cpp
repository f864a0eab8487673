// Conversions between hex text, bytes and integers.
#include "library/base/hex_conversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Characters that are not hex digits are skipped before pairs are formed: "12 3a-FF" becomes
// 123aFF and then three bytes. An empty text is the error -107, while "xyz", which has characters
// but no digits, counts as 0 bytes. An odd number of digits gives -108.
TEST(HexConversions, HexStringToBytesKeepsOnlyHexDigits) {
    struct Case {
        const char* text;
        int bufferLength;
        int expected;
        Bytes bytes;
    };
    for (const Case& c :
         {Case{"12 3a-FF", 8, 3, {0x12, 0x3A, 0xFF}}, Case{"ABC", 8, -108, {}}, Case{"", 8, -107, {}},
          Case{"xyz", 8, 0, {}}, Case{"0102", 1, -105, {}}, Case{"0102", 2, 2, {0x01, 0x02}}}) {
        uint8_t buffer[8] = {};
        EXPECT_EQ(HexStringToBytes(c.text, buffer, c.bufferLength), c.expected) << c.text;
        // Only a positive result is a byte count; 0 and the error codes leave nothing to compare.
        if (c.expected > 0) {
            EXPECT_EQ(Bytes(buffer, buffer + c.expected), c.bytes) << c.text;
        }
    }
    uint8_t buffer[2];
    EXPECT_EQ(HexStringToBytes("12", nullptr, 2), -121);
    EXPECT_EQ(HexStringToBytes(nullptr, buffer, 2), -121);
}

// Unlike HexStringToBytes, these functions get the text length as an argument. At most eight
// digits fit a 32-bit value, so ten give -105. A length of -2 is refused with -108 although it is
// even.
TEST(HexConversions, HexTextToUInt32AndBytes) {
    struct Case {
        const char* text;
        int length;
        int expected;
        uint32_t value;
    };
    for (const Case& c : {Case{"00FF", 4, 0, 255}, Case{"0A0B0C0D0E", 10, -105, 7}, Case{"", 0, -107, 7},
                          Case{"ABC", 3, -108, 7}, Case{"AB", -2, -108, 7},
                          Case{"deadBEEF", 8, 0, 0xDEADBEEF}, Case{"7f", 2, 0, 0x7F}}) {
        // 7 is a marker: the failing cases expect to find it again.
        uint32_t out = 7;
        EXPECT_EQ(HexTextToUInt32(c.text, c.length, &out), c.expected) << c.text;
        EXPECT_EQ(out, c.value) << c.text;  // untouched on failure
    }
    uint8_t bytes[2];
    EXPECT_EQ(HexTextToBytes("a1B2", 4, bytes, 2), 2);
    EXPECT_EQ(bytes[0], 0xA1);
    EXPECT_EQ(bytes[1], 0xB2);
    EXPECT_EQ(HexTextToBytes("a1B2C3", 6, bytes, 2), -105);
    EXPECT_EQ(HexTextToBytes("a1B", 3, bytes, 2), -108);
    EXPECT_EQ(HexTextToBytes("", 0, bytes, 2), -107);
    // The first character is the high half of the byte, so the invalid 'g' gives 0x0 and '1' gives
    // 0x1, together 0x01.
    EXPECT_EQ(HexCharsToByte('g', '1'), 0x01);  // no hex digit counts as 0
    EXPECT_EQ(HexCharsToByte('f', 'F'), 0xFF);
}

// The buffer must be at least as long as the source text and also hold the kept digits plus a
// terminator. "12 3a-FF" has eight characters and keeps six: seven bytes would hold the result,
// yet 7 is refused and 8 accepted. "1234" needs 5 because nothing is dropped.
TEST(HexConversions, CopyHexCharsAlwaysTerminatesInsideTheBuffer) {
    struct Case {
        const char* text;
        int bufferLength;
        int expected;
        const char* copy;
    };
    for (const Case& c :
         {Case{"12 3a-FF", 8, 6, "123aFF"}, Case{"12 3a-FF", 7, -105, nullptr},  // shorter than the text
          Case{"1234", 4, -105, nullptr},                                        // no room for the terminator
          Case{"1234", 5, 4, "1234"}, Case{"", 1, 0, ""}, Case{"", 0, -105, nullptr}, Case{"--", 3, 0, ""}}) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(CopyHexChars(c.text, buffer, c.bufferLength), c.expected)
            << c.text << "/" << c.bufferLength;
        if (c.copy) {
            EXPECT_STREQ(buffer, c.copy);
        } else {
            EXPECT_EQ(buffer[0], 'x');  // nothing written on failure
        }
    }
    char buffer[4];
    EXPECT_EQ(CopyHexChars("12", nullptr, 4), -121);
    EXPECT_EQ(CopyHexChars(nullptr, buffer, 4), -121);
    // An empty string passes because it holds no wrong character, so callers that need digits must
    // check for emptiness themselves. Null answers false here rather than an error code.
    EXPECT_TRUE(IsHexString(""));
    EXPECT_TRUE(IsHexString("09afAF"));
    EXPECT_FALSE(IsHexString("0x12"));
    EXPECT_FALSE(IsHexString(nullptr));
}

TEST(HexConversions, TextFromBytesAndIntegers) {
    const uint8_t bytes[] = {0x01, 0xAB, 0xFF, 0x00};
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    // Four bytes make eight characters, and the terminator needs a ninth, so 8 is one short.
    EXPECT_EQ(BytesToHexText(bytes, 4, buffer, 8), -105);
    EXPECT_EQ(BytesToHexText(bytes, 4, buffer, 9), 0);
    EXPECT_STREQ(buffer, "01ABFF00");
    EXPECT_EQ(BytesToHexText(bytes, -1, buffer, 9), -105);
    EXPECT_EQ(BytesToHexText(nullptr, 1, buffer, 9), -121);

    std::string text = "old";
    EXPECT_EQ(BytesToHexString(bytes, 4, text), 0);
    EXPECT_EQ(text, "01ABFF00");
    // Zero bytes are no error; the earlier content of the string is replaced by an empty text.
    EXPECT_EQ(BytesToHexString(bytes, 0, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(BytesToHexString(bytes, -1, text), -105);
    EXPECT_EQ(BytesToHexString(nullptr, 1, text), -121);

    // The text is padded to eight digits whatever the value, so nine bytes are needed even for
    // small numbers.
    EXPECT_EQ(UInt32ToHexText(0x0012ABCD, buffer, 8), -105);
    EXPECT_EQ(UInt32ToHexText(0x0012ABCD, buffer, 9), 0);
    EXPECT_STREQ(buffer, "0012ABCD");
    EXPECT_EQ(UInt32ToHexString(0xFEDCBA98, text), 0);
    EXPECT_EQ(text, "FEDCBA98");
    EXPECT_EQ(UInt64ToHexString(0x0102030405060708ull, text), 0);
    EXPECT_EQ(text, "0102030405060708");

    // The most significant byte comes first: 0x01 lands in out[0] and 0x08 in out[7].
    uint8_t out[8] = {};
    EXPECT_EQ(UInt64ToBytes(0x0102030405060708ull, out, 7), -105);
    EXPECT_EQ(UInt64ToBytes(0x0102030405060708ull, out, 8), 0);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(UInt64ToBytes(1, nullptr, 8), -121);
}

}  // namespace
