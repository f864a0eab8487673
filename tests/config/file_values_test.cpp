// How the numbers and versions in the leaves of configuration and profile files are read:
// what is taken, what is refused, and that a version written is read back the same.
#include <gtest/gtest.h>

#include <string>

#include "library/reader/reader_file_values.h"

namespace {

using namespace reader_file_values;

// One row type serves all the tables. Signed results are compared by their bit pattern, so -20 is
// held as 4294967276. In a refused row the value is a filler that is not compared.
struct NumberCase {
    const wchar_t* text;
    bool accepted;
    uint32_t value;  // as unsigned bits
};

TEST(FileValues, Numbers) {
    // Leading blanks are skipped and reading stops at the first character that is no digit, so
    // "82abc" gives 82. One above the 32-bit maximum is refused, not wrapped to 0.
    const NumberCase unsignedCases[] = {
        {L"82", true, 82},
        {L"  82", true, 82},
        {L"82 ", true, 82},
        {L"82abc", true, 82},
        {L"4294967295", true, 0xFFFFFFFF},
        {L"4294967296", false, 0},
        {L"", false, 0},
        {L"+1", false, 0},
        {L"-1", false, 0},
        {L"x82", false, 0},
        {L"\x0660", false, 0},  // digits of other scripts are no digits here
    };
    for (const NumberCase& c : unsignedCases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        // No row holds 12345, so a refused parse that still wrote its output would show.
        uint32_t v = 12345;
        EXPECT_EQ(ParseUnsigned(c.text, v), c.accepted);
        EXPECT_EQ(v, c.accepted ? c.value : 12345u);  // a refused value leaves the field alone
    }
    // Unlike the unsigned parser, this one takes a plus sign. The rows step over both ends of the
    // 32-bit range by one.
    const NumberCase signedCases[] = {
        {L"-20", true, static_cast<uint32_t>(-20)},
        {L"+7", true, 7},
        {L"2147483647", true, 0x7FFFFFFF},
        {L"-2147483648", true, 0x80000000},
        {L"2147483648", false, 0},
        {L"-2147483649", false, 0},
        {L"-", false, 0},
        {L"EU", false, 0},
    };
    for (const NumberCase& c : signedCases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        int32_t v = 99;
        EXPECT_EQ(ParseSigned(c.text, v), c.accepted);
        EXPECT_EQ(static_cast<uint32_t>(v), c.accepted ? c.value : 99u);
    }
    // The prefix is optional, but once written it needs a digit after it: "0" is a number and "0x"
    // is not. The limit is 32 bits, so a one in the ninth digit from the right is refused.
    const NumberCase hexCases[] = {
        {L"0x0000ABCD", true, 0xABCD},
        {L"0XabCd", true, 0xABCD},
        {L"abcd", true, 0xABCD},
        {L" 0x1F;", true, 0x1F},
        {L"FFFFFFFF", true, 0xFFFFFFFF},
        {L"0x0000000100000000", false, 0},
        {L"0x", false, 0},
        {L"0", true, 0},
        {L"g1", false, 0},
    };
    for (const NumberCase& c : hexCases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        uint32_t v = 5;
        EXPECT_EQ(ParseHex(c.text, v), c.accepted);
        EXPECT_EQ(v, c.accepted ? c.value : 5u);
    }
}

TEST(FileValues, FirmwareVersions) {
    // Each part fills 8 bits, the first part highest, so 1.2.3 becomes 0x010203. All three parts
    // are required, while text after the third is ignored.
    const NumberCase cases[] = {
        {L"1.2.3", true, (1u << 16) + (2u << 8) + 3u},
        {L"0.0.0", true, 0},
        {L"255.255.255", true, 0xFFFFFF},
        {L"01.02.03", true, 0x010203},
        {L"1.2.3 beta", true, 0x010203},
        {L"1.2", false, 0},
        {L"1.2.", false, 0},
        {L"1..3", false, 0},
        {L"256.0.0", false, 0},  // would run into the next part
        {L"1.-2.3", false, 0},
        {L"1,2,3", false, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        PackedFirmwareVersion v = 77;
        EXPECT_EQ(ParseFirmwareVersion(c.text, v), c.accepted);
        EXPECT_EQ(v, c.accepted ? c.value : 77u);
    }
    for (PackedFirmwareVersion v : {0u, 0x010203u, 0xFFFFFFu, 0x0A0B0Cu}) {
        const std::wstring text = FormatFirmwareVersionText(v);
        PackedFirmwareVersion back = 0;
        // The parse is asserted, since comparing a version that was not read back would say
        // nothing.
        ASSERT_TRUE(ParseFirmwareVersion(text, back)) << v;
        EXPECT_EQ(back, v);
    }
    // Parts are written in decimal: 0x0A, 0x0B and 0x0C give 10, 11 and 12.
    EXPECT_EQ(FormatFirmwareVersionText(0x0A0B0C), L"10.11.12");
}

}  // namespace
