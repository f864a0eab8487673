// The simulated reader's model: profiles, frames, authentication gate, configuration
// banks, resets, serial line checks, faults, peripheral devices and the command log.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/os/time.h"
#include "sim_test_util.h"
#include "simulator/standard_commands.h"
#include "tests/common/real_time.h"

namespace zv::sim::test {
namespace {

using wire::FrameKind::Advanced;
using wire::FrameKind::Standard;

// Picks the frame a reader will hear: Advanced where the profile speaks it, Standard otherwise.
// Advanced is preferred because some readers refuse Standard frames and because long answers, such
// as that to mode 0xFF, may not fit a Standard one.
wire::FrameKind FrameFor(const ReaderProfile& p) {
    return p.SpeaksAdvanced() ? Advanced : Standard;
}

// ---------------------------------------------------------------- profiles

TEST(ReaderProfiles, UnservedTypesAreRefused) {
    // The refusal is matched by a fragment of its text, so rewording the message of Create must
    // keep the words "not served".
    for (uint16_t type : {0, 142, 999, 255}) {
        std::string error;
        EXPECT_FALSE(SimulatedReader::Create(Opts(type), &error)) << type;
        EXPECT_NE(error.find("not served"), std::string::npos);
    }
}

// Pins the block size and the number of EEPROM and RAM blocks for sample types. Zero is a real
// value here: type 303 has EEPROM but no RAM blocks, and type 11 has neither.
TEST(ReaderProfiles, ConfigurationGeometryFollowsTheTypeTable) {
    struct Row {
        uint16_t type;
        uint8_t blockSize;
        uint16_t eeprom, ram;
    };
    for (const Row& row : {Row{84, 16, 64, 64}, Row{94, 32, 88, 88}, Row{43, 32, 91, 91},
                           Row{303, 64, 144, 0}, Row{140, 64, 144, 0}, Row{396, 64, 64, 0}, Row{11, 16, 0, 0},
                           Row{120, 16, 8, 8}, Row{13, 16, 2, 2}}) {
        auto p = MakeReaderProfile(row.type);
        ASSERT_TRUE(p) << row.type;
        EXPECT_EQ(p->cfgBlockSize, row.blockSize) << row.type;
        EXPECT_EQ(p->eepromBlocks, row.eeprom) << row.type;
        EXPECT_EQ(p->ramBlocks, row.ram) << row.type;
    }
    // The exact count makes a type that was added or dropped by accident show up, so it has to
    // change together with the table of served types.
    EXPECT_EQ(ServedReaderTypes().size(), 56u);
}

// Checks that the listed modes are present, not that the lists are complete. An extra mode in a
// profile passes unless one of the negative checks at the end names it.
TEST(ReaderProfiles, FamiliesAnswerTheirOwnModes) {
    struct Row {
        uint16_t type;
        std::vector<uint8_t> modes;
    };
    for (const Row& row :
         {Row{44, {0x01, 0x03, 0x04, 0x10, 0x61}}, Row{303, {0x03, 0x04, 0x05, 0x10, 0x61}},
          Row{654, {0x03, 0x05, 0x0B, 0x10, 0x58}}, Row{84, {0x04, 0x06, 0x07, 0x10}},
          Row{113, {0x03, 0x04, 0x05, 0x08, 0x10, 0x11}}, Row{100, {0x04, 0x05, 0x06, 0x07, 0x10}},
          Row{64, {0x04, 0x05, 0x09, 0x10, 0x50, 0x54}}, Row{80, {0x00, 0x04, 0x80}}}) {
        auto p = MakeReaderProfile(row.type);
        ASSERT_TRUE(p);
        for (uint8_t m : row.modes)
            EXPECT_TRUE(p->HasInfoMode(m)) << "type " << row.type << " mode " << int(m);
    }
    // The older readers are asked mode by mode, the oldest only for their version.
    EXPECT_FALSE(MakeReaderProfile(80)->answersAllModes);
    // Type 31 has no reader information at all, which is why the consistency test below skips the
    // rest of its checks for such readers.
    EXPECT_FALSE(MakeReaderProfile(31)->answersReaderInfo);
    EXPECT_FALSE(MakeReaderProfile(140)->HasInfoMode(0x61));
}

// Every type answers mode 0x00 (or the version query) with its own code, and mode 0xFF
// with exactly the blocks that the single modes give.
TEST(ReaderProfiles, EveryServedTypeDescribesItselfConsistently) {
    // Walks the live table, so a newly served type is checked here without being listed. The trace
    // names the type in a failure message, since the checks themselves do not.
    for (uint16_t type : ServedReaderTypes()) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto r = MakeReader(Opts(type));
        ASSERT_TRUE(r);
        const ReaderProfile p = r->Profile();
        const auto kind = FrameFor(p);

        auto version = Exchange(*r, kCmdSoftVersion, {}, kind);
        ASSERT_TRUE(version);
        ASSERT_EQ(version->status, 0);
        ASSERT_EQ(version->data.size(), 16u);
        // The version answer is checked for the low byte of the type code alone. Type 303 is
        // 0x012F, so 0x2F is expected here.
        EXPECT_EQ(version->data[4], type & 0xFF);

        if (!p.answersReaderInfo) {
            // A reader without this command must still answer, with a status other than 0. The
            // optional is dereferenced unchecked, so silence would not count as a refusal.
            EXPECT_NE(Exchange(*r, kCmdReaderInfo, {0x00}, kind)->status, 0);
            continue;
        }
        auto m0 = Exchange(*r, kCmdReaderInfo, {0x00}, kind);
        ASSERT_TRUE(m0);
        ASSERT_EQ(m0->status, 0);
        ASSERT_EQ(m0->data.size(), 30u);
        // The type code is split over two separate bytes, low part at index 4 and high part at
        // index 14. For type 303 they hold 0x2F and 0x01, and 0x2F | 0x0100 gives 303 again.
        EXPECT_EQ(m0->data[4] | (m0->data[14] << 8), type);
        EXPECT_EQ(m0->data[15], p.frameSupport);

        if (p.HasInfoMode(0x40)) {
            auto pages = Exchange(*r, kCmdReaderInfo, {0x40}, kind);
            // The block count is sent high byte first: 144 blocks arrive as 0x00, 0x90.
            EXPECT_EQ((pages->data[0] << 8) | pages->data[1], p.eepromBlocks);
        }
        if (p.HasInfoMode(0x10)) {
            EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x10}, kind)->data[7], p.portTypes);
        }

        auto all = Exchange(*r, kCmdReaderInfo, {0xFF}, Advanced);
        // Two kinds of reader end here, and they fail differently. One that speaks no Advanced
        // frame stays silent, while one that merely lacks mode 0xFF answers with an error status,
        // so both outcomes are accepted.
        if (!p.answersAllModes || !p.SpeaksAdvanced()) {
            EXPECT_TRUE(!all || all->status != 0);
            continue;
        }
        ASSERT_TRUE(all);
        ASSERT_EQ(all->status, 0);
        // The answer is a count byte followed by 31 bytes per mode: the mode number and its 30
        // data bytes. Five modes, for example, give 1 + 5 * 31 = 156 bytes.
        ASSERT_EQ(all->data.size(), 1 + 31u * p.infoModes.size());
        EXPECT_EQ(all->data[0], p.infoModes.size());
        for (size_t i = 0; i < p.infoModes.size(); ++i) {
            // Record i starts after the count byte and i whole records, so record 0 begins at
            // offset 1 and record 1 at offset 32. The size assertion above keeps this pointer
            // inside the data.
            const uint8_t* rec = all->data.data() + 1 + 31 * i;
            // The records must come in the order of infoModes, not just contain the same modes.
            EXPECT_EQ(rec[0], p.infoModes[i]);
            auto single = Exchange(*r, kCmdReaderInfo, {rec[0]}, Advanced);
            // Asking for the mode alone must give the same 30 bytes. This catches a mode whose
            // combined and single answers are built differently, and also any field that changes
            // between two requests.
            EXPECT_EQ(std::vector<uint8_t>(rec + 1, rec + 31), single->data) << "mode " << int(rec[0]);
        }
    }
}

TEST(ReaderProfiles, DiagnosticModesIncludeTheUpdateResult) {
    auto r = MakeReader(Opts(303));
    r->SetUpdateResultText("Update OK");
    auto all = Exchange(*r, kCmdReadDiagnostic, {0xFF});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->data[0], r->Profile().diagModes.size());
    auto result = Exchange(*r, kCmdReadDiagnostic, {0x20});
    // The comparison covers the nine characters of the text and leaves the bytes after them open.
    EXPECT_EQ(std::string(result->data.begin(), result->data.begin() + 9), "Update OK");
    // Mode 0x21 needs a further byte after the mode. Leaving it out is a length error, distinct
    // from the unknown mode error that 0x30 gets.
    EXPECT_EQ(Exchange(*r, kCmdReadDiagnostic, {0x21, 0x01})->status, 0);
    EXPECT_EQ(Exchange(*r, kCmdReadDiagnostic, {0x21})->status, kStatusLengthError);
    EXPECT_EQ(Exchange(*r, kCmdReadDiagnostic, {0x30})->status, kStatusUnknownMode);
}

TEST(ReaderProfiles, VersionsAndPeripheralsFromOptionsShowInTheInformation) {
    ReaderOptions o = Opts(44);
    o.versions[Controller::Acc] = Version{3, 0, 0};
    // Replaces the devices that the reader would otherwise have. The information answer lists them
    // as a count followed by pairs of device type and address, so two devices fill the first five
    // bytes.
    o.peripherals = std::vector<PeripheralDevice>{{kLedController, 9}, {kPeopleCounter2, 4}};
    auto r = MakeReader(o);
    auto acc = Exchange(*r, kCmdReaderInfo, {0x01});
    EXPECT_EQ(std::vector<uint8_t>(acc->data.begin(), acc->data.begin() + 3),
              (std::vector<uint8_t>{3, 0, 0}));
    auto list = Exchange(*r, kCmdReaderInfo, {0x61});
    EXPECT_EQ(std::vector<uint8_t>(list->data.begin(), list->data.begin() + 5),
              (std::vector<uint8_t>{2, kLedController, 9, kPeopleCounter2, 4}));
}

// ---------------------------------------------------------------- frames

TEST(ReaderFrames, AdvancedOnlyReaderAsksForTheAdvancedFrame) {
    // The refusal itself comes back in a Standard frame and without data, so that a host which
    // sent a Standard frame can read it. It applies to every command tried here, not just to those
    // with long answers.
    auto r = MakeReader(Opts(94));
    auto std0 = Exchange(*r, kCmdReaderInfo, {0x00}, Standard);
    ASSERT_TRUE(std0);
    EXPECT_EQ(std0->kind, Standard);
    EXPECT_EQ(std0->status, kStatusWantsAdvancedFrame);
    EXPECT_TRUE(std0->data.empty());
    EXPECT_EQ(Exchange(*r, kCmdGetBaud, {}, Standard)->status, kStatusWantsAdvancedFrame);
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x00}, Advanced)->status, 0);
}

TEST(ReaderFrames, AnswerTooLongForTheStandardFrameAsksForTheAdvancedOne) {
    auto r = MakeReader(Opts(84));
    // The same reader answers mode 0x00 in a Standard frame, so this status depends on the length
    // of the answer. The reader must refuse rather than send a shortened answer.
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0xFF}, Standard)->status, kStatusWantsAdvancedFrame);
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x00}, Standard)->status, 0);
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0xFF}, Advanced)->status, 0);
}

TEST(ReaderFrames, StandardOnlyReaderDoesNotHearAdvancedFrames) {
    auto r = MakeReader(Opts(80));
    // Exchange returns an empty optional for silence, so this checks that no answer came at all,
    // not that an error came.
    EXPECT_FALSE(Exchange(*r, kCmdReaderInfo, {0x00}, Advanced));
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x00}, Standard)->status, 0);
    EXPECT_NE(Exchange(*r, kCmdReaderInfo, {0xFF}, Standard)->status, 0);  // no mode 0xFF
    // Only the answered command is logged.
    EXPECT_EQ(r->CommandSequence(), (std::vector<uint8_t>{0x66, 0x66}));
}

TEST(ReaderFrames, MalformedRequestsAreIgnoredOrRefused) {
    auto r = MakeReader();
    // The default reader is enough here. The first half covers a frame that is dropped and leaves
    // no log entry, the second half covers well-formed frames that are answered with a specific
    // error status.
    auto frame = Request(kCmdGetBaud);
    frame.back() ^= 0xFF;  // wrong check: the reader ignores the frame
    EXPECT_TRUE(r->HandleFrame(frame, TransportKind::Tcp).reply.empty());
    EXPECT_TRUE(r->CommandLog().empty());
    EXPECT_EQ(Exchange(*r, 0x99)->status, kStatusUnknownCommand);
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {})->status, kStatusLengthError);
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x00, 0x01})->status, kStatusLengthError);
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x0B})->status, kStatusUnknownMode);  // no barcode engine
}

// ---------------------------------------------------------------- authentication gate

std::vector<uint8_t> Key32() {
    // The bytes run from 0xA0 to 0xBF, all different, so a key that is shortened, shifted or
    // reordered cannot compare equal.
    std::vector<uint8_t> k(32);
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(0xA0 + i);
    return k;
}

// Builds the data of a login request: a zero byte, the key type, the key length, then the key. A
// 32-byte key gives 35 bytes.
std::vector<uint8_t> AuthRequest(uint8_t keyType, const std::vector<uint8_t>& key) {
    // Sized once: GCC 12 warns (wrongly) about an insert into a three-byte vector here.
    std::vector<uint8_t> d(3 + key.size());
    d[1] = keyType;
    d[2] = static_cast<uint8_t>(key.size());
    std::copy(key.begin(), key.end(), d.begin() + 3);
    return d;
}

// Runs the gate through its states: locked at the start, still locked after wrong tries, open
// after the right login, locked again after a reset.
TEST(ReaderAuthentication, GateAnswers0x19UntilTheRightKeyLogsIn) {
    auto r = MakeReader(Opts(94, [](ReaderOptions& o) {
        o.authKey = Key32();
        o.authKeyType = 2;
    }));
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0xFF})->status, kStatusAuthRequired);
    EXPECT_EQ(Exchange(*r, kCmdGetBaud)->status, kStatusAuthRequired);

    const auto key = Key32();
    auto wrong = key;
    // Flips one bit of the last byte, 0xBF to 0xBE, so a comparison that stops early would let
    // this key in.
    wrong[31] ^= 1;
    struct Try {
        uint8_t keyType;
        std::vector<uint8_t> key;
    };
    // Three near misses: the right type with one wrong bit, a 24-byte beginning of the right key
    // under type 1, and the right bytes under type 0. Key type, length and content must all match
    // before the reader unlocks.
    for (const Try& t :
         {Try{2, wrong}, Try{1, std::vector<uint8_t>(key.begin(), key.begin() + 24)}, Try{0, Key32()}}) {
        EXPECT_EQ(Exchange(*r, kCmdReaderAuth, AuthRequest(t.keyType, t.key))->status, kStatusAuthRequired);
        EXPECT_FALSE(r->Authenticated());
    }
    // The request announces 32 key bytes but carries one. That is reported as a length error and
    // not as a failed login.
    EXPECT_EQ(Exchange(*r, kCmdReaderAuth, {0x00, 0x02, 32, 0x01})->status, kStatusLengthError);

    EXPECT_EQ(Exchange(*r, kCmdReaderAuth, AuthRequest(2, Key32()))->status, 0);
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0xFF})->status, 0);

    // A reset locks the reader again.
    zvtest::ScopedTimeScale scale(0.001);
    r->Reset(1);
    // The pause has to outlast the reset. A booting reader is silent, and the check below
    // dereferences the answer.
    os::SleepMs(20);
    EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x00})->status, kStatusAuthRequired);
}

// Both ways out of the log are checked, the stored log and the observer callback, because the
// blanking must happen before either gets the command.
TEST(ReaderAuthentication, KeyBytesNeverReachTheLog) {
    auto r = MakeReader(Opts(84, [](ReaderOptions& o) {
        o.authKey = Key32();
        o.authKeyType = 2;
    }));
    std::vector<LoggedCommand> observed;
    r->SetCommandObserver([&](const LoggedCommand& c) { observed.push_back(c); });
    Exchange(*r, kCmdReaderAuth, AuthRequest(2, Key32()));
    for (const auto& log : {r->CommandLog(), observed}) {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].command, kCmdReaderAuth);
        // The data keeps its length of 3 + 32 = 35 bytes, but even the key type and length bytes
        // are zeroed.
        EXPECT_EQ(log[0].data, std::vector<uint8_t>(35, 0));
    }
}

TEST(ReaderAuthentication, KeyMustFitItsType) {
    std::string error;
    // A 32-byte key belongs to type 2, as the login test uses it, so the same key under type 0
    // must stop the reader from being created.
    EXPECT_FALSE(SimulatedReader::Create(Opts(84,
                                              [](ReaderOptions& o) {
                                                  o.authKey = Key32();
                                                  o.authKeyType = 0;
                                              }),
                                         &error));
    // Twenty bytes are refused as well, here with the key type left at its default.
    EXPECT_FALSE(SimulatedReader::Create(
        Opts(84, [](ReaderOptions& o) { o.authKey = std::vector<uint8_t>(20); }), &error));
}

// ---------------------------------------------------------------- configuration banks

TEST(ReaderConfiguration, BlockReadWriteRoundTrip) {
    auto r = MakeReader(Opts(84));  // 16-byte blocks: 14 data bytes
    // The top bit of the address byte selects the EEPROM and the rest is the block number: 0x83 is
    // EEPROM block 3, and plain 3 is RAM block 3.
    auto before = Exchange(*r, kCmdReadConfBlock, {0x80 | 3});
    ASSERT_EQ(before->status, 0);
    ASSERT_EQ(before->data.size(), 14u);
    // Neighbouring blocks must start with different contents. Otherwise a read that ignores the
    // block number would go unnoticed.
    EXPECT_NE(before->data, Exchange(*r, kCmdReadConfBlock, {0x80 | 4})->data);

    std::vector<uint8_t> block(14, 0x5A);
    // A write request is the address byte followed by a full block, 15 bytes in all.
    std::vector<uint8_t> req{0x80 | 3};
    req.insert(req.end(), block.begin(), block.end());
    EXPECT_EQ(Exchange(*r, kCmdWriteConfBlock, req)->status, 0);
    EXPECT_EQ(Exchange(*r, kCmdReadConfBlock, {0x80 | 3})->data, block);
    EXPECT_EQ(Exchange(*r, kCmdReadConfBlock, {3})->data, block);  // the RAM copy follows the EEPROM

    req[0] = 3;  // RAM only
    // Index 1 is the first data byte, behind the address. The RAM copy therefore starts with 0x11
    // while the EEPROM keeps 0x5A: writing the EEPROM updates the RAM, but not the other way
    // round.
    req[1] = 0x11;
    EXPECT_EQ(Exchange(*r, kCmdWriteConfBlock, req)->status, 0);
    EXPECT_EQ(Exchange(*r, kCmdReadConfBlock, {3})->data[0], 0x11);
    EXPECT_EQ(Exchange(*r, kCmdReadConfBlock, {0x80 | 3})->data[0], 0x5A);
}

TEST(ReaderConfiguration, BadBlockRequestsAreRefused) {
    auto r = MakeReader(Opts(120));  // 8 blocks each
    // Eight blocks are numbered 0 to 7, so 8 is the first bad address and 7 the last good one.
    EXPECT_EQ(Exchange(*r, kCmdReadConfBlock, {0x80 | 8})->status, kStatusParameterRange);
    EXPECT_EQ(Exchange(*r, kCmdReadConfBlock, {0x80 | 7})->status, 0);
    // Two data bytes where a 16-byte block needs 14: a partial block is refused, not padded.
    EXPECT_EQ(Exchange(*r, kCmdWriteConfBlock, {0x80 | 7, 1, 2})->status, kStatusLengthError);
    // Asks for three blocks from block 6, that is 6, 7 and 8. The start is valid but the last one
    // is not, so the whole range must be checked and not just its first address.
    EXPECT_EQ(Exchange(*r, kCmdReadConfiguration, {2, 0, 1, 0, 6, 3})->status, kStatusParameterRange);
    auto r140 = MakeReader(Opts(140));  // no RAM blocks
    // Without the top bit the address means RAM, so even block 0 is out of range here.
    EXPECT_EQ(Exchange(*r140, kCmdReadConfBlock, {0})->status, kStatusParameterRange);
}

TEST(ReaderConfiguration, SeveralBlocksReadAndWritten) {
    auto r = MakeReader(Opts(94));  // 32-byte blocks: 30 data bytes
    auto read = Exchange(*r, kCmdReadConfiguration, {2, 0, 1, 0, 2, 3});
    ASSERT_EQ(read->status, 0);
    // Two leading bytes give the block count and the data size, then each block takes 32 bytes: a
    // two-byte address and 30 data bytes. Three blocks make 2 + 96 = 98 bytes.
    ASSERT_EQ(read->data.size(), 2 + 3 * 32u);
    EXPECT_EQ(read->data[0], 3);
    EXPECT_EQ(read->data[1], 30);
    for (unsigned i = 0; i < 3; ++i) {
        // Each block carries its own address, high byte first. The request started at block 2, so
        // 2, 3 and 4 are expected.
        EXPECT_EQ((read->data[2 + 32 * i] << 8) | read->data[3 + 32 * i], 2 + i);
        auto single = Exchange(*r, kCmdReadConfBlock, {static_cast<uint8_t>(0x80 | (2 + i))});
        // Skips the two leading bytes and the block's address. For i = 2 the range is 68 to 98,
        // which ends exactly at the end of the answer.
        EXPECT_EQ(std::vector<uint8_t>(read->data.begin() + 4 + 32 * i, read->data.begin() + 34 + 32 * i),
                  single->data);
    }

    // mode, byte, location, block count, block size, then address + data per block
    std::vector<uint8_t> write{2, 0, 1, 2, 30};
    // Fills each block with its own address, so a later read shows which block the data went to.
    // The blocks need not be adjacent, and the finished request has 5 + 2 * 32 = 69 bytes.
    for (uint8_t adr : {5, 9}) {
        write.push_back(0);
        write.push_back(adr);
        write.insert(write.end(), 30, adr);
    }
    EXPECT_EQ(Exchange(*r, kCmdWriteConfiguration, write)->status, 0);
    EXPECT_EQ(Exchange(*r, kCmdReadConfBlock, {0x80 | 9})->data, std::vector<uint8_t>(30, 9));

    // A bad address anywhere leaves every block unchanged.
    write[5 + 32 + 1] = 200;
    // Positions 7 to 36 are the data of the first block, whose address 5 is still valid. If blocks
    // were stored one by one before the second address was checked, block 5 would now read 0xEE
    // instead of 5.
    std::fill(write.begin() + 7, write.begin() + 37, 0xEE);
    EXPECT_EQ(Exchange(*r, kCmdWriteConfiguration, write)->status, kStatusParameterRange);
    EXPECT_EQ(Exchange(*r, kCmdReadConfBlock, {0x80 | 5})->data, std::vector<uint8_t>(30, 5));
    // Announces one block of 30 bytes but ends after a single byte.
    EXPECT_EQ(Exchange(*r, kCmdWriteConfiguration, {2, 0, 1, 1, 30, 0})->status, kStatusLengthError);
}

// ---------------------------------------------------------------- resets

TEST(ReaderReset, ResetCommandsAnswerThenTakeTheReaderDownForItsBootTime) {
    zvtest::ScopedTimeScale scale(0.01);
    for (auto [cmd, data] :
         {std::pair<uint8_t, std::vector<uint8_t>>{kCmdCpuReset, {}}, {kCmdSystemReset, {0x01}}}) {
        // The checks below run while the reader boots: the boot keeps a second of real time.
        auto r = MakeReader(Opts(84, [](ReaderOptions& o) {
            o.bootMs = static_cast<uint32_t>(zvtest::ProgramMsFor(zvtest::kPeerRealMs));
        }));
        // Taken before the command, because the count is expected to have changed by the time the
        // answer is in the test's hands.
        const uint64_t boots = r->BootCount();
        auto answer = Exchange(*r, cmd, data);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 0);
        // The answer comes first and the reader is down right after it, with no waiting in
        // between.
        EXPECT_FALSE(r->IsUp());
        EXPECT_NE(r->BootCount(), boots);
        EXPECT_FALSE(Exchange(*r, kCmdGetBaud));  // silent while booting, and not logged
        // The one entry is the reset command itself.
        EXPECT_EQ(r->CommandLog().size(), 1u);
        EXPECT_TRUE(zvtest::WaitUntil([&] { return r->IsUp(); }));
        EXPECT_EQ(Exchange(*r, kCmdGetBaud)->status, 0);
    }
}

// ---------------------------------------------------------------- serial line

TEST(ReaderSerialLine, AnswersOnlyAtItsOwnBaudRateFrameAndAddress) {
    auto r = MakeReader(Opts(84, [](ReaderOptions& o) {
        o.busAddress = 7;
        o.baud = 115200;
        o.charFrame = "8O1";
    }));
    struct Row {
        uint32_t baud;
        const char* frame;
        uint8_t address;
        bool answers;
    };
    // Starts from a matching line and then changes one property at a time: baud rate, parity, stop
    // bits, address. Address 0xFF reaches the reader whatever its own address is, and the unknown
    // parity "?" does not match odd.
    for (const Row& row :
         {Row{115200, "8O1", 7, true}, Row{115200, "8O1", 0xFF, true}, Row{38400, "8O1", 7, false},
          Row{115200, "8?1", 7, false}, Row{115200, "8O2", 7, false}, Row{115200, "8O1", 6, false}}) {
        LineSettings line{row.baud, row.frame};
        auto a = Exchange(*r, kCmdGetBaud, {}, Advanced, TransportKind::Serial, &line, row.address);
        EXPECT_EQ(a.has_value(), row.answers) << row.baud << " " << row.frame << " " << int(row.address);
    }
    // TCP and USB carry no bus: any address reaches the reader.
    EXPECT_TRUE(Exchange(*r, kCmdGetBaud, {}, Advanced, TransportKind::Tcp, nullptr, 3));

    // A line that cannot tell even parity from none fits an 8E1 or 8N1 reader.
    auto even = MakeReader(Opts(84, [](ReaderOptions& o) { o.charFrame = "8E1"; }));
    // This reader keeps its default baud rate and address, so the line must match those: 38400 and
    // 0.
    LineSettings pty{38400, "8?1"};
    EXPECT_TRUE(Exchange(*even, kCmdGetBaud, {}, Advanced, TransportKind::Serial, &pty, 0));
}

// ---------------------------------------------------------------- faults

TEST(ReaderFaults, ParsingOfFaultTexts) {
    // The defaults let the rows for refused texts stop after the flag, as their other fields are
    // not looked at.
    struct Row {
        const char* text;
        bool ok;
        int command = 0;
        FaultKind kind = FaultKind::NoAnswer;
        uint32_t first = 0, times = 0;
        uint8_t status = 0;
        uint32_t delay = 0;
    };
    // The text is command, kind and an optional value, then optionally "@first" and "xtimes". For
    // "0x0F:busy@3x5" that means call 3 and five calls from there, 3 to 7. Left out, both are 1
    // and the status is 0x0F. "*" is stored as command -1, and a number without 0x is decimal.
    for (const Row& row : {
             Row{"0x66:noanswer", true, 0x66, FaultKind::NoAnswer, 1, 1, 0x0F, 0},
             Row{"0x0F:busy@3x5", true, 0x0F, FaultKind::Busy, 3, 5, 0x0F, 0},
             Row{"0x0F:busy:0x94", true, 0x0F, FaultKind::Busy, 1, 1, 0x94, 0},
             Row{"0x52:late:2000", true, 0x52, FaultKind::LateAnswer, 1, 1, 0x0F, 2000},
             Row{"0x65:status:0x84@2x0", true, 0x65, FaultKind::Status, 2, 0, 0x84, 0},
             Row{"*:drop@2", true, -1, FaultKind::DropConnection, 2, 1, 0x0F, 0},
             Row{"99:never", true, 99, FaultKind::NeverComeBack, 1, 1, 0x0F, 0},
             Row{"0x66:badcheck", true, 0x66, FaultKind::BadCheck, 1, 1, 0x0F, 0},
             Row{"0x66", false},
             Row{"0x166:noanswer", false},
             Row{"0x66:sleep", false},
             Row{"0x66:status", false},
             Row{"0x66:noanswer:3", false},
             Row{"0x66:noanswer@0", false},
             Row{"0x66:late:-5", false},
             Row{"0x66:noanswer@2xq", false},
         }) {
        std::string error;
        auto rule = ParseFaultRule(row.text, &error);
        // Asserted, not just expected, because the outcome decides whether the rule may be
        // dereferenced below.
        ASSERT_EQ(rule.has_value(), row.ok) << row.text << " " << error;
        if (!rule) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(rule->command, row.command) << row.text;
        EXPECT_EQ(rule->kind, row.kind) << row.text;
        EXPECT_EQ(rule->firstCall, row.first) << row.text;
        EXPECT_EQ(rule->times, row.times) << row.text;
        EXPECT_EQ(rule->status, row.status) << row.text;
        EXPECT_EQ(rule->delayMs, row.delay) << row.text;
    }
}

// Places every fault on the second of three equal calls, so the first and third show that it
// neither starts early nor lingers.
TEST(ReaderFaults, EachKindActsOnTheChosenCallOnly) {
    struct Row {
        const char* fault;
        // A plain function pointer is enough because the checks capture nothing. What they need is
        // passed in as the outcome and the reader.
        void (*check)(const FrameOutcome&, SimulatedReader&);
    };
    const Row rows[] = {
        {"0x66:noanswer@2",
         [](const FrameOutcome& o, SimulatedReader&) {
             EXPECT_TRUE(o.reply.empty());
             EXPECT_FALSE(o.dropConnection);
         }},
        {"0x66:late:2500@2",
         [](const FrameOutcome& o, SimulatedReader&) {
             // The delay is handed back as a number beside a complete, good reply. The test can
             // therefore check 2500 ms without waiting for them.
             EXPECT_EQ(o.delayMs, 2500u);
             ASSERT_TRUE(ParseAnswer(o.reply));
             EXPECT_EQ(ParseAnswer(o.reply)->status, 0);
         }},
        {"0x66:badcheck@2",
         [](const FrameOutcome& o, SimulatedReader&) {
             ASSERT_FALSE(o.reply.empty());
             // The reply is there but damaged, and parsing must fail on the check value in
             // particular, not on the length or another field.
             EXPECT_EQ(wire::ParseFrame(o.reply.data(), o.reply.size(), nullptr), wire::kErrCrc);
         }},
        {"0x66:status:0x84@2",
         [](const FrameOutcome& o, SimulatedReader&) {
             auto a = ParseAnswer(o.reply);
             ASSERT_TRUE(a);
             EXPECT_EQ(a->status, 0x84);
             EXPECT_TRUE(a->data.empty());
         }},
        {"0x66:drop@2",
         [](const FrameOutcome& o, SimulatedReader& r) {
             EXPECT_TRUE(o.reply.empty());
             EXPECT_TRUE(o.dropConnection);
             // Losing the connection is not a reset: the reader stays up and answers the third
             // call.
             EXPECT_TRUE(r.IsUp());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A new reader for each row, so the call counts begin at 1 again and no fault carries
        // over.
        auto r = MakeReader();
        r->AddFault(*ParseFaultRule(row.fault, nullptr));
        EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x00})->status, 0);                          // call 1
        // Calls HandleFrame directly because the delay and the dropped connection are part of the
        // outcome and not of the reply bytes.
        row.check(r->HandleFrame(Request(kCmdReaderInfo, {0x00}), TransportKind::Tcp), *r);  // call 2
        EXPECT_EQ(Exchange(*r, kCmdReaderInfo, {0x00})->status, 0);                          // call 3
        EXPECT_EQ(Exchange(*r, kCmdGetBaud)->status, 0);  // other commands untouched
        // Three information requests and one baud query. The faulted call is logged too, even
        // where it got no answer.
        EXPECT_EQ(r->CommandLog().size(), 4u);
    }
}

TEST(ReaderFaults, BusyNTimesThenDone) {
    auto r = MakeReader();
    // Built by hand without a first call or a status, so this also relies on the defaults of
    // FaultRule: it starts at call 1 and answers 0x0F.
    FaultRule busy;
    busy.command = kCmdGetBaud;
    busy.kind = FaultKind::Busy;
    busy.times = 3;
    r->AddFault(busy);
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) statuses.push_back(Exchange(*r, kCmdGetBaud)->status);
    EXPECT_EQ(statuses, (std::vector<int>{0x0F, 0x0F, 0x0F, 0, 0}));
    std::vector<int> logged;
    for (const auto& c : r->CommandLog()) logged.push_back(c.status);
    // The log must hold the status that the host received, not the one that the command would have
    // given without the fault.
    EXPECT_EQ(logged, statuses);
    // Clearing the log restarts the call counts.
    r->ClearCommandLog();
    EXPECT_EQ(Exchange(*r, kCmdGetBaud)->status, 0x0F);
}

TEST(ReaderFaults, NeverComeBackLeavesTheReaderDown) {
    zvtest::ScopedTimeScale scale(0.01);
    auto r = MakeReader(Opts(84, [](ReaderOptions& o) { o.bootMs = 100; }));
    r->AddFault(*ParseFaultRule("0x63:never", nullptr));
    // The rule's command 0x63 is the CPU reset. Unlike an ordinary reset, this one is not even
    // answered.
    EXPECT_TRUE(r->HandleFrame(Request(kCmdCpuReset), TransportKind::Tcp).reply.empty());
    os::SleepMs(1000);  // ten boot times
    EXPECT_FALSE(r->IsUp());
    EXPECT_FALSE(Exchange(*r, kCmdGetBaud));
    ASSERT_EQ(r->CommandLog().size(), 1u);
    // A status of -1 in the log marks a command that got no answer. The baud query sent while the
    // reader was down is not logged at all.
    EXPECT_EQ(r->CommandLog()[0].status, -1);
}

// A rule for any command still counts the calls of each command separately. One common count would
// hit the second and third requests overall and give 0, 0x83, 0x83, 0, 0 instead.
TEST(ReaderFaults, AnyCommandRule) {
    auto r = MakeReader();
    r->AddFault(*ParseFaultRule("*:status:0x83@2x2", nullptr));
    std::vector<int> statuses;
    for (uint8_t cmd : {kCmdGetBaud, kCmdSoftVersion, kCmdGetBaud, kCmdGetBaud, kCmdSoftVersion})
        statuses.push_back(Exchange(*r, cmd)->status);
    // per command: 0x52 calls 1, 2, 3 and 0x65 calls 1, 2
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0x83, 0x83, 0x83}));
}

// ---------------------------------------------------------------- peripheral devices

std::vector<uint8_t> Piggyback(uint8_t channel, uint8_t deviceAddress, uint8_t command, uint8_t mode) {
    std::vector<uint8_t> d{0x00, channel, 2};
    const auto inner = wire::BuildFrame(wire::FrameKind::Advanced, deviceAddress, command, {mode});
    d.insert(d.end(), inner.begin(), inner.end());
    return d;
}

TEST(ReaderPeripherals, PiggybackReachesTheDeviceOnItsChannel) {
    auto r = MakeReader(Opts(43));  // I/O board at 2, LED controller at 3
    auto list = Exchange(*r, kCmdReaderInfo, {0x61});
    EXPECT_EQ(std::vector<uint8_t>(list->data.begin(), list->data.begin() + 5),
              (std::vector<uint8_t>{2, kExternalIo, 2, kLedController, 3}));

    auto a = Exchange(*r, kCmdPiggyback, Piggyback(14, 3, kCmdReaderInfo, 0x00));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->status, 0);
    // The data of the outer answer is itself a whole frame, so it is parsed a second time. The
    // outer status tells whether the device was reached, the inner one what the device made of the
    // command.
    auto inner = ParseAnswer(a->data);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->command, kCmdReaderInfo);
    EXPECT_EQ(inner->status, 0);
    EXPECT_EQ(inner->data[4], 14);  // device type code

    struct Row {
        uint8_t channel, address, command, mode;
        int outer, innerStatus;
    };
    // The I/O board is reached on channel 13 and the LED controller on 14. Mode 0xE0 is known to
    // the controller only, so the board gives outer status 0 with an inner error. Address 3 on
    // channel 13 and the unused address 9 find no device, and -1 says that there is no inner frame
    // to look at.
    for (const Row& row : {Row{13, 2, kCmdReaderInfo, 0x60, 0, 0}, Row{13, 2, kCmdReadDiagnostic, 0x04, 0, 0},
                           Row{14, 3, kCmdReadDiagnostic, 0xE0, 0, 0},
                           Row{13, 2, kCmdReadDiagnostic, 0xE0, 0, kStatusUnknownMode},
                           Row{13, 3, kCmdReaderInfo, 0x00, kStatusNoDeviceAnswer, -1},
                           Row{13, 9, kCmdReaderInfo, 0x00, kStatusNoDeviceAnswer, -1}}) {
        auto o = Exchange(*r, kCmdPiggyback, Piggyback(row.channel, row.address, row.command, row.mode));
        ASSERT_TRUE(o);
        EXPECT_EQ(o->status, row.outer) << int(row.channel) << "/" << int(row.address);
        if (row.innerStatus >= 0) {
            EXPECT_EQ(ParseAnswer(o->data)->status, row.innerStatus);
        }
    }
    // One byte cannot be a frame, so the reader refuses the request itself instead of reporting a
    // silent device.
    EXPECT_EQ(Exchange(*r, kCmdPiggyback, {0, 13, 2, 0x01})->status, kStatusLengthError);
}

// ---------------------------------------------------------------- extension and log

TEST(ReaderCommands, FurtherCommandsSlotIntoTheTable) {
    // Still booting when looked at right after the answer: a boot far longer than any stall.
    auto r = MakeReader(Opts(84, [](ReaderOptions& o) { o.bootMs = 60000; }));
    constexpr uint8_t kSpare = 0xE5;  // a command no reader knows
    // Shows first that the command is unknown, so the later answer can only come from the handler
    // set below.
    EXPECT_EQ(Exchange(*r, kSpare, {0x02, 0x04})->status, kStatusUnknownCommand);
    int calls = 0;
    r->SetCommandHandler(kSpare, [&](CommandContext& ctx) {
        ++calls;
        // The handler does not reset the reader itself. It sets a flag, and the reader goes down
        // after the reply, so the host still gets its two bytes. The size is tested before the
        // second byte is read.
        if (ctx.request.data.size() >= 2 && ctx.request.data[1] == 0x04) ctx.resetAfterReply = true;
        return HostReply{0, {0x12, 0x34}};
    });
    auto a = Exchange(*r, kSpare, {0x02, 0x04});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->data, (std::vector<uint8_t>{0x12, 0x34}));
    // Also shows that the first, refused request did not reach the handler.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(r->IsUp());
}

TEST(ReaderCommands, LogKeepsEveryCommandInOrder) {
    auto r = MakeReader(Opts(84));
    Exchange(*r, kCmdGetBaud, {}, Standard);
    // This one is refused for its length in the Standard frame and repeated in the Advanced frame.
    // Both tries must be in the log, told apart by frame kind and status.
    Exchange(*r, kCmdReaderInfo, {0xFF}, Standard);
    Exchange(*r, kCmdReaderInfo, {0xFF}, Advanced);
    Exchange(*r, kCmdRfOnOff, {0x00});
    Exchange(*r, kCmdReadInput);
    EXPECT_EQ(r->CommandSequence(), (std::vector<uint8_t>{0x52, 0x66, 0x66, 0x6A, 0x74}));
    const auto log = r->CommandLog();
    EXPECT_EQ(log[1].frame, FrameKind::Standard);
    EXPECT_EQ(log[1].status, kStatusWantsAdvancedFrame);
    EXPECT_EQ(log[2].frame, FrameKind::Advanced);
    EXPECT_EQ(log[2].data, std::vector<uint8_t>{0xFF});
    EXPECT_EQ(log[3].transport, TransportKind::Tcp);
    // Sequence numbers grow in the order of arrival. This compares the first entry with the last
    // one, not every pair in between.
    EXPECT_LT(log[0].seq, log[4].seq);
    // Shows that the logged command also took effect: the field was switched off by the data byte
    // 0x00.
    EXPECT_FALSE(r->RfOn());
}

}  // namespace
}  // namespace zv::sim::test
