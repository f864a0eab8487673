// Host command 0xB4: UHF custom requests and answers of manufacturers 0x04 and 0x16.
#include <gtest/gtest.h>

#include "tests/transponder/iso_fixture.h"

namespace {

using zvtest::Bytes;

// The manufacturer byte decides what a sub-command means, so Uhf has to run before each group of
// requests or answers. No test here adds a table item, which is why an addressed request fails.
class UhfCommands : public zvtest::IsoTableTest {
  protected:
    void Uhf(uint8_t manufacturer, uint8_t mode) {
        Field8("03 10 37 01 01 00 00", manufacturer);
        Field8("03 10 37 02 01 00 00", mode);
    }
    int BuildUhf(uint8_t sub, Bytes& request) {
        request.assign(64, 0xEE);
        const int n = reader.BuildEpcUhfCmdRequest(sub, request.data(), 64);
        if (n >= 0) request.resize(static_cast<size_t>(n));
        return n;
    }
    // Here the sub-command is passed as an argument. kNothing gives an empty answer a valid
    // pointer.
    int ParseUhf(uint8_t sub, const Bytes& answer) {
        static const uint8_t kNothing = 0;
        return reader.ParseEpcUhfCmdResponse(sub, answer.empty() ? &kNothing : answer.data(),
                                             static_cast<int>(answer.size()));
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. If the read
    // fails, the caller compares against zeros.
    Bytes Bank10Bytes(const char* aid, int n) {
        Bytes out(static_cast<size_t>(n), 0);
        EXPECT_GE(reader.GetBytes(aid, out.data(), n), 0);
        return out;
    }
};

TEST_F(UhfCommands, Requests) {
    Bytes request;
    Uhf(0x16, 0x00);
    Field8("03 10 46 01 01 00 00", 3);
    const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_GE(reader.SetBytes("03 10 46 05 08 00 00", eight.data(), 8), 0);
    // Six leading bytes and the first three of the eight stored bytes make 9.
    ASSERT_EQ(BuildUhf(0x02, request), 9);
    EXPECT_EQ(Bytes(request.end() - 3, request.end()), (Bytes{1, 2, 3}));
    // A count of 0 stands for all eight bytes: 6 + 8 = 14. A count of 9 exceeds the field and is
    // refused.
    Field8("03 10 46 01 01 00 00", 0);
    EXPECT_EQ(BuildUhf(0x02, request), 14);
    Field8("03 10 46 01 01 00 00", 9);
    EXPECT_EQ(BuildUhf(0x02, request), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(BuildUhf(0x03, request), ZVDM_ERR_PARAMETER);
    // Sub-command 0x04 of manufacturer 0x04 never carries a UID.
    Uhf(0x04, 0x01);
    EXPECT_EQ(BuildUhf(0x04, request), 2);
    // Addressed requests need the transponder in the table.
    EXPECT_EQ(BuildUhf(0x05, request), ZVDM_ERR_NO_TABLE_DATA);
    Uhf(0x04, 0x20);
    Field8("03 10 37 04 01 00 00", 0x83);  // bank 3 with access data
    Field8("03 10 39 00 01 00 00", 2);
    // The bank byte goes out with bit 7 still set, and the stored 2 follows it.
    ASSERT_EQ(BuildUhf(0x06, request), 8);  // sub-command, mode, bank byte, 2 + 2 access bytes, value
    EXPECT_EQ(request[2], 0x83);
    EXPECT_EQ(request[3], 2);
    Uhf(0x05, 0x00);
    EXPECT_EQ(BuildUhf(0x00, request), ZVDM_ERR_UNSUPPORTED);
}

TEST_F(UhfCommands, Answers) {
    Uhf(0x16, 0x00);
    // The first answer byte decides how much is stored: 0xE2 keeps twelve bytes, 0xE3 only ten.
    Bytes e2(12, 0x22);
    e2[0] = 0xE2;
    ASSERT_EQ(ParseUhf(0x00, e2), 0);
    EXPECT_EQ(Bank10Bytes("03 10 40 19 12 00 00", 12), e2);
    Bytes e3(12, 0x33);
    e3[0] = 0xE3;
    ASSERT_EQ(ParseUhf(0x00, e3), 0);
    Bytes stored = e3;
    // The last two bytes read as zero, not as the 0x22 left by the answer before, so old contents
    // do not survive a shorter one.
    stored[10] = stored[11] = 0;
    EXPECT_EQ(Bank10Bytes("03 10 40 19 12 00 00", 12), stored);
    EXPECT_EQ(ParseUhf(0x00, Bytes(12, 0x30)), ZVDM_ERR_UNSUPPORTED);
    Bytes shortE2(8, 0);
    shortE2[0] = 0xE2;
    EXPECT_EQ(ParseUhf(0x00, shortE2), ZVDM_ERR_NO_PROTOCOL_DATA);  // 12 announced, 8 came

    // Five bytes are expected, so four are refused. An empty answer is accepted all the same, as
    // the last call of this group shows.
    Field8("03 10 46 02 01 00 00", 5);
    EXPECT_EQ(ParseUhf(0x02, {1, 2, 3, 4}), ZVDM_ERR_BUFFER_LENGTH);
    ASSERT_EQ(ParseUhf(0x02, {1, 2, 3, 4, 5}), 0);
    EXPECT_EQ(Bank10Bytes("03 10 40 12 07 00 00", 7), (Bytes{1, 2, 3, 4, 5, 0, 0}));
    EXPECT_EQ(ParseUhf(0x02, {}), 0);

    Uhf(0x04, 0x00);
    // Sub-command 0x06 needs two answer bytes.
    EXPECT_EQ(ParseUhf(0x06, {0xAB}), ZVDM_ERR_NO_PROTOCOL_DATA);
    ASSERT_EQ(ParseUhf(0x06, {0xAB, 0xCD}), 0);
    EXPECT_EQ(Bank10Bytes("03 10 40 02 02 00 00", 2), (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(ParseUhf(0x09, {}), ZVDM_ERR_UNSUPPORTED);
}

}  // namespace
