// Host command 0xB1: manufacturer requests and answers.
#include <gtest/gtest.h>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;
using zvtest::Iso15693Record;

const Bytes kKnown{0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};
const Bytes kUnknown{0xE0, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x09};

class CustCommands : public zvtest::IsoTableTest {
  protected:
    void SetUp() override {
        IsoTableTest::SetUp();
        Inventory({Iso15693Record(1)});
    }
    void Cust(uint8_t manufacturer, uint8_t mode, const Bytes& uid) {
        Field8("03 10 11 02 01 00 00", manufacturer);
        Field8("03 10 11 01 01 00 00", mode);
        ASSERT_GE(reader.SetBytes("03 10 11 06 08 00 00", uid.data(), 8), 0);
    }
    int BuildCust(uint8_t sub, Bytes& request, int size = 256) {
        request.assign(static_cast<size_t>(size), 0xEE);
        const int n = reader.BuildIsoCustCmdRequest(sub, request.data(), size);
        if (n >= 0) request.resize(static_cast<size_t>(n));
        return n;
    }
    int ParseCust(uint8_t sub, const Bytes& answer) {
        static const uint8_t kNothing = 0;
        return reader.ParseIsoCustCmdResponse(sub, answer.empty() ? &kNothing : answer.data(),
                                              static_cast<int>(answer.size()));
    }
};

TEST_F(CustCommands, RequestLayoutsByManufacturer) {
    Bytes request;
    // NXP requests without a UID part ignore the addressing bits; the others send the UID
    // without looking it up.
    Cust(0x04, 0x01, kUnknown);
    Field8("03 10 12 26 01 00 00", 0x11);
    Field8("03 10 12 27 01 00 00", 0x22);
    ASSERT_EQ(BuildCust(0xA0, request), 4);
    EXPECT_EQ(request, (Bytes{0xA0, 0x01, 0x11, 0x22}));
    ASSERT_EQ(BuildCust(0xA2, request), 10);
    EXPECT_EQ(Bytes(request.begin() + 2, request.end()), kUnknown);
    EXPECT_EQ(BuildCust(0xA9, request), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_UNSUPPORTED);
    // STMicroelectronics needs the transponder in the table.
    Cust(0x02, 0x01, kUnknown);
    EXPECT_EQ(BuildCust(0xA0, request), ZVDM_ERR_NO_TABLE_DATA);
    Cust(0x02, 0x01, kKnown);
    ASSERT_GE(reader.SetUInt32("03 10 12 15 04 00 00", 0x01020304), 0);
    Field8("03 10 12 14 01 00 00", 0x55);
    ASSERT_EQ(BuildCust(0xB1, request), 15);
    EXPECT_EQ(Bytes(request.begin() + 10, request.end()), (Bytes{0x55, 1, 2, 3, 4}));
    // Fujitsu 0xA0 and EM 0xA0 carry no UID.
    Cust(0x08, 0x01, kKnown);
    EXPECT_EQ(BuildCust(0xA0, request), 2);
    Cust(0x16, 0x01, kKnown);
    EXPECT_EQ(BuildCust(0xA0, request), 6);
    // A manufacturer outside the table.
    Cust(0x03, 0x01, kKnown);
    EXPECT_EQ(BuildCust(0xA0, request), ZVDM_ERR_UNSUPPORTED);
    // The caller's buffer bounds the request.
    Cust(0x07, 0x01, kKnown);
    EXPECT_EQ(BuildCust(0xA2, request, 12), ZVDM_ERR_SEND_BUFFER_FULL);
    ASSERT_EQ(BuildCust(0xA2, request), 20);
}

TEST_F(CustCommands, BlockRequestsTakeTheItemsBlocks) {
    for (size_t i = 0; i < 32; ++i) Item(0).TxData[i] = static_cast<uint8_t>(i);
    Bytes request;
    // Infineon write: blocks as the item holds them.
    Cust(0x05, 0x01, kKnown);
    Field8("03 10 12 28 01 00 00", 3);
    Field8("03 10 12 29 01 00 00", 2);
    Field8("03 10 13 00 01 00 00", 4);
    ASSERT_EQ(BuildCust(0x30, request), 21);
    EXPECT_EQ(Bytes(request.begin() + 10, request.end()), (Bytes{3, 2, 4, 12, 13, 14, 15, 16, 17, 18, 19}));
    Field8("03 10 12 28 01 00 00", 255);
    Field8("03 10 12 29 01 00 00", 255);
    Field8("03 10 13 00 01 00 00", 255);
    EXPECT_EQ(BuildCust(0x30, request, 70000), ZVDM_ERR_ARRAY_BOUNDARY);
    // Texas Instruments write: one block, out in wire order like a 0xB0 write.
    Cust(0x07, 0x00, kKnown);
    ASSERT_GE(reader.SetUInt32("03 10 12 00 04 00 00", 0xAABBCCDD), 0);
    Field8("03 10 11 04 01 00 00", 1);
    ASSERT_EQ(BuildCust(0xA5, request), 11);
    EXPECT_EQ(request, (Bytes{0xA5, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 1, 7, 6, 5, 4}));
}

TEST_F(CustCommands, Answers) {
    // Infineon read for a UID that is not in the table appends it; blocks in received order.
    Cust(0x05, 0x01, kUnknown);
    Field8("03 10 12 28 01 00 00", 2);
    ASSERT_EQ(ParseCust(0x10, {2, 4, 0x01, 1, 2, 3, 4, 0x00, 5, 6, 7, 8}), 0);
    EXPECT_EQ(reader.TableItemCount(2), 2);
    EXPECT_EQ(Item(1).SecurityStatus[2], 0x01);
    EXPECT_EQ(Bytes(Item(1).RxData.begin() + 8, Item(1).RxData.begin() + 16),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Bank10("03 10 17 29 01 00 00"), 4);
    EXPECT_EQ(ParseCust(0x10, {3, 4, 0x01, 1, 2}), ZVDM_ERR_NO_PROTOCOL_DATA);
    Field8("03 10 12 28 01 00 00", 255);
    EXPECT_EQ(ParseCust(0x10, {2, 33, 0x01}), ZVDM_ERR_ARRAY_BOUNDARY);

    Cust(0x02, 0x01, kKnown);
    EXPECT_EQ(ParseCust(0xA0, {}), ZVDM_ERR_NO_PROTOCOL_DATA);
    ASSERT_EQ(ParseCust(0xA3, {0x42}), 0);
    EXPECT_EQ(Bank10("03 10 13 29 01 00 00"), 0x42);
    Cust(0x04, 0x01, kKnown);
    EXPECT_EQ(ParseCust(0xA8, {1, 2, 3}), ZVDM_ERR_NO_PROTOCOL_DATA);  // 12 bytes announced
    EXPECT_EQ(ParseCust(0xAA, {0}), ZVDM_ERR_UNSUPPORTED);
    // Write requests end well when the reader says so.
    Cust(0x16, 0x01, kKnown);
    EXPECT_EQ(ParseCust(0xE4, {}), 0);
    Cust(0x07, 0x01, kKnown);
    EXPECT_EQ(ParseCust(0xA5, {}), 0);
    Cust(0x03, 0x01, kKnown);
    EXPECT_EQ(ParseCust(0xA0, {0}), ZVDM_ERR_UNSUPPORTED);
}

}  // namespace
