// Items of the transponder tables on their own: EPC views and inventory records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;

// Exercises single table items without any connection: decoding an EPC from the serial number
// bytes, parsing inventory records, and moving blocks between wire order and stored order. The EPC
// tests set the item's members by hand, while the record tests attach it to a reader, whose mode
// field chooses between the plain and the advanced layout. Parsing and block functions share a
// position that they advance by reference, so the tests reset it whenever they start on new data.
ZVDM_IsoTableItem EpcItem(uint8_t type, const Bytes& snr) {
    ZVDM_IsoTableItem item;
    item.ResetDataDefault();
    item.IsEpc = true;
    item.EpcType = type;
    std::copy(snr.begin(), snr.end(), item.Snr.begin());
    return item;
}

// The same getters serve every layout; EpcType alone decides where the bits are cut. Type 0 uses
// 12 bytes, type 3 uses 8.
TEST(EpcViews, FieldsAndTextOfEachLayout) {
    // 96 bits: header 0x30, manager 28 bits, object class 24 bits, serial 36 bits all set.
    ZVDM_IsoTableItem item =
        EpcItem(0, {0x30, 0x12, 0x34, 0x56, 0x7A, 0xBC, 0xDE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(item.GetEpcHeader(), 0x30);
    EXPECT_EQ(item.GetEpcManager(), 0x1234567);
    EXPECT_EQ(item.GetEpcObjectClass(), 0xABCDEF);
    EXPECT_EQ(item.GetEpcSerial(), 0xFFFFFFFFFLL);
    // 2 + 7 + 6 + 9 digits, three dots and the terminating zero make 28; 27 must be refused.
    char text[28];
    EXPECT_EQ(item.GetEpcText(text, 27), ZVDM_ERR_BUFFER_LENGTH);
    ASSERT_EQ(item.GetEpcText(text, 28), 0);
    EXPECT_STREQ(text, "30.1234567.ABCDEF.FFFFFFFFF");

    // Type 3: header 2 bits, manager 26, object class 13, serial 23; its text needs 25.
    ZVDM_IsoTableItem t3 = EpcItem(3, {0xC0, 0x00, 0x00, 0x1F, 0xFF, 0x80, 0x00, 0x05});
    EXPECT_EQ(t3.GetEpcHeader(), 3);
    EXPECT_EQ(t3.GetEpcManager(), 1);
    EXPECT_EQ(t3.GetEpcObjectClass(), 0x1FFF);
    EXPECT_EQ(t3.GetEpcSerial(), 5);
    char t3text[25];
    EXPECT_EQ(t3.GetEpcText(t3text, 24), ZVDM_ERR_BUFFER_LENGTH);
    ASSERT_EQ(t3.GetEpcText(t3text, 25), 0);
    EXPECT_STREQ(t3text, "03.0000001.1FFF.00000005");

    uint8_t bytes[12] = {};
    EXPECT_EQ(t3.GetEpcBytes(bytes, 7), ZVDM_ERR_BUFFER_LENGTH);
    EXPECT_EQ(t3.GetEpcBytes(bytes, 8), 0);
    EXPECT_EQ(item.GetEpcBytes(bytes, 11), ZVDM_ERR_BUFFER_LENGTH);
}

TEST(EpcViews, ItemWithoutEpcOrWithUnknownTypeIsRefused) {
    ZVDM_IsoTableItem item = EpcItem(0, {0x30});
    item.IsEpc = false;
    char text[64];
    EXPECT_EQ(item.GetEpcText(text, sizeof text), ZVDM_ERR_IDD_NOT_EPC);
    // The getters return errors in place of the value, so a caller has to test for a negative
    // result first.
    EXPECT_EQ(item.GetEpcSerial(), ZVDM_ERR_IDD_NOT_EPC);
    item.IsEpc = true;
    item.EpcType = 4;
    EXPECT_EQ(item.GetEpcManager(), ZVDM_ERR_UNKNOWN_EPC_TYPE);
}

// ---- inventory records ---------------------------------------------------------------------

struct RecordCase {
    // Also becomes part of the test name, so it must be unique and made of letters and digits.
    const char* name;
    bool advanced;
    Bytes record;
    int result;
    // Checked for failing records as well: it shows how far parsing came before the error.
    int consumed;  // bytes read when the record ends
    uint8_t snrLen;
    Bytes snr;  // expected leading Snr bytes
};

// Found by GoogleTest through the argument's type; a failure then prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

class InventoryRecords : public ::testing::TestWithParam<RecordCase> {};

// One run for each case. The reader is declared before the item because Init hands the item a
// pointer to it, and the item must not outlive it.
TEST_P(InventoryRecords, ReadsTheLayoutOfItsType) {
    const RecordCase& c = GetParam();
    ZVDM_RLXReader owner;
    ASSERT_GE(owner.SetBool("03 10 08 01 01 04 01", c.advanced), 0);
    ZVDM_IsoTableItem item;
    item.Init(0, &owner);
    item.ResetDataDefault();
    int position = 0;
    EXPECT_EQ(item.ParseSnrRecord(c.record.data(), static_cast<int>(c.record.size()), position), c.result);
    EXPECT_EQ(position, c.consumed);
    // After an error only the result and position are compared, not the item's contents.
    if (c.result == 0) {
        EXPECT_EQ(item.SnrLen, c.snrLen);
        EXPECT_EQ(Bytes(item.Snr.begin(), item.Snr.begin() + static_cast<long>(c.snr.size())), c.snr);
    }
}

const Bytes kUid7{1, 2, 3, 4, 5, 6, 7};

// The UHF length covers the control word: 14 = 2 + 12 EPC bytes. With 0x32 as its first byte two
// more bytes are skipped, leaving 10. Seven-byte ISO 14443-A numbers are stored behind a leading
// zero and count as 8. The FeliCa case stops after two bytes and keeps the default length of 8. In
// the failing cases the position tells which check refused the record: a UHF length of 1 fails
// after the control word, at 5, and a truncated number fails before any of its bytes are taken.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InventoryRecords,
    ::testing::Values(
        RecordCase{
            "Iso15693", false, {0x03, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, 0, 10, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        RecordCase{"Iso14443ADoubleUid",
                   false,
                   {0x04, 0x04, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                   0,
                   13,
                   10,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        RecordCase{"Iso14443ASevenBytes",
                   false,
                   {0x04, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7},
                   0,
                   10,
                   8,
                   {0, 1, 2, 3, 4, 5, 6, 7}},
        RecordCase{"UhfEpc",
                   false,
                   {0x84, 0x01, 14, 0x30, 0x00, 0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                   0,
                   17,
                   12,
                   {0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        RecordCase{"UhfWithXpc",
                   false,
                   {0x84, 0x01, 14, 0x32, 0x00, 0xAA, 0xBB, 0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                   0,
                   17,
                   10,
                   {0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        RecordCase{"FeliCaWithoutMarkerReadsNothingMore", false, {0x0D, 0x11, 1, 2, 3}, 0, 2, 8, {0, 0}},
        RecordCase{"BarcodeLongerThanTheArea", false, {0xC2, 0x20, 0x01}, ZVDM_ERR_ARRAY_BOUNDARY, 3, 0, {}},
        RecordCase{"AdvancedAntennaOnly", true, {0x10, 2, 0, 0x50, 0x01, 0x02, 0, 0, 0}, 0, 9, 8, {0}},
        RecordCase{"AdvancedNineAntennaRecords",
                   true,
                   {0x11, 0x03, 0x00, 2, 1, 2, 9},
                   ZVDM_ERR_ARRAY_BOUNDARY,
                   7,
                   0,
                   {}},
        // Lengths from the reader are checked against the answer and the item.
        RecordCase{
            "TruncatedSerialNumber", false, {0x03, 0x00, 1, 2, 3}, ZVDM_ERR_NO_PROTOCOL_DATA, 2, 0, {}},
        RecordCase{"SerialNumberLongerThanTheItem",
                   false,
                   {0x83, 0x00, 97, 1, 2},
                   ZVDM_ERR_ARRAY_BOUNDARY,
                   3,
                   0,
                   {}},
        RecordCase{"UhfLengthBelowItsControlWord",
                   false,
                   {0x84, 0x01, 1, 0x30, 0x00},
                   ZVDM_ERR_ARRAY_BOUNDARY,
                   5,
                   0,
                   {}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(InventoryRecordsDetail, EpcAndTidAndAntennaRecords) {
    ZVDM_RLXReader owner;
    ZVDM_IsoTableItem item;
    item.Init(0, &owner);
    item.ResetDataDefault();
    // EPC of 12 bytes followed by 4 TID bytes: the TID lands in bank 2, each block reversed.
    Bytes tid{0x84, 0x02, 18, 0x30, 0x00, 0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xE2, 0x80, 0x11, 0x22};
    int position = 0;
    ASSERT_EQ(item.ParseSnrRecord(tid.data(), static_cast<int>(tid.size()), position), 0);
    EXPECT_EQ(item.SnrLen, 16);
    EXPECT_EQ(Bytes(item.RxBank2.begin(), item.RxBank2.begin() + 4), (Bytes{0x80, 0xE2, 0x22, 0x11}));
    EXPECT_FALSE(item.IsEpc);

    // The same item is parsed into again, so IsEpc has to change from false to true. The first EPC
    // byte 0xB0 begins with the bits 10, giving type 2.
    Bytes epc{0x84, 0x01, 14, 0x30, 0x00, 0xB0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    position = 0;
    ASSERT_EQ(item.ParseSnrRecord(epc.data(), static_cast<int>(epc.size()), position), 0);
    EXPECT_TRUE(item.IsEpc);
    EXPECT_EQ(item.EpcType, 2);

    ASSERT_GE(owner.SetBool("03 10 08 01 01 04 01", true), 0);
    // After the eight UID bytes comes the count 2, then eight bytes for each antenna. The third
    // byte is the RSSI, the next two the value, high byte first.
    Bytes antennas{0x11, 0x03, 0x00, 8, 1, 2, 3, 4, 5,    6,    7,    8, 2, 1, 9,
                   0x40, 0x12, 0x34, 0, 0, 0, 2, 8, 0x50, 0xAB, 0xCD, 0, 0, 0};
    position = 0;
    ASSERT_EQ(item.ParseSnrRecord(antennas.data(), static_cast<int>(antennas.size()), position), 0);
    EXPECT_EQ(position, static_cast<int>(antennas.size()));
    EXPECT_EQ(item.AntCount, 2);
    EXPECT_EQ(item.AntRssi[1], 0x50);
    EXPECT_EQ(item.AntValue[0], 0x1234);
    EXPECT_TRUE(item.IsAntRecords);
}

// ---- block copies ----------------------------------------------------------------------------

TEST(IsoItemBlocks, AnswerBlocksAreStoredReversedAndSentInWireOrder) {
    ZVDM_IsoTableItem item;
    item.ResetDataDefault();
    const Bytes answer{0x01, 0xA1, 0xA2, 0xA3, 0xA4};
    int position = 0;
    // The last two arguments are bank 3 and block 2, so the data starts at 2 * 4 = 8 in RxData.
    // The leading 0x01 goes to the block's security status.
    ASSERT_EQ(item.StoreAnswerData(0x23, answer.data(), 5, position, 3, 2), 0);
    EXPECT_EQ(item.SecurityStatus[2], 0x01);
    EXPECT_EQ(Bytes(item.RxData.begin() + 8, item.RxData.begin() + 12), (Bytes{0xA4, 0xA3, 0xA2, 0xA1}));

    // Bank 4 does not exist: the status byte was already stored.
    position = 0;
    const Bytes other{0x07, 1, 2, 3, 4};
    EXPECT_EQ(item.StoreAnswerData(0x23, other.data(), 5, position, 4, 3), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(item.SecurityStatus[3], 0x07);
    position = 0;
    // Three bytes hold the status but not a whole block.
    EXPECT_EQ(item.StoreAnswerData(0x23, answer.data(), 3, position, 3, 0), ZVDM_ERR_NO_PROTOCOL_DATA);
    position = 0;
    EXPECT_EQ(item.StoreAnswerData(0x23, answer.data(), 5, position, 3, 256), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(item.StoreAnswerData(0x99, answer.data(), 5, position, 3, 0), ZVDM_ERR_UNKNOWN_COMMAND);

    // Block 1 of bank 1, stored reversed; the request must carry it as 11 12 13 14.
    std::copy_n(Bytes{0x14, 0x13, 0x12, 0x11}.begin(), 4, item.TxBank1.begin() + 4);
    uint8_t request[6] = {};
    // Byte 0 is left for what precedes the block. The copy moves the position from 1 to 5, so a
    // second block would need 9 bytes and the same call then fails for lack of room.
    position = 1;
    ASSERT_EQ(item.GetBlockForRequest(0x24, request, 6, position, 1, 1), 0);
    EXPECT_EQ(Bytes(request + 1, request + 5), (Bytes{0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(item.GetBlockForRequest(0x24, request, 6, position, 1, 1), ZVDM_ERR_SEND_BUFFER_FULL);
    // The buffer is still too full for a block, yet the range error is reported: the block number
    // is checked before the room.
    EXPECT_EQ(item.GetBlockForRequest(0x24, request, 6, position, 1, 64), ZVDM_ERR_ARRAY_BOUNDARY);
}

}  // namespace
