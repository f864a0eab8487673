// Host command 0xB3: EPC requests and answers.
#include <gtest/gtest.h>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;
using zvtest::Iso15693Record;

// Both directions take their parameters from bank 10: the mode byte, the sub-command for answers,
// and the block or word counts. A test must set these before it builds or parses, and they hold
// until they are overwritten.
class EpcCommands : public zvtest::IsoTableTest {
  protected:
    void EpcMode(uint8_t mode) { Field8("03 10 27 01 01 00 00", mode); }
    // The size is both the real length of the buffer and the limit given to the builder. After an
    // error the vector keeps its full size and its 0xEE fill.
    int BuildEpc(uint8_t sub, Bytes& request, int size = 256) {
        request.assign(static_cast<size_t>(size), 0xEE);
        const int n = reader.BuildEpcCmdRequest(sub, request.data(), size);
        if (n >= 0) request.resize(static_cast<size_t>(n));
        return n;
    }
    // The parser has no sub-command argument, so the sub-command must be in bank 10 before the
    // call. An empty vector may return a null data pointer; kNothing supplies a valid address with
    // length 0.
    int ParseEpc(uint8_t sub, const Bytes& answer) {
        Field8("03 10 27 00 01 00 00", sub);
        static const uint8_t kNothing = 0;
        return reader.ParseEpcCmdResponse(answer.empty() ? &kNothing : answer.data(),
                                          static_cast<int>(answer.size()), 0);
    }
};

TEST_F(EpcCommands, Requests) {
    Inventory({Iso15693Record(1)});
    Bytes request;
    EpcMode(0x02);
    EXPECT_EQ(BuildEpc(0x22, request), ZVDM_ERR_UNKNOWN_ADDRESS_MODE);
    EpcMode(0x00);
    EXPECT_EQ(BuildEpc(0x19, request), ZVDM_ERR_PARAMETER);
    Field8("03 10 28 06 01 00 00", 0x03);
    Field8("03 10 31 00 01 00 00", 5);
    // With selector 0x03 the length 5 goes out by itself and no data bytes follow it.
    ASSERT_EQ(BuildEpc(0x22, request), 4);
    EXPECT_EQ(request, (Bytes{0x22, 0x00, 0x03, 5}));
    Field8("03 10 28 06 01 00 00", 0x84);
    Field8("03 10 31 00 01 00 00", 40);  // more than its 31-byte field
    EXPECT_EQ(BuildEpc(0x22, request), ZVDM_ERR_ARRAY_BOUNDARY);

    // Write words: needs the extended address; at most four words.
    EXPECT_EQ(BuildEpc(0x25, request), ZVDM_ERR_PARAMETER);
    EpcMode(0x20);
    Field8("03 10 28 01 01 00 00", 0x01);
    Field8("03 10 28 09 01 00 00", 4);
    const Bytes words{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_GE(reader.SetBytes("03 10 28 10 08 00 00", words.data(), 8), 0);
    // Six leading bytes plus 4 words x 2 bytes make 14. Sub-command 0x26 sends the same six
    // without data.
    ASSERT_EQ(BuildEpc(0x25, request), 14);
    EXPECT_EQ(Bytes(request.begin() + 6, request.end()), words);
    ASSERT_EQ(BuildEpc(0x26, request), 6);
    // Five words would need ten bytes, but the field holds eight.
    Field8("03 10 28 09 01 00 00", 5);
    EXPECT_EQ(BuildEpc(0x25, request), ZVDM_ERR_BUFFER_LENGTH);

    // Block write of the first item.
    EpcMode(0x00);
    // The item holds the block last byte first, and the request turns it round: 04 03 02 01 goes
    // out as 01 02 03 04, behind block number 1, count 1 and size 4.
    const Bytes block{0x04, 0x03, 0x02, 0x01};
    ASSERT_EQ(reader.SetTableBlockBytes(0, 2, FIELD_TX_DB, 1, block.data(), 4), 0);
    Field8("03 10 28 03 01 00 00", 1);
    Field8("03 10 28 04 01 00 00", 1);
    ASSERT_EQ(BuildEpc(0x24, request), 9);
    EXPECT_EQ(request, (Bytes{0x24, 0x00, 1, 1, 4, 1, 2, 3, 4}));

    // The block write on its own, behind what a caller has written: each variant lays it out
    // the same way, and one that does not fit stops at the buffer.
    using Variant = int (ZVDM_RLXReader::*)(int, ZVDM_IsoTableItem&, uint8_t*, int);
    // The first argument is the offset at which to start writing, and the result is the offset
    // behind the last byte, not the number of bytes written: 2 + 7 = 9. The block number and count
    // set above are still in use.
    for (Variant variant :
         {&ZVDM_RLXReader::BuildEpcCmdRequestVariant2, &ZVDM_RLXReader::BuildEpcCmdRequestVariant3,
          &ZVDM_RLXReader::BuildEpcCmdRequestVariant4}) {
        Bytes buffer(16, 0xEE);
        ASSERT_EQ((reader.*variant)(2, Item(0), buffer.data(), 16), 9);
        EXPECT_EQ(Bytes(buffer.begin() + 2, buffer.begin() + 9), (Bytes{1, 1, 4, 1, 2, 3, 4}));
        EXPECT_EQ(buffer[9], 0xEE);
        // The block write ends at offset 9, so a limit of 8 is too small. The next call starts at
        // 17, already behind a 16-byte buffer, which shows that the start offset is checked as
        // well.
        EXPECT_EQ((reader.*variant)(2, Item(0), buffer.data(), 8), ZVDM_ERR_SEND_BUFFER_FULL);
        EXPECT_EQ((reader.*variant)(17, Item(0), buffer.data(), 16), ZVDM_ERR_SEND_BUFFER_FULL);
    }
}

TEST_F(EpcCommands, Answers) {
    Inventory({Iso15693Record(1)});
    EpcMode(0x00);
    // Two words mean that four answer bytes are needed; a single byte is refused below.
    Field8("03 10 28 09 01 00 00", 2);
    ASSERT_EQ(ParseEpc(0x26, {0xA, 0xB, 0xC, 0xD}), 0);
    uint8_t words[4] = {};
    ASSERT_GE(reader.GetBytes("03 10 28 18 04 00 00", words, 4), 0);
    EXPECT_EQ(Bytes(words, words + 4), (Bytes{0xA, 0xB, 0xC, 0xD}));
    EXPECT_EQ(ParseEpc(0x26, {0xA}), ZVDM_ERR_NO_PROTOCOL_DATA);

    // 0x31, data of bank 2 selector: answer bytes 1..n at byte 8 x w + 8 of the area.
    Field8("03 10 29 05 01 00 00", 1);
    Field8("03 10 29 07 01 00 00", 2);
    // With w = 3 the data starts at 8 x 3 + 8 = 32. The leading answer byte 4 is the count and is
    // also kept in bank 10.
    ASSERT_GE(reader.SetUInt32("03 10 29 08 02 00 00", 3), 0);
    ASSERT_EQ(ParseEpc(0x31, {4, 1, 2, 3, 4}), 0);
    EXPECT_EQ(Bytes(Item(0).RxData.begin() + 32, Item(0).RxData.begin() + 36), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Bank10("03 10 28 27 01 00 00"), 4);
    // Nine bytes are announced but only two follow.
    EXPECT_EQ(ParseEpc(0x31, {9, 1, 2}), ZVDM_ERR_NO_PROTOCOL_DATA);
    // The start becomes 8 x 1023 + 8 = 8192, and four bytes no longer fit there.
    ASSERT_GE(reader.SetUInt32("03 10 29 08 02 00 00", 1023), 0);
    EXPECT_EQ(ParseEpc(0x31, {4, 1, 2, 3, 4}), ZVDM_ERR_ARRAY_BOUNDARY);
    Field8("03 10 29 07 01 00 00", 3);
    EXPECT_EQ(ParseEpc(0x31, {4, 1, 2, 3, 4}), ZVDM_ERR_UNSUPPORTED);
    EpcMode(0x02);
    EXPECT_EQ(ParseEpc(0x31, {4, 1, 2, 3, 4}), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(ParseEpc(0x99, {}), ZVDM_ERR_UNSUPPORTED);
}

}  // namespace
