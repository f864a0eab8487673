// Host command 0xB0: request data from bank 10 and the ISO table, answers into them.
#include <gtest/gtest.h>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;
using zvtest::Iso15693Record;

// The UID that Iso15693Record(2) puts into the table, so with records 1 and 2 present it addresses
// Item(1). Tests that store no such record use it as a UID the table does not know.
const Bytes kUid{0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02};

// Neither fixture adds anything of its own; the two names keep request and answer tests in
// separate suites. Each test starts with a fresh fixture object.
class IsoRequests : public zvtest::IsoTableTest {};
class IsoAnswers : public zvtest::IsoTableTest {};

// ---- requests ----------------------------------------------------------------------------------

TEST_F(IsoRequests, FieldsFollowTheModeBits) {
    Bytes request;
    Uid(kUid);
    // Inventory with the extra-byte count 3: the count goes out alone.
    Mode(0x08);
    Field8("03 10 10 11 01 00 00", 3);
    ASSERT_EQ(Build(0x01, request), 3);
    EXPECT_EQ(request, (Bytes{0x01, 0x08, 0x03}));
    // Count 2: two extra bytes from bank 10 follow; bits 6 and 4 add their bytes first.
    Mode(0x58);
    Field8("03 10 08 16 01 00 00", 0xAA);
    Field8("03 10 09 07 01 00 00", 0xBB);
    Field8("03 10 10 11 01 00 00", 2);
    Field8("03 10 10 12 01 00 00", 0xC1);
    Field8("03 10 10 13 01 00 00", 0xC2);
    ASSERT_EQ(Build(0x01, request), 7);
    EXPECT_EQ(request, (Bytes{0x01, 0x58, 0xAA, 0xBB, 0x02, 0xC1, 0xC2}));

    // Stay quiet names its transponder even when the mode says non-addressed.
    Mode(0x00);
    ASSERT_EQ(Build(0x02, request), 10);
    EXPECT_EQ(Bytes(request.begin() + 2, request.end()), kUid);

    // Lock blocks, addressed, extended block address: bank byte, 16-bit block, count.
    Mode(0x21);
    Field8("03 10 09 01 01 00 00", 0x83);  // bit 7: access data, not sent for lock
    ASSERT_GE(reader.SetUInt32("03 10 09 02 02 00 00", 0x0102), 0);
    Field8("03 10 09 04 01 00 00", 4);
    ASSERT_EQ(Build(0x22, request), 14);
    EXPECT_EQ(Bytes(request.begin() + 10, request.end()), (Bytes{0x83, 0x01, 0x02, 0x04}));

    Mode(0x01);
    Field8("03 10 09 06 01 00 00", 2);
    ASSERT_EQ(Build(0xA0, request), 11);
    EXPECT_EQ(request.back(), 2);
    Mode(0x00);
    ASSERT_EQ(Build(0xC0, request), 2);
    // A sub-command this reader class does not build: nothing, no error.
    EXPECT_EQ(Build(0x77, request), 0);
    EXPECT_EQ(reader.BuildIsoCmdRequest(0x01, nullptr, 10), ZVDM_ERR_NULL_POINTER);
}

TEST_F(IsoRequests, ReadBlocksOfAnEpcWithTidSendsTheTidPart) {
    // UHF items: EPC of 12 bytes (PC 0x30) followed by a TID of 8 or 12 bytes.
    Bytes uid20{0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xE2, 0x80, 1, 2, 3, 4, 5, 6};
    Bytes uid24 = uid20;
    uid24.insert(uid24.end(), {7, 8, 9, 10});
    auto record = [](const Bytes& snr) {
        // The length byte covers the two PC bytes as well as the serial number: 22 for uid20 and
        // 26 for uid24.
        Bytes r{0x84, 0x02, static_cast<uint8_t>(snr.size() + 2), 0x30, 0x00};
        r.insert(r.end(), snr.begin(), snr.end());
        return r;
    };
    Inventory({record(uid20), record(uid24)});
    Bytes request;
    struct Case {
        const Bytes& uid;
        Bytes expected;  // after sub-command and mode byte
    } cases[] = {
        {uid20, {8, 0xE2, 0x80, 1, 2, 3, 4, 5, 6, 0x05, 0x01}},
        {uid24, {12, 0xE2, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x05, 0x01}},
    };
    // 0x11 is addressed mode with bit 4, which puts a length byte before the UID. That length is
    // the TID's, 20 - 12 = 8 or 24 - 12 = 12, not the length of the whole UID.
    Mode(0x11);
    Field8("03 10 09 03 01 00 00", 5);
    Field8("03 10 09 04 01 00 00", 1);
    for (const Case& c : cases) {
        Uid(c.uid);
        // The UID length has to be set along with the UID, because the two cases differ in length.
        Field8("03 10 09 00 01 00 00", static_cast<uint8_t>(c.uid.size()));
        ASSERT_EQ(Build(0x23, request), static_cast<int>(2 + c.expected.size()));
        EXPECT_EQ(Bytes(request.begin() + 2, request.end()), c.expected);
    }
    // An EPC that covers the whole UID leaves no TID to address.
    Item(0).EpcPc[0] = 0x50;  // 20 bytes of EPC
    Uid(uid20);
    Field8("03 10 09 00 01 00 00", 20);
    EXPECT_EQ(Build(0x23, request), ZVDM_ERR_TID_MISSING);
    // A UID that is not in the table.
    Uid(kUid);
    Field8("03 10 09 00 01 00 00", 8);
    EXPECT_EQ(Build(0x23, request), ZVDM_ERR_NO_TABLE_DATA);
}

TEST_F(IsoRequests, WriteBlocksSendsTheItemsBlocksInWireOrder) {
    Inventory({Iso15693Record(1), Iso15693Record(2)});
    // Each block is stored last byte first, and the request reverses each block separately while
    // keeping the order of the blocks.
    const Bytes stored{0x04, 0x03, 0x02, 0x01, 0x14, 0x13, 0x12, 0x11};
    ASSERT_EQ(reader.SetTableBlockBytes(1, 2, FIELD_TX_DB, 3, stored.data(), 4), 0);
    ASSERT_EQ(reader.SetTableBlockBytes(1, 2, FIELD_TX_DB, 4, stored.data() + 4, 4), 0);
    Uid(kUid);
    Mode(0x01);
    Field8("03 10 09 03 01 00 00", 3);
    Field8("03 10 09 04 01 00 00", 2);
    Bytes request;
    // 2 + 8 UID bytes + block, count and size + 2 x 4 data bytes = 21. The test never sets the
    // size 4: it comes from the item and is written back to bank 10.
    ASSERT_EQ(Build(0x24, request), 21);
    EXPECT_EQ(Bytes(request.begin() + 10, request.end()),
              (Bytes{0x03, 0x02, 0x04, 0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(Bank10("03 10 09 05 01 00 00"), 4);
    // The caller's buffer bounds the request.
    EXPECT_EQ(Build(0x24, request, 16), ZVDM_ERR_SEND_BUFFER_FULL);
    // A block beyond the area.
    Field8("03 10 09 03 01 00 00", 255);
    Field8("03 10 09 04 01 00 00", 255);
    Mode(0x00);
    // The new table has room for far fewer blocks than 255 from block 255 on. The 4096-byte buffer
    // would hold 255 x 4 = 1020 data bytes, so the block range stops the request and not the
    // buffer.
    ASSERT_EQ(reader.AllocateTable(2, 1, 16, 4, 16, 4), 0);
    EXPECT_EQ(Build(0x24, request, 4096), ZVDM_ERR_ARRAY_BOUNDARY);
}

TEST_F(IsoRequests, SelectedModeAndTheSingleTransponderFallback) {
    Bytes request;
    Inventory({{0x04, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7}});
    Item(0).Afi = 0x42;
    Mode(0x02);
    ASSERT_EQ(Build(0x27, request), 3);  // the lone ISO 14443 item stands in
    EXPECT_EQ(request, (Bytes{0x27, 0x02, 0x42}));
    // This adds a second item. With two items and none selected, there is no single one left to
    // stand in.
    Inventory({{0x04, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 8}});
    Mode(0x02);
    EXPECT_EQ(Build(0x27, request), ZVDM_ERR_NO_TABLE_DATA);
    // 0x03 sets the addressed and the selected bit together, which the builder refuses.
    Mode(0x03);
    EXPECT_EQ(Build(0x29, request), ZVDM_ERR_UNKNOWN_ADDRESS_MODE);
    Mode(0x00);
    EXPECT_EQ(Build(0xA1, request), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_UNSUPPORTED);
}

TEST_F(IsoRequests, SelectOnADesktopReaderKeepsTheExtendedBitSet) {
    ASSERT_EQ(reader.ApplyReaderType(80), 0);
    ASSERT_TRUE(reader.IsDesktopReader());
    Uid(kUid);
    // The builder adds the extended bit, 0x01 + 0x20 = 0x21. It also writes the result back to
    // bank 10, so whatever reads the mode later sees the changed value.
    Mode(0x01);
    Bytes request;
    ASSERT_EQ(Build(0x25, request), 10);
    EXPECT_EQ(request[1], 0x21);
    EXPECT_EQ(Bank10("03 10 08 01 01 00 00"), 0x21);
}

// ---- answers -----------------------------------------------------------------------------------

TEST_F(IsoAnswers, InventoryAppendsAndLeavesNothingSelected) {
    Inventory({Iso15693Record(1)});
    // Set by hand so that the next inventory has a selection to clear.
    Item(0).IsSelected = true;
    Inventory({Iso15693Record(2), Iso15693Record(3)});
    EXPECT_EQ(reader.TableItemCount(2), 3);
    // This is the record count of the latest answer, while the table count of 3 covers both
    // inventories.
    EXPECT_EQ(Bank10("03 10 10 01 01 00 00"), 2);
    EXPECT_FALSE(Item(0).IsSelected);
    EXPECT_TRUE(Item(2).IsSnr);
    EXPECT_EQ(Item(2).Snr[7], 3);
    // The fifth record finds the table full.
    EXPECT_EQ(Parse(0x01, {2, 0x03, 0, 1, 2, 3, 4, 5, 6, 7, 4, 0x03, 0, 1, 2, 3, 4, 5, 6, 7, 5}),
              ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(reader.TableItemCount(2), 4);
}

TEST_F(IsoAnswers, InventoryCountsAndEmptyAnswers) {
    // An empty answer hands back the reader's status if it is not zero; with status 0 the missing
    // data is itself the error.
    EXPECT_EQ(Parse(0x01, {}, 0x84), 0x84);
    EXPECT_EQ(Parse(0x01, {}, 0x00), ZVDM_ERR_NO_PROTOCOL_DATA);
    // A record count beyond the records that came.
    EXPECT_EQ(Parse(0x01, {3, 0x03, 0, 1, 2, 3, 4, 5, 6, 7, 8}), ZVDM_ERR_NO_PROTOCOL_DATA);
    EXPECT_EQ(reader.TableItemCount(2), 1);
    EXPECT_EQ(Parse(0x77, {0}), ZVDM_ERR_UNSUPPORTED);
    // No table has been allocated for this reader, so the answer has nowhere to go.
    ZVDM_RLXReader empty;
    const uint8_t answer[] = {0};
    EXPECT_EQ(empty.ParseIsoCmdResponse(answer, 1, 0), ZVDM_ERR_TABLE_SIZE_ZERO);
    EXPECT_EQ(reader.ParseIsoCmdResponse(nullptr, 1, 0), ZVDM_ERR_NULL_POINTER);
}

TEST_F(IsoAnswers, ReadBlocksStoresStatusAndReversedData) {
    Inventory({Iso15693Record(1), Iso15693Record(2)});
    Uid(kUid);
    Mode(0x01);
    Field8("03 10 09 03 01 00 00", 6);
    // Two blocks of size 4, each led by its status byte. From block 6 the statuses go to indexes 6
    // and 7 and the data to 6 x 4 = 24 up to 31, with the bytes of each block reversed.
    ASSERT_EQ(Parse(0x23, {2, 4, 0x00, 1, 2, 3, 4, 0x01, 5, 6, 7, 8}), 0);
    EXPECT_EQ(Bank10("03 10 10 02 01 00 00"), 2);
    EXPECT_EQ(Bank10("03 10 10 03 01 00 00"), 4);
    EXPECT_TRUE(Item(1).IsDataRead);
    EXPECT_EQ(Item(1).SecurityStatus[7], 0x01);
    EXPECT_EQ(Bytes(Item(1).RxData.begin() + 24, Item(1).RxData.begin() + 32),
              (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));

    // More blocks announced than the answer carries, or blocks larger than the area holds.
    EXPECT_EQ(Parse(0x23, {3, 4, 0x00, 1, 2, 3, 4}), ZVDM_ERR_NO_PROTOCOL_DATA);
    Field8("03 10 09 03 01 00 00", 255);
    // The data is too short here as well, but the range error is the one reported.
    EXPECT_EQ(Parse(0x23, {1, 255, 0x00, 1}), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(Parse(0x23, {}), ZVDM_ERR_NO_PROTOCOL_DATA);
}

TEST_F(IsoAnswers, ReadBlocksForAnUnknownUidAppendsItUnlessTheTableIsFull) {
    Inventory({Iso15693Record(1)});
    Uid({0xE0, 0x16, 0, 0, 0, 0, 0, 9});
    Mode(0x01);
    ASSERT_EQ(Parse(0x23, {1, 4, 0, 1, 2, 3, 4}), 0);
    EXPECT_EQ(reader.TableItemCount(2), 2);
    EXPECT_EQ(Item(1).Snr[7], 9);
    // These two records bring the table to four items, its limit, so the next unknown UID cannot
    // be added and the count stays at 4.
    Inventory({Iso15693Record(2), Iso15693Record(3)});
    Mode(0x01);
    Uid({0xE0, 0x16, 0, 0, 0, 0, 0, 10});
    EXPECT_EQ(Parse(0x23, {1, 4, 0, 1, 2, 3, 4}), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(reader.TableItemCount(2), 4);
}

TEST_F(IsoAnswers, SystemInformationOfTwoAndThreeByteMemorySizes) {
    Inventory({Iso15693Record(1), Iso15693Record(2)});
    Uid(kUid);
    Mode(0x01);
    // The length of the answer tells the two layouts apart: one byte, the UID, the AFI 0x22, two
    // memory size bytes and the IC reference make 13.
    Bytes thirteen{0x11, 0xE0, 0x04, 0x01, 0, 0, 0, 0, 0x02, 0x22, 0x1B, 0x03, 0x01};
    ASSERT_EQ(Parse(0x2B, thirteen), 0);
    EXPECT_EQ(Item(1).MemSizeLen, 2);
    EXPECT_EQ(Item(1).IcRef, 0x01);
    // One more than the first memory size byte, 0x1B.
    EXPECT_EQ(Item(1).BlockSize, 0x1C);
    EXPECT_EQ(Item(1).Afi, 0x22);
    EXPECT_TRUE(Item(1).IsMemSize);
    Bytes fourteen = thirteen;
    // The third memory size byte goes in before the IC reference, which therefore stays last.
    fourteen.insert(fourteen.begin() + 12, 0x7F);
    ASSERT_EQ(Parse(0x2B, fourteen), 0);
    EXPECT_EQ(Item(1).MemSizeLen, 3);
    EXPECT_EQ(Bytes(Item(1).MemSize.begin(), Item(1).MemSize.end()), (Bytes{0x1B, 0x03, 0x7F}));
    EXPECT_EQ(Item(1).IcRef, 0x01);
    // A non-empty answer shorter than its layout.
    EXPECT_EQ(Parse(0x2B, {0x11, 0xE0}), ZVDM_ERR_NO_PROTOCOL_DATA);
    EXPECT_EQ(Parse(0x2B, {}, 0x84), 0x84);
}

TEST_F(IsoAnswers, SecurityStatusMustFitTheStatusList) {
    Inventory({Iso15693Record(1), Iso15693Record(2)});
    Mode(0x00);
    // Five statuses from 250 end at index 254. The sum of start and count must stay below 256, so
    // six are refused even though the answer is complete.
    Field8("03 10 09 03 01 00 00", 250);
    ASSERT_EQ(Parse(0x2C, {5, 1, 2, 3, 4, 5}), 0);
    EXPECT_EQ(Item(0).SecurityStatus[254], 5);
    EXPECT_EQ(Parse(0x2C, {6, 1, 2, 3, 4, 5, 6}), ZVDM_ERR_BUFFER_LENGTH);  // 250 + 6 == 256
    EXPECT_EQ(Parse(0x2C, {4, 1, 2}), ZVDM_ERR_NO_PROTOCOL_DATA);
    EXPECT_EQ(Parse(0x2C, {}, 0x84), 0x84);
}

TEST_F(IsoAnswers, SelectMarksOneItemAndStoresItsFormatData) {
    Inventory({Iso15693Record(1), Iso15693Record(2)});
    // Item(0) is marked first to show that a select clears the old selection before or while it
    // marks the new one.
    Item(0).IsSelected = true;
    Uid(kUid);
    Mode(0x21);
    // With the extended bit set, the answer starts with a format byte. Format 0x01 brings three
    // bytes, a length of 2 and two data bytes; the six bytes after the format are stored together.
    ASSERT_EQ(Parse(0x25, {0x01, 0xA, 0xB, 0xC, 2, 0x55, 0x66}), 0);
    EXPECT_EQ(Bank10("03 10 10 06 01 00 00"), 1);
    uint8_t data[6] = {};
    ASSERT_GE(reader.GetBytesAt(2048, data, 6, 10), 0);
    EXPECT_EQ(Bytes(data, data + 6), (Bytes{0xA, 0xB, 0xC, 2, 0x55, 0x66}));
    EXPECT_FALSE(Item(0).IsSelected);
    EXPECT_TRUE(Item(1).IsSelected);
    // The format says more data than came.
    EXPECT_EQ(Parse(0x25, {0x01, 0xA, 0xB, 0xC, 9, 0x55}), ZVDM_ERR_NO_PROTOCOL_DATA);
    // The same select is refused once the mode is no longer addressed.
    Mode(0x00);
    EXPECT_EQ(Parse(0x25, {0x01}), ZVDM_ERR_UNSUPPORTED);

    Mode(0x01);
    ASSERT_EQ(Parse(0x26, {}), 0);  // reset to ready deselects
    EXPECT_FALSE(Item(1).IsSelected);
}

TEST_F(IsoAnswers, ConfigurationBlockOfSubCommandA0) {
    Inventory({Iso15693Record(1)});
    Uid({0xE0, 0x16, 0, 0, 0, 0, 0, 9});
    Mode(0x01);
    // Block 3 is accepted and block 4 refused below. The unknown UID gets a new item, and the four
    // bytes are kept in received order, not reversed as in a block read.
    Field8("03 10 09 06 01 00 00", 3);
    ASSERT_EQ(Parse(0xA0, {1, 2, 3, 4}), 0);
    EXPECT_EQ(reader.TableItemCount(2), 2);
    EXPECT_EQ(Bytes(Item(1).RxA0Blocks[3].begin(), Item(1).RxA0Blocks[3].end()), (Bytes{1, 2, 3, 4}));
    Field8("03 10 09 06 01 00 00", 4);
    EXPECT_EQ(Parse(0xA0, {1, 2, 3, 4}), ZVDM_ERR_ARRAY_BOUNDARY);
    Field8("03 10 09 06 01 00 00", 0);
    // A configuration block needs four bytes.
    EXPECT_EQ(Parse(0xA0, {1, 2}), ZVDM_ERR_NO_PROTOCOL_DATA);
}

}  // namespace
