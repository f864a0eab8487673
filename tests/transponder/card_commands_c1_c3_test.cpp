// Host commands 0xC1, 0xC2 and 0xC3: DESFire and MIFARE Plus requests and answers.
#include <gtest/gtest.h>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;
using zvtest::Iso15693Record;

// Parameters are written by access id, then a builder is run or an answer is parsed, and the
// result is read from the request bytes, the table item or bank 10. Values stay set between the
// steps of a test, so later expectations depend on earlier writes.
class CardCommands : public zvtest::IsoTableTest {
  protected:
    // Fills TxData so that each byte holds the low byte of its 16-byte block number, which lets a
    // single byte prove the start offset. An ASSERT that fails in here ends only this helper, not
    // the calling test.
    void SelectFirst() {
        Inventory({Iso15693Record(1)});
        ASSERT_EQ(reader.SetTableBool(0, 2, FIELD_IS_SELECTED, true), 0);
        for (size_t i = 0; i < Item(0).TxData.size(); ++i) Item(0).TxData[i] = static_cast<uint8_t>(i / 16);
    }
    void Number(const char* aid, uint32_t v) { ASSERT_GE(reader.SetUInt32(aid, v), 0) << aid; }
    template <typename Build>
    int Run(Build build, Bytes& request) {
        // The 0xEE fill marks bytes no builder wrote. On success the vector is cut to the returned
        // length, so comparing whole vectors also checks the length; on an error code it keeps all
        // 9000 bytes.
        request.assign(9000, 0xEE);
        const int n = build(request.data(), 9000);
        if (n >= 0) request.resize(static_cast<size_t>(n));
        return n;
    }
};

TEST_F(CardCommands, DesfireRequests) {
    SelectFirst();
    Field8("03 10 41 06 01 00 00", 0xA1);
    Field8("03 10 41 07 01 00 00", 0xA2);
    Field8("03 10 41 08 01 00 00", 0xA3);
    Number("03 10 41 09 03 00 00", 258);
    Number("03 10 41 12 03 00 00", 16);
    Bytes request;
    auto c1 = [&](uint8_t sub) {
        return Run([&](uint8_t* b, int n) { return reader.BuildDesfireCmdRequest(sub, b, n); }, request);
    };
    // Three single bytes, then two three-byte numbers, low byte first: 258 is 0x0102 and goes out
    // as 02 01 00, 16 as 10 00 00.
    ASSERT_EQ(c1(0xBD), 9);
    EXPECT_EQ(request, (Bytes{0xA1, 0xA2, 0xA3, 0x02, 0x01, 0x00, 0x10, 0x00, 0x00}));
    // 8000 + 192 = 8192 is the last end accepted; one byte more, 193, is refused below.
    Number("03 10 41 09 03 00 00", 8000);
    Number("03 10 41 12 03 00 00", 192);
    ASSERT_EQ(c1(0x3D), 9 + 192);
    // 8000 / 16 = 500, whose low byte is 0xF4, so the data starts at TxData[8000].
    EXPECT_EQ(request[9], static_cast<uint8_t>(8000 / 16));
    Number("03 10 41 12 03 00 00", 193);
    EXPECT_EQ(c1(0x3D), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(c1(0x40), 0);  // sent with an empty request
    Field8("03 10 42 05 01 00 00", 25);
    EXPECT_EQ(c1(0xC4), ZVDM_ERR_ARRAY_BOUNDARY);
    // 24 is the largest count accepted, since 25 was refused just above.
    Field8("03 10 42 05 01 00 00", 24);
    EXPECT_EQ(c1(0xC4), 52);

    // 0xC3: the prefix with mode bit 0, its own first lead byte, its own 0xC4 and 0xFA.
    Field8("03 10 75 02 01 00 00", 0xC5);
    Field8("03 10 75 03 01 00 00", 0xC6);
    Field8("03 10 76 02 01 00 00", 0xB1);
    auto c3 = [&](uint8_t sub, uint8_t mode) {
        return Run([&](uint8_t* b, int n) { return reader.BuildDesfireCmdC3Request(sub, mode, b, n); },
                   request);
    };
    ASSERT_EQ(c3(0x45, 0x01), 2);
    EXPECT_EQ(request, (Bytes{0xC5, 0xC6}));
    // Only the first lead byte differs from 0xC1: 0xB1 replaces 0xA1, while 0xA2 and 0xA3 still
    // come from the fields set for 0xC1.
    ASSERT_EQ(c3(0x6C, 0x01), 5);
    EXPECT_EQ(request, (Bytes{0xC5, 0xC6, 0xB1, 0xA2, 0xA3}));
    EXPECT_EQ(c3(0xC4, 0x00), 51);
    Field8("03 10 75 08 01 00 00", 17);
    EXPECT_EQ(c3(0xFA, 0x01), ZVDM_ERR_PARAMETER);
    Field8("03 10 75 08 01 00 00", 3);
    EXPECT_EQ(c3(0xFA, 0x01), 2 + 6 + 3);
    // With mode bit 0 clear, the stored 3 no longer adds anything and the request is two bytes
    // long.
    EXPECT_EQ(c3(0xFA, 0x00), 2);
    Field8("03 10 76 24 01 00 00", 3);
    EXPECT_EQ(c3(0x5C, 0x00), ZVDM_ERR_PARAMETER);
    // Nothing selected: 0xC3 stops for every sub-command.
    Item(0).IsSelected = false;
    EXPECT_EQ(c3(0x45, 0x01), ZVDM_ERR_NO_TABLE_DATA);
}

TEST_F(CardCommands, MifarePlusRequests) {
    SelectFirst();
    // 0x0105 is block 261, sent low byte first as 05 01. Its data starts at 261 x 16 = 4176, where
    // TxData holds 261 % 256 = 5.
    Number("03 10 45 12 02 00 00", 0x0105);
    Field8("03 10 45 14 01 00 00", 1);
    Bytes request;
    auto c2 = [&](uint8_t sub) {
        return Run([&](uint8_t* b, int n) { return reader.BuildMifarePlusCmdRequest(sub, b, n); }, request);
    };
    // Two address bytes, the count and one 16-byte block make 19. 0xA8 leaves the count out and
    // gives 18.
    ASSERT_EQ(c2(0xA0), 19);
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 4), (Bytes{0x05, 0x01, 0x01, 5}));
    ASSERT_EQ(c2(0xA8), 18);
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 3), (Bytes{0x05, 0x01, 261 % 256}));
    // Blocks 511 and 512 would end at 513 x 16 = 8208, past the 8192 bytes of the area.
    Number("03 10 45 12 02 00 00", 511);
    Field8("03 10 45 14 01 00 00", 2);
    EXPECT_EQ(c2(0xA8), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(c2(0x40), ZVDM_ERR_UNSUPPORTED);
    Field8("03 10 45 05 01 00 00", 7);
    EXPECT_EQ(c2(0x70), ZVDM_ERR_PARAMETER);
}

TEST_F(CardCommands, Answers) {
    SelectFirst();
    // Block 4 with two blocks means 32 answer bytes stored from 4 x 16 = 64. An answer of 20 bytes
    // is therefore too short.
    Number("03 10 45 12 02 00 00", 4);
    Field8("03 10 45 14 01 00 00", 2);
    Bytes answer(32);
    for (size_t i = 0; i < 32; ++i) answer[i] = static_cast<uint8_t>(0x80 + i);
    ASSERT_EQ(reader.ParseMifarePlusCmdResponse(0x30, answer.data(), 32), 0);
    EXPECT_EQ(Item(0).BlockSize, 16);
    EXPECT_TRUE(Item(0).IsDataRead);
    EXPECT_EQ(Bytes(Item(0).RxData.begin() + 64, Item(0).RxData.begin() + 96), answer);
    EXPECT_EQ(reader.ParseMifarePlusCmdResponse(0x30, answer.data(), 20), ZVDM_ERR_NO_PROTOCOL_DATA);
    EXPECT_EQ(reader.ParseMifarePlusCmdResponse(0x40, answer.data(), 1), ZVDM_ERR_UNSUPPORTED);

    ASSERT_EQ(reader.ParseDesfireCmdResponse(0x6C, answer.data(), 4), 0);
    // The four bytes 80 81 82 83 are read low byte first.
    EXPECT_EQ(Item(0).Value32, 0x83828180u);
    Number("03 10 41 18 03 00 00", 4);
    Number("03 10 41 21 03 00 00", 8);
    ASSERT_EQ(reader.ParseDesfireCmdResponse(0xBB, answer.data(), 32), 0);
    // The answer is also far shorter than 3000 bytes, yet the range error is the one reported.
    Number("03 10 41 21 03 00 00", 3000);
    EXPECT_EQ(reader.ParseDesfireCmdResponse(0xBB, answer.data(), 32), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(reader.ParseDesfireCmdResponse(0x40, answer.data(), 1), ZVDM_ERR_UNSUPPORTED);

    // The answer is kept in the order received, and its length goes into a separate two-byte
    // field, so a reader of the data knows how much of it is valid.
    ASSERT_EQ(reader.ParseDesfireCmdC3Response(0x45, answer.data(), 3), 0);
    uint8_t copy[3] = {};
    ASSERT_GE(reader.GetBytesAt(4130, copy, 3, 10), 0);
    EXPECT_EQ(Bytes(copy, copy + 3), (Bytes{0x80, 0x81, 0x82}));
    uint32_t length = 0;
    ASSERT_GE(reader.GetUInt32("03 10 129 00 02 00 00", &length), 0);
    EXPECT_EQ(length, 3u);
    Bytes big(2015, 0);
    EXPECT_EQ(reader.ParseDesfireCmdC3Response(0x45, big.data(), 2015), ZVDM_ERR_ARRAY_BOUNDARY);
}

}  // namespace
