// Host commands of the reader object against the simulated reader over TCP: what is sent,
// in which frame, and what the answers leave in bank 10, the CFG banks and the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "library/base/errors.h"
#include "platform/os/time.h"
#include "platform/zvtcp.h"
#include "sim_fixture.h"
#include "simulator/reader_profile.h"

using zv::sim::FaultKind;
using zv::sim::FaultRule;
using zv::sim::FrameKind;
using zvtest::ReaderOfType;

namespace {

// One transponder in the ISO table, selected (as a select answer leaves it).
void SelectOneTransponder(ZVDM_RLXReader& reader) {
    // A failed ASSERT returns from this helper alone and not from the test that called it, so such
    // a test runs on with a half-built table and reports follow-up failures as well.
    ASSERT_EQ(reader.AllocateTable(2, 1), 0);
    ASSERT_GE(reader.SetUInt8("03 10 08 00 01 00 00", 0x01), 0);
    ASSERT_GE(reader.SetUInt8("03 10 08 01 01 00 00", 0x00), 0);
    // Eleven bytes: three leading ones, then the eight-byte UID E0 01 02 03 04 05 06 07. E0 is the
    // byte with which ISO 15693 UIDs begin.
    const uint8_t inventory[] = {1, 0x03, 0x00, 0xE0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(reader.ParseIsoCmdResponse(inventory, sizeof inventory, 0), 0);
    // No select command is sent here, so the flag is set by hand. The tests for the reader reset
    // and for RF off rely on it being true beforehand and then check that the command cleared it.
    ASSERT_EQ(reader.SetTableBool(0, 2, FIELD_IS_SELECTED, true), 0);
}

// Each test writes request fields into bank 10 by access string, sends a command byte, and then
// compares three things: the return code, the module's own state, and the simulator's log of what
// arrived.
class ReaderCommands : public zvtest::SimReaderTest {
  protected:
    // The reader's type as the program learns it (mode 0x00).
    void LearnType() {
        // Learning the type costs a 0x66 request. Clearing the log afterwards lets a test compare
        // Sent() with its own commands alone, for instance expect it to be empty after a refused
        // write.
        ASSERT_EQ(AskMode(0x00), 0);
        Sim().ClearCommandLog();
    }
    // The log order is kept, so an expected list of frames also fixes the order in which they were
    // tried.
    std::vector<FrameKind> SentFrames() {
        std::vector<FrameKind> frames;
        for (const auto& entry : Sim().CommandLog()) frames.push_back(entry.frame);
        return frames;
    }
    // The expected bytes come from the profile the simulator itself answers from, so the tests
    // hold no second copy of them. EXPECT is used because ASSERT needs a function that returns
    // void.
    std::array<uint8_t, 30> Block(uint8_t mode) {
        std::array<uint8_t, 30> block{};
        EXPECT_TRUE(zv::sim::BuildReaderInfoBlock(Sim().Profile(), mode, block));
        return block;
    }
};

}  // namespace

TEST_F(ReaderCommands, UnknownCommandBytesAreRefusedWithoutSending) {
    StartTcp(ReaderOfType(84));
    for (uint8_t command : {0x00, 0x99, 0x0F}) {
        // The cast to int makes a failure message show a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(module.SendCommand(command), ZVDM_ERR_UNKNOWN_CONTROL_BYTE) << int(command);
        EXPECT_EQ(module.GetLastError(), ZVDM_ERR_UNKNOWN_CONTROL_BYTE);
    }
    // An empty log shows that the byte is checked before anything goes out, and not turned down by
    // the reader.
    EXPECT_TRUE(Sent().empty());
}

// The type is learned here from the 0x65 answer alone: the log must hold no 0x66 request, yet
// number and name are both set. Type 31 stays in the standard frame throughout.
TEST_F(ReaderCommands, VersionQueryAppliesTheTypeOfItsLowByte) {
    StartTcp(ReaderOfType(31));
    ASSERT_EQ(module.SetProtocolFrame(ZVDM_FRAME_STANDARD), 0);
    EXPECT_EQ(module.SendCommand(0x65), 0);
    EXPECT_EQ(module.GetLastStatus(), 0);
    EXPECT_EQ(module.GetReaderType(), 31u);
    EXPECT_STREQ(module.GetReaderName(), "RM-31");
    uint8_t mirror[16] = {};
    // The fifth pair of an access string is the byte count in decimal, here 16, and it matches the
    // length argument. The same holds for the reads and writes of 31 and 32 bytes further down.
    ASSERT_EQ(module.GetBytes("03 10 05 00 16 00 00", mirror, 16), 0);
    const auto expected = zv::sim::BuildSoftVersionAnswer(Sim().Profile());
    EXPECT_EQ(std::memcmp(mirror, expected.data(), 16), 0);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x65}));
}

TEST_F(ReaderCommands, AdvancedOnlyReaderMovesTheLibraryToTheAdvancedFrame) {
    // 0x65 and 0x66 in modes 0x00 and 0xFF retry once in the advanced frame after 0x80.
    for (uint8_t command : {0x65, 0x00, 0xFF}) {
        // The loop value has two meanings: 0x65 is sent as a command byte, while 0x00 and 0xFF are
        // modes for a 0x66 request.
        SCOPED_TRACE(int(command));
        StartTcp(ReaderOfType(44));
        // The pass before has left the module in the advanced frame. Without going back to
        // standard, the request would succeed at once and no retry would be seen.
        ASSERT_EQ(module.SetProtocolFrame(ZVDM_FRAME_STANDARD), 0);
        const int result = command == 0x65 ? module.SendCommand(0x65) : AskMode(command);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(module.GetProtocolFrame(), ZVDM_FRAME_ADVANCED);
        // Exactly two entries are expected: the request refused in the standard frame and its
        // repetition in the advanced one. A further retry would add a third.
        EXPECT_EQ(SentFrames(), (std::vector<FrameKind>{FrameKind::Standard, FrameKind::Advanced}));
        EXPECT_EQ(module.GetReaderType(), 44u);
        // A module with an open port refuses another connection, so the port is closed before the
        // next pass starts a new reader.
        module.ClosePort();
    }
}

TEST_F(ReaderCommands, StatusWantsAdvancedOfOtherModesIsNotRetried) {
    StartTcp(ReaderOfType(44));
    ASSERT_EQ(module.SetProtocolFrame(ZVDM_FRAME_STANDARD), 0);
    // A reader status comes back as the positive result of the call, unlike library errors such as
    // the one below -4000 in the last test. Here 0x80 goes through to the caller, the frame stays
    // as it was, and the mode is not marked valid.
    EXPECT_EQ(AskMode(0x10), 0x80);
    EXPECT_EQ(module.GetLastStatus(), 0x80);
    EXPECT_EQ(module.GetProtocolFrame(), ZVDM_FRAME_STANDARD);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x66}));
    EXPECT_FALSE(module.GetReaderInfo().IsModeValid(0x10));
}

TEST_F(ReaderCommands, ReaderInfoModeByModeFillsTheRecord) {
    StartTcp(ReaderOfType(84));
    LearnType();
    EXPECT_EQ(module.GetReaderType(), 84u);
    EXPECT_STREQ(module.GetReaderName(), "RM-84");
    // The modes are taken from the simulator's profile, so a change to the profile of type 84
    // changes what this loop covers without an edit here.
    const std::vector<uint8_t> modes = Sim().Profile().infoModes;
    for (uint8_t mode : modes) {
        SCOPED_TRACE(int(mode));
        EXPECT_EQ(AskMode(mode), 0);
        EXPECT_TRUE(module.GetReaderInfo().IsModeValid(mode));
        // The answer area of bank 10 holds the 30 data bytes.
        uint8_t area[31] = {};
        // The area is 31 bytes long but a block has 30, so the comparison below leaves the last
        // byte out.
        ASSERT_EQ(module.GetBytes("03 10 20 01 31 00 00", area, 31), 0);
        const auto block = Block(mode);
        EXPECT_EQ(std::memcmp(area, block.data(), 30), 0);
    }
    const ReaderInfo& info = module.GetReaderInfo();
    // The record fields are shorter than the block they come from: 20 bytes of mode 0x00, 11 of
    // mode 0x04 and 8 of mode 0x06 are compared, and the rest of each 30-byte block is not looked
    // at.
    EXPECT_EQ(std::memcmp(info.RfcInfo.data(), Block(0x00).data(), 20), 0);
    EXPECT_EQ(std::memcmp(info.FirmwareFunctions.data(), Block(0x04).data(), 11), 0);
    EXPECT_EQ(std::memcmp(info.KeyboardInfo.data(), Block(0x06).data(), 8), 0);
    EXPECT_EQ(info.GetDeviceId(), Sim().Profile().deviceId);
    EXPECT_EQ(info.GetUserIdentifier(), Sim().Profile().userIdentifier);

    // A mode the reader does not know: its status, nothing stored.
    EXPECT_EQ(AskMode(0x09), 0x11);
    EXPECT_FALSE(info.IsModeValid(0x09));
}

TEST_F(ReaderCommands, AllModesAnswerDecodesEveryBlockTheReaderHas) {
    StartTcp(ReaderOfType(303));
    // Starting in the advanced frame leaves no occasion for the retry after 0x80, so the log is
    // expected to hold a single 0x66 at the end.
    ASSERT_EQ(module.SetProtocolFrame(ZVDM_FRAME_ADVANCED), 0);
    EXPECT_EQ(AskMode(0xFF), 0);
    const ReaderInfo& info = module.GetReaderInfo();
    // 303 is 0x12F and does not fit in one byte; a decoder that kept only the low byte would
    // report 47. The type is therefore checked in the record and in the module.
    EXPECT_EQ(info.GetReaderType(), 303);
    EXPECT_EQ(module.GetReaderType(), 303u);
    // The block size follows from the type: 64 bytes for type 303, against 16 for type 84 in the
    // configuration tests.
    EXPECT_EQ(module.GetCfgBlockSize(), 64);
    for (uint8_t mode : Sim().Profile().infoModes) EXPECT_TRUE(info.IsModeValid(mode)) << int(mode);
    EXPECT_FALSE(info.IsModeValid(0x01));
    // The gate reader lists its accessories; the device map follows the list.
    EXPECT_EQ(info.GetPeripheralDeviceCount(), 2);
    EXPECT_EQ(module.PeripheralDevices().size(), 2u);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x66}));
}

TEST_F(ReaderCommands, DiagnosticAnswersFillTheDiagnosticRecord) {
    StartTcp(ReaderOfType(84));
    ASSERT_EQ(module.SetProtocolFrame(ZVDM_FRAME_ADVANCED), 0);
    // This field holds the diagnostic mode that 0x6E sends. It is written again below, so the
    // second request asks for 0x21 instead of 0xFF.
    ASSERT_GE(module.SetUInt8("03 10 07 00 01 00 00", 0xFF), 0);
    EXPECT_EQ(module.SendCommand(0x6E), 0);
    const DiagnosticInfo& diag = module.GetDiagnosticInfo();
    EXPECT_EQ(diag.AnyModeValid, 1);
    for (uint8_t mode : Sim().Profile().diagModes) EXPECT_TRUE(diag.IsModeValid(mode)) << int(mode);

    // Mode 0x21 sends its parameter byte along.
    ASSERT_GE(module.SetUInt8("03 10 07 00 01 00 00", 0x21), 0);
    ASSERT_GE(module.SetUInt8("03 10 23 00 01 00 00", 0x05), 0);
    EXPECT_EQ(module.SendCommand(0x6E), 0);
    const auto log = Sim().CommandLog();
    // ASSERT stops the test here when the second request is absent, because the next line indexes
    // log[1].
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].data, (std::vector<uint8_t>{0x21, 0x05}));
}

TEST_F(ReaderCommands, ConfigurationBlockIsReadThenWrittenBack) {
    StartTcp(ReaderOfType(84));
    LearnType();
    const int B = module.GetCfgBlockSize();
    // The offsets and the expected request length below are worked out from a block size of 16.
    ASSERT_EQ(B, 16);
    std::vector<uint8_t>& eeprom = *module.Bank(3);
    // Block 5 starts at byte 5 * 16 = 80 and its flag byte is the last one, at 95. That byte says
    // whether the block has been read and whether the host has changed it since.
    const size_t block5 = 5 * B;

    // Never read: the write is refused and nothing is sent.
    ASSERT_GE(module.SetUInt8("03 10 01 03 01 00 00", 0x85), 0);
    EXPECT_EQ(module.SendCommand(0x81), ZVDM_ERR_CFG_BLOCK_NOT_READ);
    EXPECT_TRUE(Sent().empty());

    // Reading and writing take their block from different fields, so the 0x85 set above for 0x81
    // stays in place for the later write. In 0x85 the top bit stands for bank 3 and the rest is
    // block 5; a plain 0x05 names the same block in bank 4.
    ASSERT_GE(module.SetUInt8("03 10 01 02 01 00 00", 0x85), 0);
    EXPECT_EQ(module.SendCommand(0x80), 0);
    EXPECT_EQ(eeprom[block5 + B - 1], ZVDM_DataBase::BlockReadFlag);
    // The simulator fills byte i of a block with block * 7 + i, so block 5 runs from 35 to 48.
    // Only 14 of its 16 bytes are data, which is why the loop ends at B - 2.
    for (int i = 0; i < B - 2; ++i) EXPECT_EQ(eeprom[block5 + i], uint8_t(5 * 7 + i)) << i;

    // A host change marks the block modified; the write clears it in both banks.
    ASSERT_EQ(module.SetBytesAt(static_cast<int>(block5 + 2), std::array<uint8_t, 1>{0xEE}.data(), 1, 3), 1);
    // The modified flag is added to the read flag and does not replace it.
    EXPECT_EQ(eeprom[block5 + B - 1], ZVDM_DataBase::BlockReadFlag | ZVDM_DataBase::BlockModifiedFlag);
    (*module.Bank(4))[block5 + B - 1] = ZVDM_DataBase::BlockReadFlag | ZVDM_DataBase::BlockModifiedFlag;
    EXPECT_EQ(module.SendCommand(0x81), 0);
    EXPECT_EQ(eeprom[block5 + B - 1], ZVDM_DataBase::BlockReadFlag);
    EXPECT_EQ((*module.Bank(4))[block5 + B - 1], ZVDM_DataBase::BlockReadFlag);

    // The reader holds the new byte: read it back into the RAM bank.
    ASSERT_GE(module.SetUInt8("03 10 01 02 01 00 00", 0x05), 0);
    EXPECT_EQ(module.SendCommand(0x80), 0);
    // The test changed this byte in bank 3 only. Finding 0xEE at byte 82 of bank 4 shows the value
    // that was written out and then read again.
    EXPECT_EQ((*module.Bank(4))[block5 + 2], 0xEE);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x80, 0x81, 0x80}));
    const auto log = Sim().CommandLog();
    // One byte for the block address and 14 data bytes make 15; the last two bytes of the block do
    // not travel.
    EXPECT_EQ(log[1].data.size(), 1u + B - 2);
    EXPECT_EQ(log[1].data[0], 0x85);
}

TEST_F(ReaderCommands, ConfigurationBlockWithAWarningStatusWithoutDataStaysUnread) {
    // The third and fourth values of a rule say at which matching request it starts and for how
    // many it holds. Here the first 0x80 gets status 0x17 and the second is answered normally; the
    // 0x66 from LearnType() does not count.
    StartTcp(ReaderOfType(84), {FaultRule{0x80, FaultKind::Status, 1, 1, 0x17}});
    LearnType();
    ASSERT_GE(module.SetUInt8("03 10 01 02 01 00 00", 0x83), 0);
    EXPECT_EQ(module.SendCommand(0x80), 0x17);
    EXPECT_EQ(module.GetLastStatus(), 0x17);
    // The flag byte of block 3 lies at 3 * 16 + 15 = 63. Zero means never read, the state in which
    // a write with 0x81 is refused, so a status without data must not set it.
    EXPECT_EQ((*module.Bank(3))[3 * 16 + 15], 0);
    EXPECT_EQ(module.SendCommand(0x80), 0);
    EXPECT_EQ((*module.Bank(3))[3 * 16 + 15], ZVDM_DataBase::BlockReadFlag);
}

TEST_F(ReaderCommands, SeveralConfigurationBlocksLandInTheirBanks) {
    StartTcp(ReaderOfType(84));
    LearnType();
    struct Field {
        const char* aid;
        uint32_t value;
    };
    // These five fields become the six request bytes 2, 0, 1, 0, 10, 4 checked below. The first
    // block number is two bytes wide and goes out high byte first, so 10 is sent as 0, 10.
    const Field request[] = {{"03 10 01 08 01 00 00", 2},
                             {"03 10 01 09 01 00 00", 0},
                             {"03 10 01 10 01 00 00", 1},
                             {"03 10 01 11 02 00 00", 10},
                             {"03 10 01 13 01 00 00", 4}};
    for (const Field& f : request) ASSERT_GE(module.SetUInt32(f.aid, f.value), 0) << f.aid;
    EXPECT_EQ(module.SendCommand(0x8A), 0);
    uint8_t count = 0, size = 0;
    module.GetUInt8("03 10 01 14 01 00 00", &count);
    module.GetUInt8("03 10 01 15 01 00 00", &size);
    EXPECT_EQ(count, 4);
    // The answer gives 14 bytes per block, the 16 of the host's block less the two that are not
    // data.
    EXPECT_EQ(size, 14);
    const std::vector<uint8_t>& eeprom = *module.Bank(3);
    // For block 10 the flag is at byte 175 and the first data byte is 70; for block 13 they are at
    // 223 and 91.
    for (int block = 10; block < 14; ++block) {
        EXPECT_EQ(eeprom[block * 16 + 15], ZVDM_DataBase::BlockReadFlag) << block;
        EXPECT_EQ(eeprom[block * 16], uint8_t(block * 7)) << block;
    }
    // Blocks 9 and 14 border the range that was asked for. Their untouched flags show that neither
    // the start nor the count is off by one.
    EXPECT_EQ(eeprom[9 * 16 + 15], 0);
    EXPECT_EQ(eeprom[14 * 16 + 15], 0);
    const auto log = Sim().CommandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].data, (std::vector<uint8_t>{2, 0, 1, 0, 10, 4}));

    // The blocks can be written back together.
    ASSERT_GE(module.SetUInt32("03 10 01 16 01 00 00", 2), 0);
    ASSERT_GE(module.SetUInt32("03 10 01 18 01 00 00", 1), 0);
    ASSERT_GE(module.SetUInt32("03 10 01 19 01 00 00", 2), 0);
    ASSERT_GE(module.SetUInt32("03 10 01 20 01 00 00", 14), 0);
    // Two bytes for each block number, high byte first: blocks 11 and 12, both read above.
    const uint8_t addresses[4] = {0, 11, 0, 12};
    ASSERT_EQ(module.SetBytesAt(64 * 32, addresses, 4, 10), 1);
    EXPECT_EQ(module.SendCommand(0x8B), 0);
    // 5 + 2 * 16 = 37 bytes: after five leading bytes, each block takes 16, which matches its two
    // address bytes and 14 data bytes.
    EXPECT_EQ(Sim().CommandLog().back().data.size(), 5u + 2 * 16);
    // A block that was never read is refused.
    const uint8_t unread[2] = {0, 20};
    // Only the first address is overwritten, so the request now names blocks 20 and 12. One unread
    // block is enough to refuse the whole write.
    module.SetBytesAt(64 * 32, unread, 2, 10);
    EXPECT_EQ(module.SendCommand(0x8B), ZVDM_ERR_CFG_BLOCK_NOT_READ);
}

TEST_F(ReaderCommands, BlocksThatDoNotFitTheHostsGeometryAreNotStored) {
    // The host believes in 64-byte blocks, the reader has 16-byte ones.
    StartTcp(ReaderOfType(84));
    // The type is forced by hand after connecting, so the host's 64-byte geometry no longer
    // matches the connected reader of type 84.
    ASSERT_EQ(module.ApplyReaderType(303), 0);
    ASSERT_GE(module.SetUInt8("03 10 01 02 01 00 00", 0x82), 0);
    EXPECT_EQ(module.SendCommand(0x80), ZVDM_ERR_RESPONSE_LENGTH);
    // In the host's geometry block 2 covers bytes 128 to 191. Checking its first byte and its flag
    // shows that neither data nor a read mark was left behind.
    EXPECT_EQ((*module.Bank(3))[2 * 64 + 63], 0);
    EXPECT_EQ((*module.Bank(3))[2 * 64], 0);
}

TEST_F(ReaderCommands, SeveralBlocksBeyondTheirBankStoreNothing) {
    // Blocks 100..139 of 64 bytes in the ACC bank would end past its 8192 bytes.
    StartTcp(ReaderOfType(303));
    LearnType();
    ASSERT_EQ(module.GetCfgBlockSize(), 64);
    ASSERT_EQ(module.SetProtocolFrame(ZVDM_FRAME_ADVANCED), 0);  // answers of kilobytes
    ASSERT_GE(module.SetUInt32("03 10 01 08 01 00 00", 3), 0);
    ASSERT_GE(module.SetUInt32("03 10 01 10 01 00 00", 1), 0);
    ASSERT_GE(module.SetUInt32("03 10 01 11 02 00 00", 100), 0);
    ASSERT_GE(module.SetUInt32("03 10 01 13 01 00 00", 40), 0);
    // The bank holds 8192 / 64 = 128 blocks, so 100 to 127 would still have fitted. The answer is
    // refused as a whole and not stored up to the end of the bank.
    EXPECT_EQ(module.SendCommand(0x8A), ZVDM_ERR_ARRAY_BOUNDARY);
    // A reference to the live bank, so the checks after the second request see what that request
    // stored.
    const std::vector<uint8_t>& acc = *module.Bank(5);
    EXPECT_TRUE(std::all_of(acc.begin(), acc.end(), [](uint8_t b) { return b == 0; }));

    // Inside the bank the same request stores its blocks.
    ASSERT_GE(module.SetUInt32("03 10 01 13 01 00 00", 20), 0);
    EXPECT_EQ(module.SendCommand(0x8A), 0);
    EXPECT_EQ(acc[100 * 64 + 63], ZVDM_DataBase::BlockReadFlag);
    EXPECT_EQ(acc[119 * 64 + 63], ZVDM_DataBase::BlockReadFlag);
}

TEST_F(ReaderCommands, ReaderResetClearsTheIsoTableAndTheReaderComesBack) {
    auto options = ReaderOfType(84);
    options.bootMs = 200;
    StartTcp(options);
    SelectOneTransponder(module);
    EXPECT_EQ(module.SendCommand(0x63), 0);
    EXPECT_FALSE(module.IsoTable()[0]->IsSelected);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x63}));

    // The reader dropped the connection for its reboot and refuses connections until it has
    // booted: connect again until it takes one, as the update procedures do after a reset.
    // A connection it takes is served.
    ASSERT_EQ(module.ClosePort(), 0);
    // The start value -1 makes the loop run at least once. It gives up after 100 attempts with 50
    // ms between them, about 5 s, against a boot of 200 ms.
    int rc = -1;
    for (int attempt = 0; attempt < 100 && rc != 0; ++attempt) {
        rc = module.OpenTcpConnection("127.0.0.1", service->TcpPort());
        if (rc != 0) {
            // Only a refused connection counts as still booting. Another error ends the test at
            // once and is not hidden by further attempts.
            ASSERT_EQ(rc, ZVTCP_ERR_REFUSED);
            zv::os::SleepMs(50);
        }
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(AskMode(0x00), 0);
    EXPECT_EQ(module.GetReaderType(), 84u);
    EXPECT_EQ(module.GetLastStatus(), 0);
}

TEST_F(ReaderCommands, AuthenticationWithTheRightKeyOpensTheReader) {
    auto options = ReaderOfType(84);
    // The simulated reader wants this 32-byte key before it answers: the first 0x66 below comes
    // back with status 0x19.
    options.authKey.assign(32, 0x5A);
    options.authKeyType = 2;
    StartTcp(options);
    EXPECT_EQ(AskMode(0x00), 0x19);

    // The field always gets 32 bytes, while the stated length is a separate argument. A length of
    // 33 can thus be tried without reading past the key buffer.
    auto authenticate = [this](uint8_t fill, uint8_t length) {
        std::vector<uint8_t> key(32, fill);
        EXPECT_GE(module.SetUInt8("03 10 50 00 01 00 00", 0), 0);
        EXPECT_GE(module.SetUInt8("03 10 50 01 01 00 00", 2), 0);
        EXPECT_GE(module.SetUInt8("03 10 50 02 01 00 00", length), 0);
        EXPECT_GE(module.SetBytes("03 10 50 03 32 00 00", key.data(), 32), 0);
        return module.SendCommand(0xAE);
    };
    EXPECT_EQ(authenticate(0x33, 32), 0x19);
    EXPECT_FALSE(Sim().Authenticated());
    // A length beyond the key field is refused before anything is sent.
    const size_t sentBefore = Sent().size();
    // The key itself is right this time, so the refusal can only come from the length.
    EXPECT_EQ(authenticate(0x5A, 33), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(Sent().size(), sentBefore);
    EXPECT_EQ(authenticate(0x5A, 32), 0);
    EXPECT_TRUE(Sim().Authenticated());
    EXPECT_EQ(AskMode(0x00), 0);
    // The attempt with length 33 is missing here; the two 0xAE entries are the wrong key and the
    // right one.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x66, 0xAE, 0xAE, 0x66}));
    // No key reaches the reader's log either.
    for (const auto& entry : Sim().CommandLog()) {
        if (entry.command != 0xAE) continue;
        // Three bytes come before the key in the request, as in the fields written above, so the
        // key starts at index 3. In the log it must have been replaced by zeros.
        for (size_t i = 3; i < entry.data.size(); ++i) EXPECT_EQ(entry.data[i], 0);
    }
}

TEST_F(ReaderCommands, SimpleFieldsTravelBothWays) {
    StartTcp(ReaderOfType(84));
    Sim().SetInputState(0x05);
    EXPECT_EQ(module.SendCommand(0x74), 0);
    uint8_t input = 0;
    module.GetUInt8("03 10 01 00 01 00 00", &input);
    EXPECT_EQ(input, 0x05);

    ASSERT_GE(module.SetUInt8("03 10 01 01 01 00 00", 0x00), 0);
    // The transponder has to be selected before 0x6A is sent, or the check that RF off deselects
    // it would hold without the command doing anything.
    SelectOneTransponder(module);
    EXPECT_EQ(module.SendCommand(0x6A), 0);
    EXPECT_FALSE(Sim().RfOn());
    EXPECT_FALSE(module.IsoTable()[0]->IsSelected);  // RF off deselects the transponder
    EXPECT_EQ(module.GetLastStatus(), 0);
    EXPECT_EQ(module.GetLastError(), 0);

    EXPECT_EQ(module.SendCommand(0x52), 0);
    // A MIFARE Plus sub-command without a request layout is refused before anything is sent.
    ASSERT_GE(module.SetUInt8("03 10 45 00 01 00 00", 0x40), 0);
    EXPECT_EQ(module.SendCommand(0xC2), ZVDM_ERR_UNSUPPORTED);
    // 0xC2 does not appear, since it was refused on the host's side.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x74, 0x6A, 0x52}));
}

TEST_F(ReaderCommands, ProtocolTextsFitTheCallersBuffer) {
    StartTcp(ReaderOfType(84));
    EXPECT_EQ(module.SendCommand(0x52), 0);
    char text[256] = {};
    // The direction name is accepted in either case: "send" here and "SEND" below ask for the same
    // text.
    EXPECT_EQ(module.GetLastProtocolText("send", text, sizeof text), 0);
    EXPECT_GT(std::strlen(text), 5u);
    // A copy is kept because the next call overwrites the buffer, and the shortened text is
    // compared with it later.
    const std::string full = text;
    EXPECT_EQ(module.GetLastProtocolText("RECSTR", text, sizeof text), 0);
    EXPECT_GT(std::strlen(text), 5u);
    char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    // With a size of 5, four characters and the terminator are stored although the call reports an
    // error. The sixth byte is a guard that shows nothing was written beyond the stated size.
    EXPECT_EQ(module.GetLastProtocolText("SEND", small, 5), ZVDM_ERR_BUFFER_LENGTH);
    EXPECT_EQ(std::string(small, 4), full.substr(0, 4));
    EXPECT_EQ(small[4], '\0');
    EXPECT_EQ(small[5], 'x');
    EXPECT_EQ(module.GetLastProtocolText("OTHER", text, sizeof text), ZVDM_ERR_PARAMETER);
}

TEST_F(ReaderCommands, LibraryErrorsBecomeTheLastResult) {
    StartTcp(ReaderOfType(84), {FaultRule{0x52, FaultKind::BadCheck, 1, 1}});
    const int rc = module.SendCommand(0x52);
    EXPECT_LT(rc, -4000);
    EXPECT_EQ(module.GetLastError(), rc);
    // Status and error are kept apart: an answer that fails its check gives a library error but no
    // reader status.
    EXPECT_EQ(module.GetLastStatus(), 0);
}
