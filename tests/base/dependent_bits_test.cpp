// Dependent configuration bits of blocks 11 and 15, kept in step by the numeric setters.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "library/base/data_base.h"
#include "store_fixture.h"

namespace {

using Writes = std::vector<std::pair<size_t, uint8_t>>;

// One row of the table. The address string in the write lambda has the bank in its second field,
// the block in the third and the byte within the block in the fourth, while the last two give the
// first bit and the number of bits, with 00 00 meaning the whole byte. With 16-byte blocks, "03 04
// 11 01 01 02 01" is therefore bank 4, byte 11 * 16 + 1 = 177, bit 2, which is mask 0x04.
struct RuleCase {
    // Used as the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores, or gtest rejects the suite.
    const char* name;
    // Selects which source bits have a rule: bit 5 of byte 177 counts for 43 but not for 44, and
    // bit 0 counts for 43 but not for 84. With 0 no rule runs, and just the plain write and the
    // block mark remain.
    uint32_t readerType;
    // Moves the blocks of bank 3: block 11 starts at 176 for size 16 and at 352 for size 32. The
    // bank 5 row sets 16 here and still expects its byte at 11 * 32 + 1 = 353.
    int cfgBlockSize;
    // The bank that is seeded and compared. Nothing ties it to the address string inside the
    // lambda, so both must name the same bank when a row is added.
    int bank;
    // Bytes in place before the write, given as address and value. An empty list starts from the
    // bank of a fresh store.
    Writes initial;
    // A callable rather than a value, so that a row can pick the setter as well as the address.
    // This is how the same bit is driven through SetBool, SetUInt32 and SetUInt64, and how
    // SetHexString is shown to leave the summary alone.
    std::function<int(TestStore&)> write;
    // Result of the setter: 1 when the addressed field changed, 0 when it already held the value.
    // It speaks for that field alone, so a row may expect 0 although the rule changed another byte
    // and marked the block.
    int expected;
    // List the bytes by rising address and leave out those that end up zero, since the comparison
    // is exact. A changed block also shows 0x02 in its last byte.
    Writes after;  // every nonzero byte of the bank afterwards
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// RuleCase. Without it a failing case would be reported as a dump of the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own; the store is created in the test body, so no row sees bytes left by
// another.
class DependentBits : public ::testing::TestWithParam<RuleCase> {};

// Seeds a bank, does one write and compares the whole bank, which catches a missing dependent bit
// as well as a stray one. For example, writing 5 to bits 3 to 6 of byte 241 gives 5 << 3 = 0x28;
// the field is nonzero, so the rule adds bit 7 and the byte becomes 0xA8, with 0x02 in state byte
// 255. Writing a nonzero value to bits 0 to 2 works the other way and clears bit 7, turning 0x80
// into 0x05.
TEST_P(DependentBits, RewriteTheDependentBitAndMarkItsBlock) {
    const RuleCase& c = GetParam();
    TestStore store;
    store.SetReaderType(c.readerType);
    // Fatal on failure, because the expected addresses of the row hold only for this block size.
    ASSERT_EQ(store.SetCfgBlockSize(c.cfgBlockSize), 0);
    // Writes the bytes directly instead of through a setter, so seeding runs no rule and marks no
    // block. A row can thus begin with a source bit set and its summary still clear, and any 0x02
    // found later comes from the write under test.
    for (auto [address, value] : c.initial) store.At(c.bank, address) = value;
    // Must come before the bank is compared, as this call performs the write.
    EXPECT_EQ(c.write(store), c.expected);
    // Looks at the whole bank instead of the expected addresses, so a write to an unrelated byte
    // fails the row too.
    EXPECT_EQ(store.NonZero(c.bank), c.after);
}

// Block size 16: block 11 is bytes 176..191 (state byte 191), block 15 is 240..255 (255).
INSTANTIATE_TEST_SUITE_P(
    Rules, DependentBits,
    ::testing::Values(RuleCase{"SummarySetBank4Type43",
                               43,
                               16,
                               4,
                               {},
                               [](TestStore& s) { return s.SetBool("03 04 11 01 01 02 01", true); },
                               1,
                               {{176, 0x80}, {177, 0x04}, {191, 0x02}}},
                      RuleCase{"SummaryClearedWhenNoSourceLeft",
                               43,
                               16,
                               4,
                               {{176, 0x80}, {177, 0x04}},
                               [](TestStore& s) { return s.SetBool("03 04 11 01 01 02 01", false); },
                               1,
                               {{191, 0x02}}},
                      RuleCase{"SummaryStaysWhileAnotherSourceIsSet",
                               43,
                               16,
                               3,
                               {{176, 0x80}, {177, 0x24}},
                               [](TestStore& s) { return s.SetBool("03 03 11 01 01 02 01", false); },
                               1,
                               {{176, 0x80}, {177, 0x20}, {191, 0x02}}},
                      RuleCase{"Bit4Type91Bank3",
                               91,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetBool("03 03 11 01 01 04 01", true); },
                               1,
                               {{176, 0x80}, {177, 0x10}, {191, 0x02}}},
                      RuleCase{"Bit4Type91NotInBank4",
                               91,
                               16,
                               4,
                               {},
                               [](TestStore& s) { return s.SetBool("03 04 11 01 01 04 01", true); },
                               1,
                               {{177, 0x10}, {191, 0x02}}},
                      RuleCase{"Bit4Type94InBank4",
                               94,
                               16,
                               4,
                               {},
                               [](TestStore& s) { return s.SetBool("03 04 11 01 01 04 01", true); },
                               1,
                               {{176, 0x80}, {177, 0x10}, {191, 0x02}}},
                      RuleCase{"Bit1Type84",
                               84,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetBool("03 03 11 01 01 01 01", true); },
                               1,
                               {{176, 0x80}, {177, 0x02}, {191, 0x02}}},
                      RuleCase{"Bit0NotForType84",
                               84,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetBool("03 03 11 01 01 00 01", true); },
                               1,
                               {{177, 0x01}, {191, 0x02}}},
                      RuleCase{"Bit5OnlyType43",
                               44,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetBool("03 03 11 01 01 05 01", true); },
                               1,
                               {{177, 0x20}, {191, 0x02}}},
                      RuleCase{"TriggeredThroughSetUInt32",
                               44,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetUInt32("03 03 11 01 01 02 01", 1); },
                               1,
                               {{176, 0x80}, {177, 0x04}, {191, 0x02}}},
                      RuleCase{"TriggeredThroughSetUInt64",
                               44,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetUInt64("03 03 11 01 01 02 01", 1); },
                               1,
                               {{176, 0x80}, {177, 0x04}, {191, 0x02}}},
                      // An equal write (result 0) still runs the rule, which may change the summary.
                      RuleCase{"EqualWriteStillRunsRule",
                               43,
                               16,
                               4,
                               {{177, 0x04}},
                               [](TestStore& s) { return s.SetBool("03 04 11 01 01 02 01", true); },
                               0,
                               {{176, 0x80}, {177, 0x04}, {191, 0x02}}},
                      RuleCase{"EqualWriteAndSummaryRightMarksNothing",
                               43,
                               16,
                               4,
                               {{176, 0x80}, {177, 0x04}},
                               [](TestStore& s) { return s.SetBool("03 04 11 01 01 02 01", true); },
                               0,
                               {{176, 0x80}, {177, 0x04}}},
                      RuleCase{"CopyBit2ToBit7Type94",
                               94,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetBool("03 03 11 02 01 02 01", true); },
                               1,
                               {{177, 0x80}, {178, 0x04}, {191, 0x02}}},
                      RuleCase{"AnyOfBits3To6Cleared",
                               94,
                               16,
                               3,
                               {{241, 0x88}},
                               [](TestStore& s) { return s.SetUInt8("03 03 15 01 01 03 04", 0); },
                               1,
                               {{255, 0x02}}},
                      RuleCase{"AnyOfBits3To6Set",
                               94,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetUInt8("03 03 15 01 01 03 04", 5); },
                               1,
                               {{241, 0xA8}, {255, 0x02}}},
                      RuleCase{"Bits0To2ClearBit7",
                               94,
                               16,
                               3,
                               {{241, 0x80}},
                               [](TestStore& s) { return s.SetUInt8("03 03 15 01 01 00 03", 5); },
                               1,
                               {{241, 0x05}, {255, 0x02}}},
                      RuleCase{"Bits0To2ZeroLeaveBit7",
                               94,
                               16,
                               3,
                               {{241, 0x80}},
                               [](TestStore& s) { return s.SetUInt8("03 03 15 01 01 00 03", 0); },
                               0,
                               {{241, 0x80}}},
                      RuleCase{"WholeByteIsNoTrigger",
                               43,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetUInt8("03 03 11 01 01 00 00", 0x04); },
                               1,
                               {{177, 0x04}, {191, 0x02}}},
                      RuleCase{"Bank5IsNoTrigger",
                               43,
                               16,
                               5,
                               {},
                               [](TestStore& s) { return s.SetBool("03 05 11 01 01 02 01", true); },
                               1,
                               {{353, 0x04}, {383, 0x02}}},
                      RuleCase{"NoTypeNoRule",
                               0,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetBool("03 03 11 01 01 02 01", true); },
                               1,
                               {{177, 0x04}, {191, 0x02}}},
                      RuleCase{"HexSetterRunsNoRule",
                               43,
                               16,
                               3,
                               {},
                               [](TestStore& s) { return s.SetHexString("03 03 11 01 01 00 00", "04"); },
                               1,
                               {{177, 0x04}, {191, 0x02}}},
                      // Block 11 with a configuration block size of 32: bytes 352..383.
                      RuleCase{"FollowsCfgBlockSize",
                               43,
                               32,
                               3,
                               {},
                               [](TestStore& s) { return s.SetBool("03 03 11 01 01 00 01", true); },
                               1,
                               {{352, 0x80}, {353, 0x01}, {383, 0x02}}}),
    [](const auto& info) { return info.param.name; });

// Calls the rule without a setter in front of it, then shrinks bank 3 to see how the setter and
// the rule behave at the end of a bank.
TEST(DependentBitsDirect, OnlyBanks3And4AndSmallBanksChangeNothing) {
    TestStore store;
    store.SetReaderType(43);
    // Sets source bit 2 behind the setters' back, so the summary in byte 176 is still clear and
    // the next call has something to correct.
    store.At(4, 177) = 0x04;
    // The address names the bit that triggers the rule, but no value is passed: the rule reads the
    // source bits from the bank. Here it finds 0x04 in byte 177, sets the summary and returns 1
    // for a change.
    EXPECT_EQ(store.UpdateDependentCfgBits("03 04 11 01 01 02 01", 0), 1);
    EXPECT_EQ(store.At(4, 176), 0x80);
    // Same block, byte and bit, but bank 10 has no rule, so the result is 0 and not an error.
    EXPECT_EQ(store.UpdateDependentCfgBits("03 10 11 01 01 02 01", 0), 0);
    // A null address is reported as -121 instead of being read.
    EXPECT_EQ(store.UpdateDependentCfgBits(nullptr, 0), -121);

    // A bank that ends inside block 11: the block has no state byte to mark, and
    // nothing is written past the bank.
    store.Bank(3)->assign(178, 0);
    // With 178 bytes the last valid index is 177, so the source byte just fits while state byte
    // 191 lies outside. The write still counts as a change and returns 1, even though the block
    // cannot be marked.
    EXPECT_EQ(store.SetBool("03 03 11 01 01 02 01", true), 1);
    // The summary byte 176 is inside the shortened bank, so the rule still updates it.
    EXPECT_EQ(store.At(3, 176), 0x80);
    // Shows that the bank was not grown to make room for the state byte.
    EXPECT_EQ(store.Bank(3)->size(), 178u);
    store.Bank(3)->assign(100, 0);
    // Now byte 177 itself is beyond the 100 bytes, so the setter fails with -104 rather than
    // returning 0 or 1.
    EXPECT_EQ(store.SetBool("03 03 11 01 01 02 01", true), -104);
}

}  // namespace
