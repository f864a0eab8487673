// Host commands 0xB2 and 0xB5: requests from bank 10, answers into bank 10 and the ISO table.
#include <gtest/gtest.h>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;
using zvtest::Iso15693Record;

// Builds 0xB2 and 0xB5 requests from bank 10 fields and feeds hand-made answers to the matching
// parsers. Each test first writes the fields a request is made of, then checks its length, bytes
// or error code. For answers it fills the ISO table through an inventory, because both which items
// exist and which one is selected decide where the data goes. Bank 10 keeps its values between
// steps, so later expectations build on earlier writes.
class IsoB2B5 : public zvtest::IsoTableTest {
  protected:
    // The builder comes in as a member pointer, so both commands share this helper. On an error
    // the buffer keeps its full size and 0xEE filling; only a success trims it.
    int BuildWith(int (ZVDM_RLXReader::*builder)(uint8_t, uint8_t*, int), uint8_t sub, Bytes& request,
                  int size = 256) {
        request.assign(static_cast<size_t>(size), 0xEE);
        const int n = (reader.*builder)(sub, request.data(), size);
        if (n >= 0) request.resize(static_cast<size_t>(n));
        return n;
    }
};

TEST_F(IsoB2B5, B2RequestsAndSystemInformation) {
    Bytes request;
    EXPECT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCmdB2Request, 0x2B, request), 1);
    Field8("03 10 14 01 01 00 00", 0x08);
    Field8("03 10 15 10 01 00 00", 0x10);
    Field8("03 10 15 12 01 00 00", 0x12);
    const Bytes six{1, 2, 3, 4, 5, 6};
    ASSERT_GE(reader.SetBytes("03 10 06 02 06 00 00", six.data(), 6), 0);
    // Ten bytes: the sub-command, three single fields and the six-byte field.
    ASSERT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCmdB2Request, 0xB0, request), 10);
    EXPECT_EQ(request, (Bytes{0xB0, 0x08, 0x10, 0x12, 1, 2, 3, 4, 5, 6}));
    Field8("03 10 14 01 01 00 00", 0x01);
    EXPECT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCmdB2Request, 0xB1, request), 20);
    // One byte less than the 20 needed above must be refused.
    EXPECT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCmdB2Request, 0xB1, request, 19), ZVDM_ERR_SEND_BUFFER_FULL);
    EXPECT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCmdB2Request, 0x31, request), ZVDM_ERR_UNSUPPORTED);

    // System information goes to the lone ISO 14443-B item when none is selected.
    Inventory({{0x05, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}});
    // The parser takes its sub-command from this field; it has no parameter for it.
    Field8("03 10 14 00 01 00 00", 0x2B);
    const Bytes info{0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    ASSERT_EQ(reader.ParseIsoCmdB2Response(info.data(), 6, 0), 0);
    EXPECT_TRUE(Item(0).IsB2SysInfo);
    EXPECT_EQ(Item(0).B2SysInfo[5], 0xF);
    EXPECT_EQ(reader.ParseIsoCmdB2Response(info.data(), 3, 0), ZVDM_ERR_NO_PROTOCOL_DATA);
    // With two ISO 15693 items and none selected there is no target.
    Inventory({Iso15693Record(1), Iso15693Record(2)});
    EXPECT_EQ(reader.ParseIsoCmdB2Response(info.data(), 6, 0), ZVDM_ERR_NO_TABLE_DATA);
    Field8("03 10 14 00 01 00 00", 0xB1);
    EXPECT_EQ(reader.ParseIsoCmdB2Response(info.data(), 0, 0), 0);
    Field8("03 10 14 00 01 00 00", 0x77);
    EXPECT_EQ(reader.ParseIsoCmdB2Response(info.data(), 0, 0), ZVDM_ERR_UNSUPPORTED);
}

TEST_F(IsoB2B5, B5RequestsAndAnswers) {
    Bytes request;
    Field8("03 10 86 01 01 00 00", 0x05);
    EXPECT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCustCmdB5Request, 0x3C, request), ZVDM_ERR_UNSUPPORTED);
    // Only this field changed, and it alone decides whether 0x3C is accepted.
    Field8("03 10 86 01 01 00 00", 0x04);
    EXPECT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCustCmdB5Request, 0x3C, request), 1);
    EXPECT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCustCmdB5Request, 0x4B, request), 21);
    Field8("03 10 89 00 01 00 00", 0x89);
    ASSERT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCustCmdB5Request, 0xA5, request), 5);
    EXPECT_EQ(request[1], 0x89);
    EXPECT_EQ(BuildWith(&ZVDM_RLXReader::BuildIsoCustCmdB5Request, 0x11, request), ZVDM_ERR_UNSUPPORTED);

    Inventory({Iso15693Record(1), Iso15693Record(2)});
    // Two blocks of four bytes: 2 + 2 * 4 = 10, so a length of 8 is too short below.
    const Bytes blocks{2, 4, 1, 2, 3, 4, 5, 6, 7, 8};
    // No selected transponder: the counts are stored, the blocks have nowhere to go.
    EXPECT_EQ(reader.ParseIsoCustCmdB5Response(0x3A, blocks.data(), 10), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(Bank10("03 10 87 08 01 00 00"), 2);
    ASSERT_EQ(reader.SetTableBool(1, 2, FIELD_IS_SELECTED, true), 0);
    ASSERT_EQ(reader.ParseIsoCustCmdB5Response(0x3A, blocks.data(), 10), 0);
    // Stored in answer order, without the reversal that 0x23 applies.
    EXPECT_EQ(Bytes(Item(1).RxData.begin(), Item(1).RxData.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(reader.ParseIsoCustCmdB5Response(0x3A, blocks.data(), 8), ZVDM_ERR_NO_PROTOCOL_DATA);
    // Stores take only bytes that came.
    EXPECT_EQ(reader.ParseIsoCustCmdB5Response(0x3C, blocks.data(), 10), ZVDM_ERR_NO_PROTOCOL_DATA);
    ASSERT_EQ(reader.ParseIsoCustCmdB5Response(0x1B, blocks.data(), 2), 0);
    EXPECT_EQ(Bank10("03 10 87 03 01 00 00"), 4);
    EXPECT_EQ(reader.ParseIsoCustCmdB5Response(0x99, blocks.data(), 2), ZVDM_ERR_UNSUPPORTED);
}

}  // namespace
