// Buffered-read records into the BRM table and channel-analysis answers into table 3.
#include <gtest/gtest.h>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;

class BrmRecords : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(reader.AllocateTable(1, 2), 0); }
    // Flag bytes and record count as a 0x22 answer leaves them in bank 10.
    int Parse22(uint8_t f1, uint8_t f2, uint32_t count, const Bytes& records) {
        reader.SetUInt8("03 10 18 02 01 00 00", f1);
        reader.SetUInt8("03 10 18 03 01 00 00", f2);
        reader.SetUInt32("03 10 18 05 02 00 00", count);
        return reader.ParseBufferedReadRecords(0x22, records.data(), static_cast<int>(records.size()));
    }
    int Parse21(uint8_t f1, uint8_t count, const Bytes& records) {
        reader.SetUInt8("03 10 02 01 01 00 00", f1);
        reader.SetUInt8("03 10 02 02 01 00 00", count);
        return reader.ParseBufferedReadRecords(0x21, records.data(), static_cast<int>(records.size()));
    }
    ZVDM_BrmTableItem& Item(size_t i) { return *reader.BrmTable()[i]; }
    ZVDM_RLXReader reader;
};

TEST_F(BrmRecords, ShortRecordsOf0x21FillItemByItem) {
    // Serial number, data blocks 2..3, antenna number.
    const Bytes one{0x03, 1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11, 0x05};
    Bytes three = one;
    three.insert(three.end(), one.begin(), one.end());
    three.insert(three.end(), one.begin(), one.end());
    EXPECT_EQ(Parse21(0x13, 3, three), ZVDM_ERR_ARRAY_BOUNDARY);  // three records, two items
    EXPECT_EQ(reader.TableItemCount(1), 2);
    EXPECT_EQ(Item(1).TrType, 0x03);
    EXPECT_EQ(Item(1).AntNo, 0x05);
    EXPECT_EQ(Bytes(Item(1).BlockData.begin() + 8, Item(1).BlockData.begin() + 16),
              (Bytes{0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11}));
    std::string text;
    ASSERT_EQ(reader.GetTableString(0, 1, FIELD_SNR, &text), 0);
    EXPECT_EQ(text, "0102030405060708");

    // Data beyond the item's 256 blocks; a record shorter than its flags say.
    EXPECT_EQ(Parse21(0x02, 1, {255, 2, 1, 2, 3, 4, 5, 6, 7, 8}), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(Parse21(0x21, 1, {0x03, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}), ZVDM_ERR_NO_PROTOCOL_DATA);
    EXPECT_EQ(reader.TableItemCount(1), 0);
}

TEST_F(BrmRecords, RecordsOf0x22) {
    // Record 1: ISO 15693 with additional bytes (length 10) and the bit-2 flag, which then
    // means no optional block; its length field covers two unknown trailing bytes.
    Bytes r1{0x00, 17, 0x03, 0x01, 10, 0x07, 0x08, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE};
    // Record 2: UHF with EPC + TID (PC 0x30: 12 EPC bytes), an optional block and two
    // antenna records.
    Bytes r2{0x00, 0x00, 0x84, 0x02, 18, 0x30, 0x00, 0,    1,    2,    3,   4,
             5,    6,    7,    8,    9,  10,   11,   0xE2, 0x80, 0x11, 0x05};
    r2.insert(r2.end(), {0x01, 0x00});  // an empty optional block: no additional bytes here
    r2.insert(r2.end(), {2, 1, 0x40, 0x12, 0x34, 0, 0, 0, 2, 0x50, 0x56, 0x78, 0, 0, 0});
    r2[1] = static_cast<uint8_t>(r2.size());
    // Both records share the flags: serial number; second byte: additional bytes, antenna records.
    Bytes answer = r1;
    answer.insert(answer.end(), r2.begin(), r2.end());
    // Record 1 has no antenna part: give it an empty list.
    answer.insert(answer.begin() + 15, 0);
    answer[1] = 18;
    ASSERT_EQ(Parse22(0x81, 0x14, 2, answer), 0);
    EXPECT_EQ(reader.TableItemCount(1), 2);
    EXPECT_TRUE(Item(0).IsIddExtra);
    EXPECT_FALSE(Item(0).IsOpt);
    EXPECT_EQ(Item(0).IddExtra[1], 0x08);
    EXPECT_EQ(Item(0).SnrLen, 8);
    EXPECT_EQ(Item(1).TidWord1, 0xE280);
    EXPECT_EQ(Item(1).TidWord2, 0x1105);
    EXPECT_EQ(Item(1).AntCount, 2);
    EXPECT_EQ(Item(1).AntValue[1], 0x5678);
    uint8_t list[9] = {};
    ASSERT_EQ(reader.GetTableBytes(1, 1, FIELD_RSSI, list, 9), 0);
    EXPECT_EQ(Bytes(list, list + 9), (Bytes{2, 1, 0x40, 0x12, 0x34, 2, 0x50, 0x56, 0x78}));
}

TEST_F(BrmRecords, OptionalBlockKeepsItsFirst32Bytes) {
    Bytes record{0x00, 0x00, 0x09, 40};
    for (uint8_t i = 0; i < 40; ++i) record.push_back(i);
    record.push_back(0x01);  // direction
    record[1] = static_cast<uint8_t>(record.size());
    ASSERT_EQ(Parse22(0x80, 0x24, 1, record), 0);
    EXPECT_EQ(Item(0).OptLen, 32);
    EXPECT_EQ(Item(0).OptData[31], 31);
    EXPECT_EQ(Item(0).Direction, 0x01);
}

TEST_F(BrmRecords, CountsAndLengthsFromTheReaderAreChecked) {
    Bytes tooMany{0x00, 0x00, 33};
    EXPECT_EQ(Parse22(0x80, 0x10, 1, tooMany), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(Parse22(0x01, 0x00, 1, {0x00, 0x10, 0x03, 0x00, 97}), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(Parse22(0x01, 0x00, 1, {0x00, 0x10, 0x84, 0x01, 1, 0x30, 0x00}), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(Parse22(0x02, 0x00, 1, {0x00, 0x10, 0x01, 0x00, 8}), ZVDM_ERR_ARRAY_BOUNDARY);  // 256 x 8 bytes
    EXPECT_EQ(Parse22(0x01, 0x00, 1, {0x00, 0x10, 0x03, 0x00, 8, 1, 2}), ZVDM_ERR_NO_PROTOCOL_DATA);
    EXPECT_EQ(reader.ParseBufferedReadRecords(0x99, tooMany.data(), 3), ZVDM_ERR_UNKNOWN_COMMAND);
    ZVDM_RLXReader empty;
    EXPECT_EQ(empty.ParseBufferedReadRecords(0x21, tooMany.data(), 3), ZVDM_ERR_TABLE_SIZE_ZERO);
}

TEST_F(BrmRecords, InputEventRecord) {
    reader.SetUInt8("03 10 18 02 01 00 00", 0x80);
    reader.SetUInt8("03 10 18 03 01 00 00", 0x01);
    reader.SetUInt32("03 10 18 05 02 00 00", 1);
    const uint8_t answer[] = {0x5A};
    ASSERT_EQ(reader.ParseBufferedReadRecords(0x74, answer, 1), 0);
    EXPECT_TRUE(Item(0).IsInput);
    EXPECT_EQ(Item(0).Input[0], 0x5A);
}

// ---- channel analysis ------------------------------------------------------------------------

TEST(ChannelAnalyze, ModesFillTheTable) {
    ZVDM_RLXReader reader;
    std::vector<uint32_t> entries(516, 0);
    entries[1] = 3;  // three records
    for (int k = 0; k < 3; ++k) {
        entries[static_cast<size_t>(2 + 4 * k)] = 0x01;
        entries[static_cast<size_t>(3 + 4 * k)] = static_cast<uint32_t>(k);
        entries[static_cast<size_t>(4 + 4 * k)] = 0xB1;
        entries[static_cast<size_t>(5 + 4 * k)] = 0xB2;
    }
    ASSERT_EQ(reader.StoreChannelAnalyzeResponse(4, entries.data(), 516), 0);
    ASSERT_EQ(reader.StoreChannelAnalyzeResponse(4, entries.data(), 516), 0);
    EXPECT_EQ(reader.TableCapacity(3), 6);  // mode-4 records accumulate
    uint32_t value = 0;
    ASSERT_EQ(reader.GetTableUInt32(2, 3, CAD_FIELD_RECORD_VALUE, &value), 0);
    EXPECT_EQ(value, 0x0102u);
    uint8_t byte = 0;
    EXPECT_EQ(reader.GetTableUInt8(2, 3, CAD_FIELD_RECORD_VALUE, &byte), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.GetTableUInt8(6, 3, CAD_FIELD_RECORD_BYTE_1, &byte), ZVDM_ERR_PARAMETER);

    // More records than the answer area holds.
    entries[0] = 0;
    entries[1] = 129;
    EXPECT_EQ(reader.StoreChannelAnalyzeResponse(4, entries.data(), 516), ZVDM_ERR_BUFFER_LENGTH);
    entries[0] = 0x02;
    entries[1] = 0x05;  // 517
    EXPECT_EQ(reader.StoreChannelAnalyzeResponse(4, entries.data(), 516), ZVDM_ERR_BUFFER_LENGTH);

    entries[0] = 0x11223344;
    ASSERT_EQ(reader.StoreChannelAnalyzeResponse(1, entries.data(), 516), 0);
    EXPECT_EQ(reader.TableCapacity(3), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.ChannelAnalyzeTable().Values[0], 0x11223344u);
    entries[16] = 0x77;
    ASSERT_EQ(reader.StoreChannelAnalyzeResponse(8, entries.data(), 516), 0);
    ASSERT_EQ(reader.GetTableUInt8(1, 3, CAD_FIELD_LIST_A, &byte), 0);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(reader.StoreChannelAnalyzeResponse(2, entries.data(), 516), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_PARAMETER);
}

}  // namespace
