// The reader's table operations: allocation and counts, clearing, and the accessor family.
#include <gtest/gtest.h>

#include <string>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;
using zvtest::Iso15693Record;

// Fills a table of four ISO items with three inventory records, leaving index 3 allocated but not
// valid, and checks allocation, clearing, typed access, search and block comparison against it.
// Several tests write item members directly and then read through the accessors, or the other way
// round, so a mistake in one direction is not hidden by the same mistake in the other. The tests
// without the fixture start from a bare reader, to see its state before allocation. Table 1 is the
// buffered-read table, 2 the ISO table and 3 the channel analysis.
class TableAccessors : public zvtest::IsoTableTest {
  protected:
    void SetUp() override {
        IsoTableTest::SetUp();
        Inventory({Iso15693Record(1), Iso15693Record(2), Iso15693Record(3)});
    }
};

// Starts without the fixture because the results before allocation matter: capacity is 0, and
// clearing tables 1 and 2 is an error.
TEST(TableManagement, AllocationCapacityAndCounts) {
    ZVDM_RLXReader reader;
    EXPECT_EQ(reader.TableCapacity(2), 0);
    EXPECT_EQ(reader.ClearTable(2, 0), ZVDM_ERR_TABLE_SIZE_ZERO);
    EXPECT_EQ(reader.ClearTable(1, 0), ZVDM_ERR_TABLE_SIZE_ZERO);
    EXPECT_EQ(reader.AllocateTable(2, 0), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_PARAMETER);
    // Table 3 is known but cannot be allocated, while 9 is no table at all; the two cases have
    // separate codes.
    EXPECT_EQ(reader.AllocateTable(3, 2), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.AllocateTable(9, 2), ZVDM_ERR_UNKNOWN_TABLE);
    ASSERT_EQ(reader.AllocateTable(1, 3), 0);
    ASSERT_EQ(reader.AllocateTable(2, 5, 16, 8, 16, 8), 0);
    EXPECT_EQ(reader.TableCapacity(1), 3);
    EXPECT_EQ(reader.TableCapacity(2), 5);
    // Allocation provides room only; items become valid when an answer is parsed.
    EXPECT_EQ(reader.TableItemCount(2), 0);
    EXPECT_EQ(reader.TableItemCount(3), ZVDM_ERR_UNKNOWN_TABLE);
    EXPECT_EQ(reader.TableCapacity(3), ZVDM_ERR_UNSUPPORTED);  // no records of mode 4
    // 16 blocks of 8 bytes give 128 bytes, yet BlockSize keeps its default of 4 whatever geometry
    // was asked for.
    EXPECT_EQ(reader.IsoTable()[4]->RxData.size(), 128u);
    EXPECT_EQ(reader.IsoTable()[4]->BlockSize, 4);
    EXPECT_EQ(reader.BrmTable()[2]->BlockData.size(), 1024u);
    EXPECT_EQ(reader.ClearTable(1, 0), 0);
    // Works without any allocation, unlike tables 1 and 2 at the start.
    EXPECT_EQ(reader.ClearTable(3, 0), 0);
}

TEST(TableManagement, ItemsWithoutBlocksAreReadAndWrittenWhole) {
    // A geometry of no blocks leaves empty areas: moving them whole moves nothing.
    ZVDM_RLXReader reader;
    // Zero blocks are accepted, whereas zero items were refused with a parameter error above.
    ASSERT_EQ(reader.AllocateTable(1, 1, 0, 0, 0, 0), 0);
    ASSERT_EQ(reader.AllocateTable(2, 1, 0, 0, 0, 0), 0);
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(reader.GetTableBytes(0, 1, FIELD_RX_DB, buffer, 4), 0);
    EXPECT_EQ(reader.GetTableBytes(0, 2, FIELD_RX_DB, buffer, 4), 0);
    EXPECT_EQ(reader.SetTableBytes(0, 2, FIELD_TX_DB, buffer, 4), 0);
    // The 0xEE filling shows that the two successful reads wrote nothing.
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(TableAccessors, ClearKeepsOrEmptiesTheData) {
    Item(1).IsSelected = true;
    ASSERT_EQ(reader.ClearTable(2, 0), 0);
    EXPECT_EQ(reader.TableItemCount(2), 0);
    EXPECT_FALSE(Item(1).IsSelected);
    EXPECT_FALSE(Item(1).IsSnr);
    EXPECT_EQ(Item(1).Snr[7], 2);  // the data stay

    // The clear above set the valid count to 0, so the records are read in again before the second
    // mode is tried.
    Inventory({Iso15693Record(1), Iso15693Record(2)});
    ASSERT_EQ(reader.ClearTable(2, static_cast<int>(0xFFFF0000u)), 0);
    EXPECT_EQ(Item(1).Snr[7], 0);
    EXPECT_EQ(Item(1).TrType, 0);  // emptied, not back to its default
}

// A table accessor checks its arguments in a fixed order, and the first failing check decides the
// code. The cases below break one condition at a time, so moving a check can change what callers
// get.
TEST_F(TableAccessors, SkeletonChecksInOrder) {
    uint8_t v = 0;
    // A failed search handed on as the index is the result, and recorded.
    EXPECT_EQ(reader.GetTableUInt8(ZVDM_ERR_NO_TABLE_DATA, 2, FIELD_TR_TYPE, &v), ZVDM_ERR_NO_TABLE_DATA);
    EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_NO_TABLE_DATA);
    std::string text;
    // The search result is used as the index without a check in between; its negative code comes
    // out of the accessor unchanged.
    const int missing = reader.LocateTableItem(0, 2, FIELD_SNR, "E0040100000000FF");
    EXPECT_EQ(reader.GetTableString(missing, 2, FIELD_SNR, &text), ZVDM_ERR_NO_TABLE_DATA);
    EXPECT_EQ(reader.GetTableUInt8(0, 2, FIELD_TR_TYPE, nullptr), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(reader.GetTableUInt8(4, 2, FIELD_TR_TYPE, &v), ZVDM_ERR_ARRAY_BOUNDARY);  // index == capacity
    EXPECT_EQ(reader.GetTableUInt8(3, 2, FIELD_TR_TYPE, &v), 0);  // behind the valid count, still readable
    // The fixture allocates just table 2, so table 1 has size zero here.
    EXPECT_EQ(reader.GetTableUInt8(0, 1, FIELD_TR_TYPE, &v), ZVDM_ERR_TABLE_SIZE_ZERO);
    EXPECT_EQ(reader.GetTableUInt8(0, 5, FIELD_TR_TYPE, &v), ZVDM_ERR_UNKNOWN_TABLE);
    // The same empty table gives another code on writing: the setter rejects table 1 before its
    // size counts.
    EXPECT_EQ(reader.SetTableUInt8(0, 1, FIELD_TR_TYPE, 1), ZVDM_ERR_UNSUPPORTED);
    // Known but not served by the member: -118; unknown: -106.
    EXPECT_EQ(reader.GetTableUInt8(0, 2, FIELD_SNR, &v), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.GetTableUInt8(0, 2, 0x12345678u, &v), ZVDM_ERR_PARAMETER);
    uint8_t buffer[4];
    EXPECT_EQ(reader.GetTableBytes(0, 2, FIELD_SNR, buffer, 0), 0);
    EXPECT_EQ(reader.GetTableBytes(0, 2, FIELD_SNR, buffer, -1), ZVDM_ERR_BUFFER_LENGTH);
    // Four bytes cannot take the eight-byte serial number, and no shortened copy is made.
    EXPECT_EQ(reader.GetTableBytes(0, 2, FIELD_SNR, buffer, 4), ZVDM_ERR_BUFFER_LENGTH);
    ASSERT_EQ(reader.GetTableString(1, 2, FIELD_SNR, &text), 0);
    EXPECT_EQ(text, "E004010000000002");
    // A successful call resets the recorded error left by the failures before it.
    EXPECT_EQ(reader.GetLastError(), 0);
}

TEST_F(TableAccessors, InfoByteIdReadsTheSerialNumberFlagInTheBoolForm) {
    Item(0).InfoByte = 0x5A;
    bool flag = false;
    uint8_t v = 0;
    // One field id has two sources: the bool form reports the serial number flag, the 8-bit form
    // the stored byte.
    ASSERT_EQ(reader.GetTableBool(0, 2, FIELD_INFO_BYTE, &flag), 0);
    EXPECT_TRUE(flag);
    ASSERT_EQ(reader.GetTableUInt8(0, 2, FIELD_INFO_BYTE, &v), 0);
    EXPECT_EQ(v, 0x5A);
}

TEST_F(TableAccessors, OnlyTheBoolSetterKeepsTheSelectionUnique) {
    Item(2).IsSelected = true;
    ASSERT_EQ(reader.SetTableBool(0, 2, FIELD_IS_SELECTED, true), 0);
    EXPECT_TRUE(Item(0).IsSelected);
    EXPECT_FALSE(Item(2).IsSelected);
    // The 8-bit setter writes the flag of its own item and leaves the others, so two items are now
    // selected.
    ASSERT_EQ(reader.SetTableUInt8(1, 2, FIELD_IS_SELECTED, 1), 0);
    EXPECT_TRUE(Item(0).IsSelected);
    EXPECT_TRUE(Item(1).IsSelected);
}

TEST_F(TableAccessors, TextAndByteSetters) {
    // The text setter takes its limit from SnrLen: four bytes fit, the five of "0102030405" do
    // not. Separators are dropped and do not count.
    Item(0).SnrLen = 4;
    ASSERT_EQ(reader.SetTableString(0, 2, FIELD_SNR, "de:ad:be:ef"), 0);
    EXPECT_EQ(Bytes(Item(0).Snr.begin(), Item(0).Snr.begin() + 4), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(Item(0).SnrLen, 4);
    EXPECT_EQ(reader.SetTableString(0, 2, FIELD_SNR, "0102030405"), ZVDM_ERR_BUFFER_LENGTH);
    // Without the separators no digit is left, and that is reported with this code too.
    EXPECT_EQ(reader.SetTableString(0, 2, FIELD_SNR, "--"), ZVDM_ERR_STRING_TOO_LONG);
    EXPECT_EQ(reader.SetTableString(0, 2, FIELD_SNR, "ABC"), ZVDM_ERR_ODD_STRING_LENGTH);
    ASSERT_EQ(reader.SetTableString(0, 2, FIELD_AFI, "7F"), 0);
    EXPECT_EQ(Item(0).Afi, 0x7F);

    // A serial-number length beyond the item's 96 bytes would make every reader of it overrun.
    EXPECT_EQ(reader.SetTableUInt8(0, 2, FIELD_SNR_LEN, 97), ZVDM_ERR_PARAMETER);
    // The check must come before narrowing to a byte: 300 would become 44 and pass the limit of
    // 96.
    EXPECT_EQ(reader.SetTableUInt32(0, 2, FIELD_SNR_LEN, 300), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(reader.SetTableString(0, 2, FIELD_SNR_LEN, "FF"), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(Item(0).SnrLen, 4);

    const Bytes snr(8, 0x11);
    // SnrLen is still 4, yet 7 bytes are refused and 8 accepted, so the byte setter does not go by
    // SnrLen as the text setter does.
    EXPECT_EQ(reader.SetTableBytes(0, 2, FIELD_SNR, snr.data(), 7), ZVDM_ERR_BUFFER_LENGTH);
    EXPECT_EQ(reader.SetTableBytes(0, 2, FIELD_SNR, snr.data(), 8), 0);
    EXPECT_EQ(reader.SetTableBytes(0, 2, FIELD_SNR, nullptr, 8), ZVDM_ERR_NULL_POINTER);
    uint64_t value = 0;
    ASSERT_EQ(reader.SetTableUInt64(0, 2, FIELD_SNR, 0x0102030405060708ull), 0);
    ASSERT_EQ(reader.GetTableUInt64(0, 2, FIELD_SNR, &value), 0);
    EXPECT_EQ(value, 0x0102030405060708ull);
}

TEST_F(TableAccessors, BlockAccessAndTheAntennaList) {
    // SetTableBlockString-style rules for bytes: the block must lie inside the area.
    const Bytes block{1, 2, 3, 4};
    ASSERT_EQ(reader.SetTableBlockBytes(0, 2, FIELD_TX_DB, 5, block.data(), 4), 0);
    uint8_t out[4] = {};
    ASSERT_EQ(reader.GetTableBlockBytes(0, 2, FIELD_TX_DB, 5, out, 4), 0);
    EXPECT_EQ(Bytes(out, out + 4), block);
    // With 4-byte blocks the area of 8192 bytes ends at block 2047.
    EXPECT_EQ(reader.GetTableBlockBytes(0, 2, FIELD_TX_DB, 2048, out, 4), ZVDM_ERR_ARRAY_BOUNDARY);
    // In 32 bits, 0x80000001 * 4 wraps to 4, which would look like a valid offset; the range check
    // must not depend on that product.
    EXPECT_EQ(reader.GetTableBlockBytes(0, 2, FIELD_TX_DB, 0x80000001u, out, 4), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(reader.GetTableBlockBytes(0, 2, FIELD_TX_DB, 5, out, 3), ZVDM_ERR_BUFFER_LENGTH);
    // A byte range may end on the last byte of the area.
    EXPECT_EQ(reader.GetTableBlockBytes(0, 2, FIELD_RX_DATA_BYTES, 8188, out, 4), 0);
    EXPECT_EQ(reader.GetTableBlockBytes(0, 2, FIELD_RX_DATA_BYTES, 8189, out, 4), ZVDM_ERR_ARRAY_BOUNDARY);

    Item(0).AntCount = 2;
    Item(0).AntValue[1] = 0xBEEF;
    // One count byte and five bytes for each antenna: 1 + 2 * 5 = 11. The second entry starts at 6
    // and its value at 9, high byte first.
    uint8_t list[11] = {};
    EXPECT_EQ(reader.GetTableBytes(0, 2, FIELD_RSSI, list, 10), ZVDM_ERR_BUFFER_LENGTH);
    ASSERT_EQ(reader.GetTableBytes(0, 2, FIELD_RSSI, list, 11), 0);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[9], 0xBE);
    Item(0).AntCount = 9;  // more than an item holds
    // 64 bytes would be enough for nine entries (1 + 9 * 5 = 46), so the refusal comes from the
    // count and not from the buffer.
    uint8_t big[64] = {};
    EXPECT_EQ(reader.GetTableBytes(0, 2, FIELD_RSSI, big, 64), ZVDM_ERR_ARRAY_BOUNDARY);
}

TEST_F(TableAccessors, TextForms) {
    EXPECT_EQ(reader.SetTableBlockString(0, 2, FIELD_RX_DB, 2, "A1B2C3D4E"), ZVDM_ERR_ODD_STRING_LENGTH);
    // Ten digits are five bytes, one more than the block holds; the nine above fail earlier for
    // being odd.
    EXPECT_EQ(reader.SetTableBlockString(0, 2, FIELD_RX_DB, 2, "A1B2C3D4E5"), ZVDM_ERR_STRING_TOO_LONG);
    EXPECT_EQ(reader.SetTableBlockString(0, 2, FIELD_RX_DB, 2048, "A1B2C3D4"), ZVDM_ERR_ARRAY_BOUNDARY);
    ASSERT_EQ(reader.SetTableBlockString(0, 2, FIELD_RX_DB, 2, "a1b2c3d4"), 0);
    std::string text;
    ASSERT_EQ(reader.GetTableBlockString(0, 2, FIELD_RX_DB, 2, &text), 0);
    EXPECT_EQ(text, "A1B2C3D4");
    // Security data has one byte for each block, so two digits are the whole text.
    ASSERT_EQ(reader.SetTableBlockString(0, 2, FIELD_RX_DB_SECURITY, 7, "3C"), 0);
    ASSERT_EQ(reader.GetTableBlockString(0, 2, FIELD_RX_DB_SECURITY, 7, &text), 0);
    EXPECT_EQ(text, "3C");
    EXPECT_EQ(reader.GetTableBlockString(0, 2, FIELD_RSSI, 0, &text), ZVDM_ERR_UNSUPPORTED);

    char chars[17];
    // Eight bytes need 16 digits and the terminating zero.
    EXPECT_EQ(reader.GetTableChars(0, 2, FIELD_SNR, chars, 16), ZVDM_ERR_BUFFER_LENGTH);
    ASSERT_EQ(reader.GetTableChars(0, 2, FIELD_SNR, chars, 17), 0);
    EXPECT_STREQ(chars, "E004010000000001");

    reader.ChannelAnalyzeTable().Values[3] = 0xABCDEF01;
    ASSERT_EQ(reader.GetTableBlockString(0, 3, CAD_FIELD_VALUES, 3, &text), 0);
    EXPECT_EQ(text, "ABCDEF01");
    // The analysis table has four values, and the index selects one of them.
    EXPECT_EQ(reader.GetTableBlockString(0, 3, CAD_FIELD_VALUES, 4, &text), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(reader.GetTableBlockString(0, 3, CAD_FIELD_LIST_A, 0, &text), ZVDM_ERR_PARAMETER);
}

TEST_F(TableAccessors, SearchRules) {
    Item(2).TrType = 0x07;
    // String search looks at every valid item whatever the start; number search from the start.
    EXPECT_EQ(reader.LocateTableItem(3, 2, FIELD_SNR, "e004010000000002"), 1);
    // Items 0 and 1 have type 0x03 but lie before the start. The cast picks the 8-bit overload;
    // the next line uses the 32-bit one.
    EXPECT_EQ(reader.LocateTableItem(2, 2, FIELD_TR_TYPE, static_cast<uint8_t>(0x03)),
              ZVDM_ERR_NO_TABLE_DATA);
    EXPECT_EQ(reader.LocateTableItem(1, 2, FIELD_TR_TYPE, static_cast<uint32_t>(0x07)), 2);
    // Here a negative start is a parameter error, not passed through as the accessors do with an
    // index.
    EXPECT_EQ(reader.LocateTableItem(-1, 2, FIELD_TR_TYPE, static_cast<uint32_t>(3)), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(reader.LocateTableItem(4, 2, FIELD_TR_TYPE, static_cast<uint32_t>(3)), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(reader.LocateTableItem(0, 3, FIELD_SNR, "00"), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.LocateTableItem(0, 2, FIELD_RX_DB, "00"), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.LocateTableItem(0, 2, FIELD_EPC, "00"), ZVDM_ERR_IDD_NOT_EPC);
    EXPECT_EQ(reader.LocateTableItem(0, 2, FIELD_IS_DATA_READ, static_cast<uint8_t>(1)),
              ZVDM_ERR_UNSUPPORTED);
}

TEST_F(TableAccessors, VerifyComparesReadAndWrittenBlocks) {
    for (size_t i = 0; i < 16; ++i) Item(1).RxData[i] = Item(1).TxData[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(reader.VerifyTableBlocks(1, 2, 0, 4), 0);
    // Byte 13 lies in block 13 / 4 = 3: a check of four blocks meets it, one of three blocks ends
    // at byte 11.
    Item(1).RxData[13] ^= 0xFF;
    EXPECT_EQ(reader.VerifyTableBlocks(1, 2, 0, 4), ZVDM_ERR_DATA_NOT_EQUAL);
    EXPECT_EQ(reader.VerifyTableBlocks(1, 2, 0, 3), 0);
    // Block 2047 is the last one, so a range of two leaves the area.
    EXPECT_EQ(reader.VerifyTableBlocks(1, 2, 2047, 2), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(reader.VerifyTableBlocks(1, 2, 0, 0), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(reader.VerifyTableBlocks(-115, 2, 0, 1), -115);
    EXPECT_EQ(reader.VerifyTableBlocks(1, 1, 0, 1), ZVDM_ERR_UNSUPPORTED);
}

}  // namespace
