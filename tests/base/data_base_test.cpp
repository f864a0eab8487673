// Data store: banks, access ids, walks across block boundaries, "changed" results and
// the modified flag, bit fields, and the checks every accessor makes first.
#include "library/base/data_base.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/base/access_id.h"
#include "library/base/errors.h"
#include "store_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<std::pair<size_t, uint8_t>>;

// ---- access-id parsing ------------------------------------------------------------------

struct ParseCase {
    const char* text;
    // How many numbers the parser takes from the text, which is also its return value. It stops at
    // seven, so an eighth number is ignored.
    int fieldsRead;
    ZVDM_AccessId expected;
};
// GoogleTest finds this overload through the argument type and names a failing case by its text
// instead of dumping the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.text;
}

class AccessIdParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AccessIdParsing, ReadsFieldsLikeScanf) {
    const ParseCase& c = GetParam();
    ZVDM_AccessId id;
    // The empty text expects memoryId 0 with no field read, so a parser that wrote only the fields
    // it found would leave the 99 behind and fail.
    id.memoryId = 99;  // every field is reset first
    EXPECT_EQ(ParseAccessId(c.text, id), c.fieldsRead);
    EXPECT_EQ(id.familyCode, c.expected.familyCode);
    EXPECT_EQ(id.memoryId, c.expected.memoryId);
    EXPECT_EQ(id.blockNumber, c.expected.blockNumber);
    EXPECT_EQ(id.byteIndex, c.expected.byteIndex);
    EXPECT_EQ(id.byteCount, c.expected.byteCount);
    EXPECT_EQ(id.firstBit, c.expected.firstBit);
    EXPECT_EQ(id.bitCount, c.expected.bitCount);
}

// Numbers are decimal, may carry a sign and may be split by any white space. A number too large
// for an int becomes INT_MAX and parsing goes on with the next one, while text that is no number
// ends it: "03 xx 05" yields one field and the 5 is never reached.
INSTANTIATE_TEST_SUITE_P(
    Table, AccessIdParsing,
    ::testing::Values(ParseCase{"03 10 00 01 04 00 00", 7, {3, 10, 0, 1, 4, 0, 0}},
                      ParseCase{"03 03 100 00 01 00 02", 7, {3, 3, 100, 0, 1, 0, 2}},
                      ParseCase{"03 10 00 01 04", 5, {3, 10, 0, 1, 4, 0, 0}},  // missing fields stay 0
                      ParseCase{" 03\t10\n00  01 04 00 00 trailing 7", 7, {3, 10, 0, 1, 4, 0, 0}},
                      ParseCase{"03 03 11 01 01 07 01 99", 7, {3, 3, 11, 1, 1, 7, 1}},
                      ParseCase{"03 xx 05", 1, {3, 0, 0, 0, 0, 0, 0}},  // stops at the first non-number
                      ParseCase{"", 0, {}}, ParseCase{"+3 -4 5", 3, {3, -4, 5, 0, 0, 0, 0}},
                      ParseCase{"03 99999999999999 1", 3, {3, INT_MAX, 1, 0, 0, 0, 0}}));

// The width of two is a minimum, not a limit: 4 is written as 04, but 100 keeps its three digits.
// Parsing the result gives the same seven fields again.
TEST(AccessId, FormatsTwoDigitsWideAndThreeFrom100) {
    EXPECT_EQ(FormatAccessId({3, 10, 0, 1, 4, 0, 0}), "03 10 00 01 04 00 00");
    EXPECT_EQ(FormatAccessId({3, 3, 100, 0, 1, 0, 2}), "03 03 100 00 01 00 02");
}

// The address is block number times block size plus byte index: block 2, byte 5 gives 2 * 32 + 5 =
// 69 with blocks of 32 and 2 * 16 + 5 = 37 with blocks of 16. The caller passes the block size,
// because these functions have no store to ask.
TEST(AccessId, AddressAndMemoryIdForOutsideCallers) {
    struct Case {
        const char* id;
        int blockSize;
        int expected;
    };
    // Sizes 64 and 8 are refused with -101, although a store accepts 64 as its configuration block
    // size. The last case has a valid size but lands at address -5, which gives the range code
    // -104 instead.
    for (const Case& c : {Case{"03 03 02 05 01 00 00", 32, 69}, Case{"03 03 02 05 01 00 00", 16, 37},
                          Case{"03 23 03 01 01 00 00", 4, 13}, Case{"03 03 02 05 01 00 00", 64, -101},
                          Case{"03 03 02 05 01 00 00", 8, -101}, Case{"03 03 00 -5 01 00 00", 16, -104}}) {
        EXPECT_EQ(AccessIdToAddress(c.id, c.blockSize), c.expected) << c.id << " / " << c.blockSize;
    }
    // A null id has a code of its own, -121, and is reported by both functions before any parsing.
    EXPECT_EQ(AccessIdToAddress(nullptr, 16), -121);
    EXPECT_EQ(AccessIdToMemoryId("03 30 01 02 03 00 00"), 30);
    EXPECT_EQ(AccessIdToMemoryId(nullptr), -121);
}

// ---- construction and banks -----------------------------------------------------------

TEST(DataStore, StartsEmptyWithItsDefaults) {
    // Uses the plain class and not TestStore, whose banks already have bytes in them, so that
    // these are the values of a store nobody has set up.
    ZVDM_DataBase store;
    EXPECT_EQ(store.GetBusAddress(), 255);
    EXPECT_STREQ(store.GetReaderFamily(), "");
    EXPECT_STREQ(store.GetReaderName(), "");
    EXPECT_EQ(store.GetReaderType(), 0u);
    EXPECT_EQ(store.GetReaderHandle(), 0);
    EXPECT_EQ(store.GetCfgBlockSize(), 16);
    EXPECT_EQ(store.GetBankBlockSize(23), 4);
    EXPECT_EQ(store.GetStoredLastError(), 0);
    EXPECT_TRUE(store.ParameterNamespaceMap.empty());
    for (int id : ZVDM_DataBase::kMemoryIds) {
        // A known bank exists even while it has no bytes, so callers can tell it from an unknown
        // memory id, for which Bank returns null.
        ASSERT_NE(store.Bank(id), nullptr) << id;
        EXPECT_TRUE(store.Bank(id)->empty()) << id;
    }
    for (int id : ZVDM_DataBase::kBlockCountIds) EXPECT_EQ(store.GetBlockCount(id), 0) << id;
    EXPECT_EQ(store.GetBlockCount(30), -113);  // the mask bank has no count of its own
    uint8_t byte = 0;
    // With no bytes in the bank even address 0 is out of range. The code is therefore -104 (range)
    // and not -113 (no such bank).
    EXPECT_EQ(store.GetUInt8("03 03 00 00 01 00 00", &byte), -104);  // empty bank
    store.SetBusAddress(7);
    EXPECT_EQ(store.GetBusAddress(), 7);
}

TEST(DataStore, BankTableSizesNamesAndUnknownIds) {
    TestStore store;
    struct Case {
        int memoryId;
        int blockSize;
        const char* name;
    };
    for (const Case& c :
         {Case{3, 16, "Reader EEPROM-Parameter"}, Case{4, 16, "Reader RAM-Parameter"},
          Case{5, 32, "Reader EEPROM-Parameter for ACC"}, Case{6, 32, "Reader RAM-Parameter for ACC"},
          Case{10, 32, "Temporary Protocol Data"}, Case{11, 16, "Temporary Multijob Protocol Data"},
          Case{20, 16, "Transponder Serial-Number"}, Case{23, 4, "Transponder Public Memory"},
          Case{25, 4, "Transponder Configuration Memory"}, Case{26, 16, "Transponder Date Memory"},
          Case{30, 16, ""}}) {
        // Banks 3, 4 and 30 show 16 here because that is the default configuration block size; the
        // other sizes belong to their banks.
        EXPECT_EQ(store.GetBankBlockSize(c.memoryId), c.blockSize) << c.memoryId;
        EXPECT_STREQ(ZVDM_DataBase::GetBankName(c.memoryId), c.name);
    }
    // Banks 3 and 30 follow the configuration block size. The refused 48 must leave the accepted
    // 64 in place, so a failed call does not fall back to the default.
    ASSERT_EQ(store.SetCfgBlockSize(64), 0);
    EXPECT_EQ(store.GetBankBlockSize(3), 64);
    EXPECT_EQ(store.GetBankBlockSize(30), 64);
    EXPECT_EQ(store.SetCfgBlockSize(48), -101);
    EXPECT_EQ(store.GetCfgBlockSize(), 64);

    uint8_t byte;
    std::string text;
    // Ids 7, 31 and 0 name no bank. Getters, setters and the hex access must agree on -113,
    // whatever the address in the rest of the id.
    for (const char* id : {"03 07 00 00 01 00 00", "03 31 00 00 01 00 00", "03 00 00 00 01 00 00"}) {
        EXPECT_EQ(store.GetUInt8(id, &byte), -113) << id;
        EXPECT_EQ(store.SetUInt8(id, 1), -113) << id;
        EXPECT_EQ(store.GetHexString(id, text), -113) << id;
    }
    EXPECT_EQ(store.GetByteAt(0, &byte, 7), -113);
    EXPECT_EQ(store.Bank(7), nullptr);
    // Bank 20 is known but has no bytes in this fixture, so reads and writes fail on the range and
    // not on the bank id.
    EXPECT_EQ(store.GetUInt8("03 20 00 00 01 00 00", &byte), -104);  // bank 20 stays empty
    EXPECT_EQ(store.SetBytesAt(0, &byte, 1, 20), -104);

    store.SetReaderName("A model name longer than the thirty-four characters of the field");
    // A name that is too long is cut to 34 characters and not refused. The family, which the
    // fixture has set, must survive the change of name.
    EXPECT_EQ(std::strlen(store.GetReaderName()), 34u);
    EXPECT_STREQ(store.GetReaderFamily(), "RLX");
}

// ---- walks ----------------------------------------------------------------------------

struct WalkCase {
    const char* name;
    // Sets the block size of banks 3 and 4 only. The cases for banks 5 and 6 pass 16 too, yet
    // their positions follow blocks of 32.
    int cfgBlockSize;
    const char* accessId;
    std::vector<size_t> positions;   // bank addresses of the value bytes, in order
    std::vector<size_t> stateBytes;  // state bytes the write marks modified
};
void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class ForwardWalk : public ::testing::TestWithParam<WalkCase> {};

// Writes one value through SetBytes, compares the whole bank with the expected bytes, then reads
// the value back through each kind of getter. Comparing the whole bank also catches a byte written
// to a wrong place, which reading back alone would miss if getter and setter shared the same
// mistake.
TEST_P(ForwardWalk, SkipsTheLastTwoBytesOfEachBlockOnlyInBanks3To6) {
    const WalkCase& c = GetParam();
    TestStore store;
    ASSERT_EQ(store.SetCfgBlockSize(c.cfgBlockSize), 0);
    ZVDM_AccessId id;
    ParseAccessId(c.accessId, id);
    const int bank = id.memoryId;
    const int n = static_cast<int>(c.positions.size());
    // A read flag already present must survive the marking.
    for (size_t sb : c.stateBytes) store.At(bank, sb) = ZVDM_DataBase::BlockReadFlag;

    Bytes value(n);
    // Values start at 0xA0 so that none is zero: NonZero would not list a zero byte and the
    // comparison would lose it. The longest case has 30 bytes and ends at 0xBD.
    for (int i = 0; i < n; ++i) value[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(store.SetBytes(c.accessId, value.data(), n), 1);

    Writes expected;
    for (int i = 0; i < n; ++i) expected.emplace_back(c.positions[i], value[i]);
    // The state byte is the last byte of a block. The write has to OR its flag in, so the read
    // flag planted above appears together with the modified flag.
    for (size_t sb : c.stateBytes)
        expected.emplace_back(sb, ZVDM_DataBase::BlockReadFlag | ZVDM_DataBase::BlockModifiedFlag);
    // The state bytes were appended after the value bytes but lie between them in the bank, for
    // example 15 between 13 and 16. The list must be in address order to match NonZero.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(store.NonZero(bank), expected);

    Bytes back(n);
    EXPECT_EQ(store.GetBytes(c.accessId, back.data(), n), 0);
    EXPECT_EQ(back, value);
    std::string hex;
    EXPECT_EQ(store.GetHexString(c.accessId, hex), 0);
    std::string expectedHex;
    for (uint8_t b : value) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        expectedHex += pair;
    }
    EXPECT_EQ(hex, expectedHex);
    // A 64-bit value holds eight bytes at most, so the 30-byte case skips this getter. The first
    // byte of the walk is the most significant one.
    if (n <= 8) {
        uint64_t v = 0, expectedValue = 0;
        for (uint8_t b : value) expectedValue = (expectedValue << 8) | b;
        EXPECT_EQ(store.GetUInt64(c.accessId, &v), 0);
        EXPECT_EQ(v, expectedValue);
    }
    // The longest case needs 60 digits and the terminating null, which fits in 64. The length
    // passed to GetHexChars counts digits only.
    char chars[64];
    EXPECT_EQ(store.GetHexChars(c.accessId, chars, 2 * n), 0);
    EXPECT_EQ(chars, expectedHex);
}

// Bank3Block16 starts at 0 * 16 + 12: it takes 12 and 13, skips 14 and 15, and goes on with 16 and
// 17, so the state bytes 15 and 31 are marked. A byte index beyond the block simply adds up: block
// 1, byte 20 is 16 + 20 = 36, which lies in block 2 with state byte 47. Banks 10 and 30 neither
// skip nor mark, even where a value crosses a block boundary.
INSTANTIATE_TEST_SUITE_P(
    Banks, ForwardWalk,
    ::testing::Values(WalkCase{"Bank3Block16", 16, "03 03 00 12 04 00 00", {12, 13, 16, 17}, {15, 31}},
                      WalkCase{"Bank4Block16", 16, "03 04 00 12 04 00 00", {12, 13, 16, 17}, {15, 31}},
                      WalkCase{"Bank3Block32", 32, "03 03 01 28 03 00 00", {60, 61, 64}, {63, 95}},
                      WalkCase{"Bank3Block64", 64, "03 03 00 60 04 00 00", {60, 61, 64, 65}, {63, 127}},
                      WalkCase{"Bank5", 16, "03 05 00 28 04 00 00", {28, 29, 32, 33}, {31, 63}},
                      WalkCase{"Bank6", 16, "03 06 02 27 04 00 00", {91, 92, 93, 96}, {95, 127}},
                      WalkCase{"Bank3TwoBoundaries",
                               16,
                               "03 03 00 00 30 00 00",
                               {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 32, 33},
                               {15, 31, 47}},
                      WalkCase{"Bank3ByteIndexBeyondBlock", 16, "03 03 01 20 02 00 00", {36, 37}, {47}},
                      WalkCase{"Bank10Consecutive", 16, "03 10 00 12 04 00 00", {12, 13, 14, 15}, {}},
                      WalkCase{"Bank10AcrossBlock", 16, "03 10 00 30 04 00 00", {30, 31, 32, 33}, {}},
                      WalkCase{"Bank30Consecutive", 16, "03 30 00 12 04 00 00", {12, 13, 14, 15}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(Walks, ConsecutiveNumericReadsDoNotSkip) {
    TestStore store;
    // Bytes 14 and 15 get values of their own so that the two ways of walking give different
    // results: a 32-bit read that skipped them would return 0x01020405.
    store.Put(3, 12, {0x01, 0x02, 0x00, 0x03, 0x04, 0x05});
    uint32_t v32 = 0;
    uint64_t v64 = 0;
    EXPECT_EQ(store.GetUInt32("03 03 00 12 04 00 00", &v32), 0);
    EXPECT_EQ(v32, 0x01020003u);  // bytes 12 to 15
    // Only bytes 16 and 17 change. The 64-bit getter does skip, so it joins 01 02 with 03 04;
    // without the skip it would return 0x01020003.
    store.Put(3, 16, {0x03, 0x04});
    EXPECT_EQ(store.GetUInt64("03 03 00 12 04 00 00", &v64), 0);
    EXPECT_EQ(v64, 0x01020304u);  // bytes 12, 13, 16, 17
}

// The range check covers the whole walk, skipped bytes included. From byte 12 of the last block
// only 9212 and 9213 are left, and the next value byte would be 9216, one past the end. From byte
// 10 the four bytes 9210 to 9213 just fit.
TEST(Walks, AWalkLeavingTheBankFailsBeforeWriting) {
    TestStore store;
    const Bytes bytes(4, 0x77);
    // Bank 3 is 9216 bytes: block 575 is its last one (bytes 9200..9215).
    EXPECT_EQ(store.SetBytes("03 03 575 12 04 00 00", bytes.data(), 4), -104);
    EXPECT_EQ(store.SetBytes("03 03 575 10 04 00 00", bytes.data(), 4), 1);
    // Bank 10 has 6144 bytes in blocks of 32, so this starts at 191 * 32 + 30 = 6142 and would
    // need bytes up to 6145.
    EXPECT_EQ(store.SetBytes("03 10 191 30 04 00 00", bytes.data(), 4), -104);
    EXPECT_EQ(store.SetHexString("03 10 191 30 04 00 00", "01020304"), -104);
    EXPECT_EQ(store.SetUInt64("03 03 575 12 04 00 00", 1), -104);
    EXPECT_EQ(store.NonZero(10), Writes{});
    // The refused SetUInt64 would have put zeros into 9212 and 9213; both still hold 0x77. Byte
    // 9215 is the state byte of the last block with the modified flag, left by the one write that
    // succeeded.
    EXPECT_EQ(store.NonZero(3),
              (Writes{{9210, 0x77}, {9211, 0x77}, {9212, 0x77}, {9213, 0x77}, {9215, 0x02}}));
}

// ---- values by byte address -----------------------------------------------------------

TEST(AddressAccess, BoundariesValuesAndMarking) {
    TestStore store;
    uint8_t byte = 0;
    uint32_t v32 = 1;
    uint64_t v64 = 1;
    Bytes buf(4);
    // Bank 10 ends at 6143, so 6144 is the first address outside it.
    EXPECT_EQ(store.GetByteAt(6144, &byte, 10), -104);
    EXPECT_EQ(store.SetByteAt(6144, 1, 10), -104);
    EXPECT_EQ(store.GetByteAt(-1, &byte, 10), -104);
    EXPECT_EQ(store.SetByteAt(6143, 9, 10), 1);
    EXPECT_EQ(store.GetByteAt(6143, &byte, 10), 0);
    EXPECT_EQ(byte, 9);
    // Four bytes from 6141 would end at 6144, one past the bank, as eight bytes from 6137 do
    // below. The start address alone is valid, so the check must include the length.
    EXPECT_EQ(store.GetUInt32At(6141, &v32, 10), -104);
    EXPECT_EQ(v32, 0u);  // cleared before the check
    EXPECT_EQ(store.GetUInt64At(6137, &v64, 10), -104);
    EXPECT_EQ(v64, 0u);
    // By address a length of zero is an error, unlike GetBytes and SetBytes with an access id,
    // which return 0 for it.
    EXPECT_EQ(store.GetBytesAt(0, buf.data(), 0, 10), -106);
    EXPECT_EQ(store.GetBytesAt(6141, buf.data(), 4, 10), -104);
    EXPECT_EQ(store.SetBytesAt(0, buf.data(), -1, 10), -106);
    EXPECT_EQ(store.GetBytesAt(0, nullptr, 4, 10), -121);

    store.Put(10, 100, {0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(store.GetUInt32At(100, &v32, 10), 0);
    EXPECT_EQ(v32, 0x12345678u);
    // Writing the value already stored returns 0, and a write that changes something returns 1.
    // This also shows that the setter uses the getter's byte order, most significant byte first.
    EXPECT_EQ(store.SetUInt32At(100, 0x12345678u, 10), 0);
    EXPECT_EQ(store.SetUInt64At(200, 0x0102030405060708ull, 10), 1);
    EXPECT_EQ(store.GetUInt64At(200, &v64, 10), 0);
    EXPECT_EQ(v64, 0x0102030405060708ull);

    const Bytes three = {0x12, 0x34, 0x57};
    EXPECT_EQ(store.SetBytesAt(100, three.data(), 3, 10), 1);  // only the last byte differs

    // In bank 3 the address operations do not skip, and mark every block they wrote.
    const Bytes across = {1, 2, 3, 4};
    EXPECT_EQ(store.SetBytesAt(14, across.data(), 4, 3), 1);
    // Byte 15 is both a target of this write and the state byte of block 0. It receives the data
    // value 2, and the mark then ORs in the modified flag, which is also 2. Byte 31 carries the
    // mark of block 1.
    EXPECT_EQ(store.NonZero(3), (Writes{{14, 1}, {15, 2 | 2}, {16, 3}, {17, 4}, {31, 2}}));
    EXPECT_EQ(store.SetBytesAt(14, across.data(), 1, 3), 0);
    // Bytes 40 to 43 lie in the block from 32 to 47 and are zero already, so its state byte 47
    // must stay clear.
    EXPECT_EQ(store.SetUInt32At(40, 0, 3), 0);  // equal: no mark
    EXPECT_EQ(store.At(3, 47), 0);
}

// ---- "changed" results and the modified flag ------------------------------------------

struct ChangedCase {
    const char* name;
    Bytes initial;  // bank 3 from byte 0 (block size 16)
    // The setter call under test. It gets a store whose bank 3 already holds the initial bytes.
    std::function<int(TestStore&)> write;
    // 1 for changed, 0 for unchanged, or a negative error code. Only 1 may leave the modified flag
    // behind.
    int expected;
    Bytes after;  // bank 3 bytes 0.. after the write (state byte 15 checked separately)
};
void PrintTo(const ChangedCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangedResult : public ::testing::TestWithParam<ChangedCase> {};

// Each setter has its own idea of "changed", and the mark must follow the result it returns, even
// where the stored bytes end up the same as before. After an error neither the bytes nor the flag
// may differ.
TEST_P(ChangedResult, ComparesByEachSettersRuleAndMarksOnChange) {
    const ChangedCase& c = GetParam();
    TestStore store;
    store.Put(3, 0, c.initial);
    EXPECT_EQ(c.write(store), c.expected);
    Bytes now(store.Bank(3)->begin(), store.Bank(3)->begin() + static_cast<long>(c.after.size()));
    EXPECT_EQ(now, c.after);
    EXPECT_EQ(store.At(3, 15), c.expected == 1 ? ZVDM_DataBase::BlockModifiedFlag : 0);
}

// UInt32GivenValueAgainstStored writes 0x12345 into two bytes: the given value is compared with
// the stored 0x2345, so the result is 1 although the bytes stay 23 45. In UInt32FieldDiffers the
// field is bits 4 to 11 of 0x0FF0; 0x81 shifted left by 4 gives 0x0810, stored as 08 10.
// HexStringShorterThanValue compares "AB" with "AB00" and so reports a change, though no byte
// moves.
INSTANTIATE_TEST_SUITE_P(
    Setters, ChangedResult,
    ::testing::Values(
        ChangedCase{"UInt8Equal",
                    {0x5A},
                    [](TestStore& s) { return s.SetUInt8("03 03 00 00 01 00 00", 0x5A); },
                    0,
                    {0x5A}},
        ChangedCase{"UInt8Differs",
                    {0x5A},
                    [](TestStore& s) { return s.SetUInt8("03 03 00 00 01 00 00", 0x5B); },
                    1,
                    {0x5B}},
        // With ByteCount 2 the previous value counts as 0: writing 0 reports no change.
        ChangedCase{"UInt8TwoBytesPreviousIsZero",
                    {0x55, 0x66},
                    [](TestStore& s) { return s.SetUInt8("03 03 00 00 02 00 00", 0); },
                    0,
                    {0x00, 0x66}},
        ChangedCase{"UInt32GivenValueAgainstStored",
                    {0x23, 0x45},
                    [](TestStore& s) { return s.SetUInt32("03 03 00 00 02 00 00", 0x12345); },
                    1,
                    {0x23, 0x45}},
        ChangedCase{"UInt32Equal",
                    {0x23, 0x45},
                    [](TestStore& s) { return s.SetUInt32("03 03 00 00 02 00 00", 0x2345); },
                    0,
                    {0x23, 0x45}},
        ChangedCase{"UInt32FieldEqual",
                    {0x0F, 0xF0},
                    [](TestStore& s) { return s.SetUInt32("03 03 00 00 02 04 08", 0xFF); },
                    0,
                    {0x0F, 0xF0}},
        ChangedCase{"UInt32FieldDiffers",
                    {0x0F, 0xF0},
                    [](TestStore& s) { return s.SetUInt32("03 03 00 00 02 04 08", 0x81); },
                    1,
                    {0x08, 0x10}},
        ChangedCase{"UInt64Equal",
                    {0, 0, 0, 0, 0, 0, 0, 0x10},
                    [](TestStore& s) { return s.SetUInt64("03 03 00 00 08 00 00", 0x10); },
                    0,
                    {0, 0, 0, 0, 0, 0, 0, 0x10}},
        ChangedCase{"BoolEqual",
                    {0x04},
                    [](TestStore& s) { return s.SetBool("03 03 00 00 01 02 01", true); },
                    0,
                    {0x04}},
        ChangedCase{"BoolDiffers",
                    {0x04},
                    [](TestStore& s) { return s.SetBool("03 03 00 00 01 02 01", false); },
                    1,
                    {0x00}},
        ChangedCase{"BoolBitEightWritesNothing",
                    {0x04},
                    [](TestStore& s) { return s.SetBool("03 03 00 00 01 08 01", true); },
                    0,
                    {0x04}},
        ChangedCase{"BytesEqual",
                    {1, 2, 3},
                    [](TestStore& s) {
                        const uint8_t b[] = {1, 2, 3};
                        return s.SetBytes("03 03 00 00 03 00 00", b, 3);
                    },
                    0,
                    {1, 2, 3}},
        ChangedCase{"BytesLastDiffers",
                    {1, 2, 3},
                    [](TestStore& s) {
                        // Only the third byte differs from the stored 1, 2, 3, so a comparison
                        // that ended early would report no change.
                        const uint8_t b[] = {1, 2, 4};
                        return s.SetBytes("03 03 00 00 03 00 00", b, 3);
                    },
                    1,
                    {1, 2, 4}},
        // Hex texts compare as text: lower case always counts as changed.
        ChangedCase{"HexStringUpperEqual",
                    {0xAB, 0xCD},
                    [](TestStore& s) { return s.SetHexString("03 03 00 00 02 00 00", "ABCD"); },
                    0,
                    {0xAB, 0xCD}},
        ChangedCase{"HexStringLowerEqual",
                    {0xAB, 0xCD},
                    [](TestStore& s) { return s.SetHexString("03 03 00 00 02 00 00", "abcd"); },
                    1,
                    {0xAB, 0xCD}},
        ChangedCase{"HexStringShorterThanValue",
                    {0xAB, 0x00},
                    [](TestStore& s) { return s.SetHexString("03 03 00 00 02 00 00", "AB"); },
                    1,
                    {0xAB, 0x00}},
        ChangedCase{"HexCharsUpperEqual",
                    {0xAB, 0xCD},
                    [](TestStore& s) { return s.SetHexChars("03 03 00 00 02 00 00", "ABCD", 4); },
                    0,
                    {0xAB, 0xCD}},
        ChangedCase{"HexCharsLowerEqual",
                    {0xAB, 0xCD},
                    [](TestStore& s) { return s.SetHexChars("03 03 00 00 02 00 00", "abcd", 4); },
                    1,
                    {0xAB, 0xCD}},
        ChangedCase{"HexCharsPrefix",
                    {0xAB, 0xCD},
                    [](TestStore& s) { return s.SetHexChars("03 03 00 00 02 00 00", "12", 2); },
                    1,
                    {0x12, 0xCD}},
        ChangedCase{"FailingSetterWritesNothing",
                    {0x01},
                    [](TestStore& s) { return s.SetHexString("03 03 00 00 01 00 00", "0102"); },
                    -107,
                    {0x01}}),
    [](const auto& info) { return info.param.name; });

TEST(ChangedResult, FlagIsSetOncePerBlockAndKeepsOtherBits) {
    TestStore store;
    // 0x81 has bits set on both sides of the modified flag, which is 2. ORing the flag in gives
    // 0x83, whereas an assignment would lose the other bits.
    store.At(3, 15) = 0x81;
    const uint8_t b[] = {9, 9};
    EXPECT_EQ(store.SetBytes("03 03 00 00 02 00 00", b, 2), 1);
    EXPECT_EQ(store.At(3, 15), 0x83);
    // The second write finds equal bytes and returns 0, but the flag from the first one stays: an
    // unchanged write does not clear it.
    EXPECT_EQ(store.SetBytes("03 03 00 00 02 00 00", b, 2), 0);
    EXPECT_EQ(store.At(3, 15), 0x83);
    // Bank 30 carries no state byte.
    EXPECT_EQ(store.SetBytes("03 30 00 00 02 00 00", b, 2), 1);
    // Byte 15 would be the state byte if bank 30 were treated like bank 3, since both have blocks
    // of 16. The write reports a change and still leaves it at zero.
    EXPECT_EQ(store.At(30, 15), 0);
}

// ---- bit fields -----------------------------------------------------------------------

enum class Op { Get8, Get32, Get64, Set8, Set32, Set64, GetHex };

// One call on one bit field. The last two numbers of the access id are the first bit and the bit
// count; bit 0 is the lowest bit of the value's last byte.
struct BitCase {
    const char* name;
    const char* accessId;  // bank 10, no skip
    Bytes initial;
    Op op;
    uint64_t value;  // given to a setter, expected from a getter
    int expected;
    // Left empty, it means the bank must still hold the initial bytes, as after a getter or a
    // refused setter.
    Bytes after;  // bank bytes 0.. after the call (setters)
    // Expected text for GetHex, which needs it in every case, since comparing a string with a null
    // pointer is not valid. Other operations leave it null.
    const char* hex = nullptr;
};
void PrintTo(const BitCase& c, std::ostream* os) {
    *os << c.name;
}

class BitField : public ::testing::TestWithParam<BitCase> {};

// Runs the one operation the case names and then compares the bank, so a getter that wrote
// something would fail as well.
TEST_P(BitField, ReadsAndWritesExactlyTheFieldBits) {
    const BitCase& c = GetParam();
    TestStore store;
    store.Put(10, 0, c.initial);
    uint8_t v8 = 0;
    uint32_t v32 = 0;
    uint64_t v64 = 0;
    std::string hex;
    switch (c.op) {
        case Op::Get8:
            EXPECT_EQ(store.GetUInt8(c.accessId, &v8), c.expected);
            // When an error is expected only the code is compared, and what the output holds then
            // is left open.
            if (c.expected == 0) {
                EXPECT_EQ(v8, c.value);
            }
            break;
        case Op::Get32:
            EXPECT_EQ(store.GetUInt32(c.accessId, &v32), c.expected);
            if (c.expected == 0) {
                EXPECT_EQ(v32, c.value);
            }
            break;
        case Op::Get64:
            EXPECT_EQ(store.GetUInt64(c.accessId, &v64), c.expected);
            if (c.expected == 0) {
                EXPECT_EQ(v64, c.value);
            }
            break;
        case Op::GetHex:
            EXPECT_EQ(store.GetHexString(c.accessId, hex), c.expected);
            // The text is compared after an error too: the refused case expects it to be empty.
            EXPECT_EQ(hex, c.hex);
            break;
        case Op::Set8:
            EXPECT_EQ(store.SetUInt8(c.accessId, static_cast<uint8_t>(c.value)), c.expected);
            break;
        case Op::Set32:
            EXPECT_EQ(store.SetUInt32(c.accessId, static_cast<uint32_t>(c.value)), c.expected);
            break;
        case Op::Set64:
            EXPECT_EQ(store.SetUInt64(c.accessId, c.value), c.expected);
            break;
    }
    // Only as many bytes as the case lists are compared, so extra bytes behind the value, like the
    // 0x99 in Set32LowBytesOfValue, have to be listed to be covered.
    const Bytes& after = c.after.empty() ? c.initial : c.after;
    Bytes now(store.Bank(10)->begin(), store.Bank(10)->begin() + static_cast<long>(after.size()));
    EXPECT_EQ(now, after);
}

// 0x5C is 0101 1100, so bits 4 and 5 read as 1; writing 2 clears 0x30 and sets 0x20, giving 0x6C.
// A value wider than its field is cut: 0xFF in two bits stores 0x30. Across bytes, 0A B0 is 0x0AB0
// and bits 4 to 11 are 0xAB. First bit plus bit count may reach the value's width but not pass it:
// 0 + 32 is accepted in four bytes, 1 + 32 gives -102. Hex output keeps two digits per byte, hence
// "00AB".
INSTANTIATE_TEST_SUITE_P(
    Table, BitField,
    ::testing::Values(
        BitCase{"Get8Bits4And5", "03 10 00 00 01 04 02", {0x5C}, Op::Get8, 1, 0, {}},
        BitCase{"Set8Bits4And5", "03 10 00 00 01 04 02", {0x5C}, Op::Set8, 2, 1, {0x6C}},
        BitCase{"Set8FieldKeepsOtherBits", "03 10 00 00 01 04 02", {0xFF}, Op::Set8, 0, 1, {0xCF}},
        BitCase{"Set8ValueWiderThanField", "03 10 00 00 01 04 02", {0x00}, Op::Set8, 0xFF, 1, {0x30}},
        BitCase{"Get8FirstBitIgnoredWithoutField", "03 10 00 00 01 05 00", {0xA5}, Op::Get8, 0xA5, 0, {}},
        BitCase{"Get8FieldPastByte", "03 10 00 00 01 05 04", {0xA5}, Op::Get8, 0, -102, {}},
        BitCase{"Get32FieldAcrossBytes", "03 10 00 00 02 04 08", {0x0A, 0xB0}, Op::Get32, 0xAB, 0, {}},
        BitCase{
            "Get32FullWidth", "03 10 00 00 04 00 32", {0xDE, 0xAD, 0xBE, 0xEF}, Op::Get32, 0xDEADBEEF, 0, {}},
        BitCase{"Get32TopBit", "03 10 00 00 04 31 01", {0x80, 0, 0, 0}, Op::Get32, 1, 0, {}},
        BitCase{"Set32FullWidth",
                "03 10 00 00 04 00 32",
                {1, 2, 3, 4},
                Op::Set32,
                0xDEADBEEF,
                1,
                {0xDE, 0xAD, 0xBE, 0xEF}},
        BitCase{"Set32TopBit",
                "03 10 00 00 04 31 01",
                {0x7F, 0xFF, 0xFF, 0xFF},
                Op::Set32,
                1,
                1,
                {0xFF, 0xFF, 0xFF, 0xFF}},
        BitCase{"Set32LowBytesOfValue",
                "03 10 00 00 02 00 00",
                {0, 0, 0x99},
                Op::Set32,
                0x12345678,
                1,
                {0x56, 0x78, 0x99}},
        BitCase{"Get32TooWide", "03 10 00 00 04 01 32", {}, Op::Get32, 0, -102, {}},
        BitCase{"Set32FieldWiderThanValue", "03 10 00 00 01 00 09", {}, Op::Set32, 1, -102, {}},
        BitCase{"Get64FullWidth",
                "03 10 00 00 08 00 64",
                {1, 2, 3, 4, 5, 6, 7, 8},
                Op::Get64,
                0x0102030405060708ull,
                0,
                {}},
        BitCase{"Get64TopBit", "03 10 00 00 08 63 01", {0x80, 0, 0, 0, 0, 0, 0, 0}, Op::Get64, 1, 0, {}},
        BitCase{"Set64FullWidth",
                "03 10 00 00 08 00 64",
                Bytes(8, 0),
                Op::Set64,
                0xFEDCBA9876543210ull,
                1,
                {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}},
        BitCase{
            "Set64TopBit", "03 10 00 00 08 63 01", Bytes(8, 0), Op::Set64, 1, 1, {0x80, 0, 0, 0, 0, 0, 0, 0}},
        BitCase{"Set64MiddleField",
                "03 10 00 00 08 28 08",
                Bytes(8, 0xFF),
                Op::Set64,
                0x00,
                1,
                {0xFF, 0xFF, 0xFF, 0xF0, 0x0F, 0xFF, 0xFF, 0xFF}},
        BitCase{"Get64TooWide", "03 10 00 00 08 01 64", {}, Op::Get64, 0, -102, {}},
        BitCase{"Set64NineBytes", "03 10 00 00 09 00 00", {}, Op::Set64, 0, -103, {}},
        BitCase{"NegativeFirstBit", "03 10 00 00 01 -1 02", {}, Op::Get8, 0, -102, {}},
        BitCase{"NegativeBitCountOnWrite", "03 10 00 00 04 00 -3", {}, Op::Set32, 5, -102, {}},
        BitCase{"HexFieldOneByte", "03 10 00 00 01 02 03", {0xFC}, Op::GetHex, 0, 0, {}, "07"},
        BitCase{"HexFieldTwoBytes", "03 10 00 00 02 04 08", {0xFA, 0xBF}, Op::GetHex, 0, 0, {}, "00AB"},
        BitCase{"HexFirstBitTooHigh", "03 10 00 00 02 08 01", {}, Op::GetHex, 0, -102, {}, ""}),
    [](const auto& info) { return info.param.name; });

// ---- checks made before anything is touched -------------------------------------------

TEST(AccessorChecks, RefuseBadArgumentsWithTheirCodes) {
    TestStore store;
    uint8_t v8;
    uint32_t v32;
    uint64_t v64;
    bool flag;
    uint8_t buf[16] = {};
    char chars[32];
    std::string text;
    // Holds a result already obtained: the calls run while the array below is filled, in the order
    // listed, and the loop afterwards only compares.
    struct Case {
        const char* what;
        int got;
        int expected;
    };
    // The cases also fix which check comes first. Null bytes with length 0 give -121, so the
    // pointer is checked before the length; length 0 with the unknown bank 99 gives 0, so the
    // length is checked before the bank. In the case with 260 bits the value has 40 bytes, or 320
    // bits, but a block of bank 10 holds only 32 * 8 = 256.
    const Case cases[] = {
        {"null id", store.GetUInt8(nullptr, &v8), -121},
        {"null out", store.GetUInt32("03 10 00 00 04 00 00", nullptr), -121},
        {"null bytes", store.SetBytes("03 10 00 00 04 00 00", nullptr, 0), -121},
        {"GetUInt8 two bytes", store.GetUInt8("03 10 00 00 02 00 00", &v8), -103},
        {"GetUInt32 five bytes", store.GetUInt32("03 10 00 00 05 00 00", &v32), -103},
        {"GetUInt64 nine bytes", store.GetUInt64("03 10 00 00 09 00 00", &v64), -103},
        {"GetBool two bytes", store.GetBool("03 10 00 00 02 00 01", &flag), -103},
        {"GetBool two bits", store.GetBool("03 10 00 00 01 00 02", &flag), -102},
        {"SetBool two bits", store.SetBool("03 10 00 00 01 00 02", true), -102},
        {"SetUInt32 field past value", store.SetUInt32("03 10 00 00 02 00 17", 1), -102},
        {"SetUInt8 field past byte", store.SetUInt8("03 10 00 00 01 07 02", 1), -102},
        {"GetBytes zero length", store.GetBytes("03 99 00 00 04 00 00", buf, 0), 0},
        {"GetBytes negative", store.GetBytes("03 10 00 00 04 00 00", buf, -1), -106},
        {"GetBytes longer than value", store.GetBytes("03 10 00 00 04 00 00", buf, 5), -106},
        {"GetBytes bit field", store.GetBytes("03 10 00 00 04 00 01", buf, 4), -106},
        {"SetBytes zero length", store.SetBytes("03 99 00 00 04 00 00", buf, 0), 0},
        {"SetBytes longer than value", store.SetBytes("03 10 00 00 04 00 00", buf, 5), -106},
        {"GetHexChars odd", store.GetHexChars("03 10 00 00 04 00 00", chars, 3), -108},
        {"GetHexChars negative", store.GetHexChars("03 10 00 00 04 00 00", chars, -2), -108},
        {"GetHexChars too many", store.GetHexChars("03 10 00 00 04 00 00", chars, 10), -105},
        {"SetHexChars too long", store.SetHexChars("03 10 00 00 01 00 00", "0102", 4), -107},
        {"SetHexChars odd", store.SetHexChars("03 10 00 00 02 00 00", "012", 3), -108},
        {"SetHexChars negative", store.SetHexChars("03 10 00 00 02 00 00", "01", -2), -108},
        {"SetHexChars bit field", store.SetHexChars("03 10 00 00 02 00 01", "01", 2), -102},
        {"SetHexString empty", store.SetHexString("03 10 00 00 02 00 00", ""), -107},
        {"SetHexString too long", store.SetHexString("03 10 00 00 01 00 00", "0102"), -107},
        {"SetHexString odd", store.SetHexString("03 10 00 00 02 00 00", "012"), -108},
        {"SetHexString bit field", store.SetHexString("03 10 00 00 02 00 01", "01"), -102},
        {"GetHexString bits beyond block", store.GetHexString("03 10 00 00 40 00 260", text), -102},
        {"negative byte count", store.GetUInt32("03 10 00 00 -1 00 00", &v32), -103},
    };
    // All comparisons share this one line, so the label is what identifies a failing call.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // Neither the refused setters nor the accepted one of zero length may have left a byte in the
    // bank that most of them address.
    EXPECT_EQ(store.NonZero(10), Writes{});
}

TEST(AccessorChecks, UInt32WithoutBytesReadsZero) {
    TestStore store;
    store.Put(10, 0, {0xFF});
    // Starts at 7 so that the zero below must come from the getter.
    uint32_t v = 7;
    // The id has only four fields, so its byte count is 0. That is no error here: the result is 0,
    // and the 0xFF stored at the addressed byte is not read.
    EXPECT_EQ(store.GetUInt32("03 10 00 00", &v), 0);
    EXPECT_EQ(v, 0u);
}

// ---- buffers and banks are never overrun ----------------------------------------------

TEST(Overruns, SetUInt8WithoutByteCountStaysInsideItsBank) {
    TestStore store;
    // ByteCount 0 still writes the first value byte: it must lie inside the bank.
    EXPECT_EQ(store.SetUInt8("03 10 192 00 00 00 00", 0x42), -104);  // address 6144 = bank size
    // Byte index -1 in block 0 is address -1, which the range check must refuse even though no
    // bytes were asked for.
    EXPECT_EQ(store.SetUInt8("03 10 00 -1 00 00 00", 0x42), -104);
    // Both the address and the byte count are bad here. The code is -103, so the count is checked
    // before the address.
    EXPECT_EQ(store.SetUInt8("03 10 00 -1 -3 00 00", 0x42), -103);
    // 191 * 32 + 31 = 6143 is the last valid address, one below the refused 6144.
    EXPECT_EQ(store.SetUInt8("03 10 191 31 00 00 00", 0x42), 1);  // last byte of the bank
    EXPECT_EQ(store.At(10, 6143), 0x42);
    EXPECT_EQ(store.SetUInt8("03 20 00 00 00 00 00", 0x42), -104);  // empty bank
}

TEST(Overruns, GetHexCharsTerminatesInsideTheCallersBuffer) {
    TestStore store;
    store.Put(10, 0, {0xAB, 0xCD, 0xEF});
    // Six digits and the terminating null fill this array exactly, the tightest size that may
    // succeed.
    char exact[7];
    std::memset(exact, 'x', sizeof exact);
    EXPECT_EQ(store.GetHexChars("03 10 00 00 03 00 00", exact, 6), 0);
    EXPECT_STREQ(exact, "ABCDEF");
    char shortBuffer[6];
    // The fill makes any write visible, including a lone terminator, so the comparison below shows
    // that a refused call leaves the buffer alone.
    std::memset(shortBuffer, 'x', sizeof shortBuffer);
    // Same id and same length as the call that succeeded; only the array is one byte smaller, with
    // no room for the null. The answer is -105 and not a shortened text.
    EXPECT_EQ(store.GetHexChars("03 10 00 00 03 00 00", shortBuffer, 6), -105);
    EXPECT_EQ(std::string(shortBuffer, sizeof shortBuffer), "xxxxxx");  // untouched
    char partial[16];
    std::memset(partial, 'x', sizeof partial);
    // Asking for fewer digits than the value has is allowed and returns its beginning: four digits
    // are the first two bytes, followed by the null.
    EXPECT_EQ(store.GetHexChars("03 10 00 00 03 00 00", partial, 4), 0);
    EXPECT_STREQ(partial, "ABCD");
    // The last argument states the room available. Four digits need five characters with the null,
    // so 4 is refused even though the array itself is larger.
    EXPECT_EQ(store.GetHexChars("03 10 00 00 03 00 00", partial, 4, 4), -105);
}

}  // namespace
