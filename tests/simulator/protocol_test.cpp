// The simulated reader against the project's protocol library on every transport: the
// reader-information query, reboot and reconnection, the authentication gate, the answer
// to a standard frame when the reader wants the advanced one, every fault kind, the
// piggyback channel and the configuration commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"
#include "sim_test_util.h"
#include "simulator/reader_service.h"
#include "simulator/standard_commands.h"
#include "tests/common/real_time.h"

namespace zv::sim::test {
namespace {

constexpr uint32_t kUsbId = 0x00C0FFEE;

using zvtest::WaitUntil;

// Timeout of a request nobody answers: nothing has to happen in it, so it may be short.
constexpr int kSilenceMs = 1000;

std::vector<uint8_t> Key16() {
    return {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
}

// One simulated reader on one transport, reached through the protocol library.
class ReaderOverLibraries : public ::testing::TestWithParam<TransportKind> {
  protected:
    void SetUp() override {
        const auto base = (std::filesystem::temp_directory_path() / "zvsim-rlx-XXXXXX").string();
        std::vector<char> t(base.begin(), base.end());
        t.push_back('\0');
        ASSERT_TRUE(mkdtemp(t.data()));
        dir_ = t.data();
    }
    void TearDown() override {
        if (rh_ > 0) ZVRLX_DeleteReader(rh_);
        ClosePort();
        service_.reset();
        std::filesystem::remove_all(dir_);
    }

    void Start(ReaderOptions o, std::vector<FaultRule> faults = {}) {
        ServiceOptions s;
        s.reader = std::move(o);
        s.faults = std::move(faults);
        switch (GetParam()) {
            case TransportKind::Tcp:
                s.tcpPort = 0;
                break;
            case TransportKind::Serial:
                s.pty = true;
                break;
            case TransportKind::Usb:
                s.usbDeviceId = kUsbId;
                s.usbDeviceDir = dir_;
                setenv("ZVUSB_DEVICE_DIR", dir_.c_str(), 1);
                break;
            default:
                FAIL();
        }
        std::string error;
        service_ = ReaderService::Start(s, &error);
        ASSERT_TRUE(service_) << error;
        if (GetParam() == TransportKind::Serial) {
            setenv("ZVCOM_PORTS", ("7=" + service_->PtyPath()).c_str(), 1);
        }
        ASSERT_EQ(OpenPort(), 0);
        rh_ = ZVRLX_NewReader(port_);
        ASSERT_GT(rh_, 0);
        SetFrame("ADVANCED");
        // Boots and pauses run 20 times faster; an answer still gets a second of real time.
        SetTimeout(zvtest::AnswerTimeoutMs());
    }
    void SetTimeout(int programMs) {
        ASSERT_EQ(ZVRLX_SetReaderPara(rh_, "Timeout", std::to_string(programMs).c_str()), 0);
    }

    int OpenPort() {
        switch (GetParam()) {
            case TransportKind::Tcp:
                port_ = ZVTCP_Connect("127.0.0.1", service_->TcpPort());
                break;
            case TransportKind::Serial:
                port_ = ZVCOM_OpenPort("7");
                if (port_ > 0) {
                    ZVCOM_SetPortPara(port_, "Baud", std::to_string(Reader().Options().baud).c_str());
                    ZVCOM_SetPortPara(port_, "Frame", Reader().Options().charFrame.c_str());
                }
                break;
            case TransportKind::Usb:
                port_ = ZVUSB_OpenDevice(kUsbId);
                break;
            default:
                break;
        }
        return port_ > 0 ? 0 : port_;
    }
    void ClosePort() {
        if (port_ <= 0) return;
        switch (GetParam()) {
            case TransportKind::Tcp:
                ZVTCP_DisConnect(port_);
                break;
            case TransportKind::Serial:
                ZVCOM_ClosePort(port_);
                break;
            case TransportKind::Usb:
                ZVUSB_CloseDevice(port_);
                break;
            default:
                break;
        }
        port_ = 0;
    }
    // After a reboot: as the update procedures do, per transport, after a first pause. The
    // deadline is real time: a reader that comes back has to be given the time to do it.
    bool Reconnect(int64_t realMs = 10 * zvtest::kPeerRealMs) {
        os::SleepMs(500);
        switch (GetParam()) {
            case TransportKind::Tcp:
                ClosePort();
                if (!WaitUntil([&] { return OpenPort() == 0; }, realMs)) return false;
                ZVRLX_SetReaderPara(rh_, "PortHnd", std::to_string(port_).c_str());
                return true;
            case TransportKind::Usb:
                return WaitUntil([&] { return ZVUSB_IsDevicePresent(port_) == 1; }, realMs);
            default:
                return WaitUntil([&] { return ZVRLX_0x52_GetBaud(rh_, 0xFF) == 0; }, realMs);
        }
    }
    void SetFrame(const char* kind) { ASSERT_EQ(ZVRLX_SetReaderPara(rh_, "FrameSupport", kind), 0); }
    int ReaderInfo(uint8_t mode, std::vector<uint8_t>* data = nullptr) {
        uint8_t buf[2048];
        int n = 0;
        const int rc = ZVRLX_0x66_ReaderInfo(rh_, 0xFF, mode, buf, sizeof buf, &n);
        if (data) data->assign(buf, buf + std::max(n, 0));
        return rc;
    }
    SimulatedReader& Reader() { return service_->Reader(); }

    zvtest::ScopedTimeScale scale_{0.05};
    std::string dir_;
    std::unique_ptr<ReaderService> service_;
    int port_ = 0;
    int rh_ = 0;
};

TEST_P(ReaderOverLibraries, ReaderInformationQuery) {
    Start(Opts(84));
    std::vector<uint8_t> d;
    ASSERT_EQ(ReaderInfo(0x00, &d), 0);
    ASSERT_EQ(d.size(), 30u);
    EXPECT_EQ(d[4], 84);
    EXPECT_EQ(d[15], kFrameStandardBit | kFrameAdvancedBit);
    ASSERT_EQ(ReaderInfo(0xFF, &d), 0);
    EXPECT_EQ(d.size(), 1 + 31 * Reader().Profile().infoModes.size());

    // A standard frame cannot carry every mode at once: the reader asks for the advanced one.
    SetFrame("STANDARD");
    EXPECT_EQ(ReaderInfo(0xFF), ZVRLX_STATUS_WANTS_ADVANCED);
    EXPECT_EQ(ReaderInfo(0x10, &d), 0);

    uint8_t version[16];
    int n = 0;
    EXPECT_EQ(ZVRLX_0x65_SoftVersion(rh_, 0xFF, version, sizeof version, &n), 0);
    EXPECT_EQ(version[4], 84);
    EXPECT_EQ(Reader().CommandSequence(), (std::vector<uint8_t>{0x66, 0x66, 0x66, 0x66, 0x65}));
}

TEST_P(ReaderOverLibraries, AdvancedOnlyReaderAnswersStandardFramesWith0x80) {
    Start(Opts(94));
    SetFrame("STANDARD");
    EXPECT_EQ(ReaderInfo(0x00), ZVRLX_STATUS_WANTS_ADVANCED);
    EXPECT_EQ(ZVRLX_0x52_GetBaud(rh_, 0xFF), ZVRLX_STATUS_WANTS_ADVANCED);
    SetFrame("ADVANCED");
    std::vector<uint8_t> d;
    ASSERT_EQ(ReaderInfo(0x00, &d), 0);
    EXPECT_EQ(d[4], 94);
}

TEST_P(ReaderOverLibraries, RebootAndReconnect) {
    // The test looks at the reader while it boots: the boot keeps a second of real time.
    Start(Opts(84, [](ReaderOptions& o) {
        o.bootMs = static_cast<uint32_t>(zvtest::ProgramMsFor(zvtest::kPeerRealMs));
    }));
    const uint64_t boots = Reader().BootCount();
    EXPECT_EQ(ZVRLX_0x63_CPUReset(rh_, 0xFF), 0);
    EXPECT_NE(Reader().BootCount(), boots);
    // Booting: nothing answers.
    SetTimeout(kSilenceMs);
    EXPECT_LT(ZVRLX_0x52_GetBaud(rh_, 0xFF), 0);
    SetTimeout(zvtest::AnswerTimeoutMs());
    ASSERT_TRUE(Reconnect());
    EXPECT_EQ(ZVRLX_0x52_GetBaud(rh_, 0xFF), 0);
    EXPECT_EQ(ZVRLX_0x64_SystemReset(rh_, 0xFF, 0x01), 0);
    ASSERT_TRUE(Reconnect());
    EXPECT_EQ(ReaderInfo(0x00), 0);
}

TEST_P(ReaderOverLibraries, AuthenticationGate) {
    Start(Opts(84, [](ReaderOptions& o) {
        o.authKey = Key16();
        o.authKeyType = 0;
    }));
    EXPECT_EQ(ReaderInfo(0xFF), kStatusAuthRequired);
    auto wrong = Key16();
    wrong[0] ^= 0x80;
    EXPECT_EQ(ZVRLX_0xAE_ReaderAuthent(rh_, 0xFF, 0, 0, 16, wrong.data()), kStatusAuthRequired);
    EXPECT_EQ(ReaderInfo(0x00), kStatusAuthRequired);
    EXPECT_EQ(ZVRLX_0xAE_ReaderAuthent(rh_, 0xFF, 0, 0, 16, Key16().data()), 0);
    EXPECT_EQ(ReaderInfo(0xFF), 0);
    for (const auto& c : Reader().CommandLog())
        if (c.command == kCmdReaderAuth) {
            EXPECT_EQ(c.data, std::vector<uint8_t>(19, 0));
        }
}

TEST_P(ReaderOverLibraries, FaultsAsTheLibrarySeesThem) {
    Start(Opts(84),
          {*ParseFaultRule("0x66:noanswer@1", nullptr), *ParseFaultRule("0x66:badcheck@2", nullptr),
           *ParseFaultRule("0x66:status:0x84@3", nullptr), *ParseFaultRule("0x66:late:1000@4", nullptr),
           *ParseFaultRule("0x52:busy@3x3", nullptr)});
    SetTimeout(kSilenceMs);
    EXPECT_EQ(ReaderInfo(0x00), ZVRLX_ERR_TIMEOUT);
    SetTimeout(zvtest::AnswerTimeoutMs());
    // A wrong check may arrive with stale bytes of the timed-out answer still on the line;
    // whatever the library makes of it, it is an error.
    EXPECT_LT(ReaderInfo(0x00), 0);
    EXPECT_EQ(ReaderInfo(0x00), 0x84);
    // Late by 1000 ms: well inside the answer timeout.
    EXPECT_EQ(ReaderInfo(0x00), 0);
    std::vector<int> busy;
    for (int i = 0; i < 4; ++i) busy.push_back(ZVRLX_0x52_GetBaud(rh_, 0xFF));
    EXPECT_EQ(busy, (std::vector<int>{0x0F, 0x0F, 0x0F, 0}));
    // After each lost answer (none, a damaged one) a probe brought the line in step before the
    // next request went out.
    std::vector<std::pair<int, int>> log;
    for (const auto& c : Reader().CommandLog()) log.emplace_back(c.command, c.status);
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{0x66, -1},
                                                     {0x52, 0},
                                                     {0x66, 0},
                                                     {0x52, 0},
                                                     {0x66, 0x84},
                                                     {0x66, 0},
                                                     {0x52, 0x0F},
                                                     {0x52, 0x0F},
                                                     {0x52, 0x0F},
                                                     {0x52, 0}}));
}

// A reader that answers after the library gave up must not have that answer taken for the next
// request's, least of all by the transparent send of the firmware transfer, whose answers say no
// function: before the next request a probe brings the line in step, and the late answer that
// comes before the probe's is told apart as the lost request's.
TEST_P(ReaderOverLibraries, LateAnswerIsNeverTakenForTheNextRequest) {
    // Real time: the late answer must arrive well inside the wait, on a loaded machine too.
    os::SetTimeScale(1.0);
    Start(Opts(84), {*ParseFaultRule("0x66:late:5000@1", nullptr)});
    ASSERT_EQ(ZVRLX_SetReaderPara(rh_, "Timeout", "3000"), 0);
    std::vector<uint8_t> first;
    EXPECT_EQ(ReaderInfo(0x00, &first), ZVRLX_ERR_TIMEOUT);

    const std::vector<uint8_t> request = wire::BuildFrame(wire::FrameKind::Advanced, 0xFF, 0x66, {0x80});
    uint8_t reply[512];
    const int n = ZVRLX_SendTransparent(rh_, request.data(), static_cast<int>(request.size()) - 2, reply,
                                        sizeof reply, 1, 0);
    ASSERT_GT(n, 0);
    const auto answer = ParseAnswer(std::vector<uint8_t>(reply, reply + n));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 0);

    // Its own answer, that of mode 0x80, which a plain query gives again; not mode 0x00's.
    std::vector<uint8_t> mode80, mode00;
    ASSERT_EQ(ReaderInfo(0x80, &mode80), 0);
    ASSERT_EQ(ReaderInfo(0x00, &mode00), 0);
    ASSERT_NE(mode80, mode00);
    EXPECT_EQ(answer->data, mode80);
    char trace[64] = {};
    ASSERT_EQ(ZVRLX_GetReaderPara(rh_, "LastError", trace, sizeof trace), 0);
    EXPECT_STREQ(trace, "0");
}

// Two instances on one port (a port taken again by another part of the program), used from two
// threads: the first one's query is answered after it gave up, while the second one's is on its
// way. The second waits for the port's turn, the line is brought in step (the late answer told
// apart and kept for the first), and it gets its own answer, never the first one's.
TEST_P(ReaderOverLibraries, TwoInstancesOnOnePortNeverTakeEachOthersAnswers) {
    // Real time: the late answer must come well inside the second's wait, on a loaded machine too.
    os::SetTimeScale(1.0);
    Start(Opts(84), {*ParseFaultRule("0x66:late:800@1", nullptr)});
    const int other = ZVRLX_NewReader(port_);
    ASSERT_GT(other, 0);
    ASSERT_EQ(ZVRLX_SetReaderPara(other, "FrameSupport", "ADVANCED"), 0);
    ASSERT_EQ(ZVRLX_SetReaderPara(other, "Timeout", std::to_string(zvtest::AnswerTimeoutMs()).c_str()), 0);
    SetTimeout(500);
    Reader().ClearCommandLog();
    ASSERT_EQ(Reader().CommandLog().size(), 0u);

    int first = 1;
    std::thread a([&] { first = ReaderInfo(0x00); });
    ASSERT_TRUE(WaitUntil([&] { return !Reader().CommandLog().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint8_t buf[256];
    int length = 0;
    int second = 1;
    std::thread b([&] { second = ZVRLX_0x66_ReaderInfo(other, 0xFF, 0x80, buf, sizeof buf, &length); });
    a.join();
    b.join();
    EXPECT_EQ(first, ZVRLX_ERR_TIMEOUT);
    ASSERT_EQ(second, 0);
    // The late answer is the first one's, kept for it.
    uint8_t late[256];
    int lateLength = 0;
    ASSERT_EQ(ZVRLX_SyncLine(rh_, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength), 0);
    const auto lateAnswer = ParseAnswer(std::vector<uint8_t>(late, late + lateLength));
    ASSERT_TRUE(lateAnswer);
    std::vector<uint8_t> mode80, mode00;
    SetTimeout(zvtest::AnswerTimeoutMs());
    ASSERT_EQ(ReaderInfo(0x80, &mode80), 0);
    ASSERT_EQ(ReaderInfo(0x00, &mode00), 0);
    ASSERT_NE(mode80, mode00);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + length), mode80);
    EXPECT_EQ(lateAnswer->data, mode00);
    // A probe went between the two queries.
    const auto log = Reader().CommandLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].command, 0x66);
    EXPECT_EQ(log[1].command, 0x52);
    EXPECT_EQ(log[2].command, 0x66);
    ZVRLX_DeleteReader(other);
}

TEST_P(ReaderOverLibraries, DropAndNeverComeBack) {
    Start(Opts(84, [](ReaderOptions& o) { o.bootMs = 1000; }),
          {*ParseFaultRule("0x52:drop@1", nullptr), *ParseFaultRule("0x63:never", nullptr)});
    SetTimeout(kSilenceMs);
    EXPECT_LT(ZVRLX_0x52_GetBaud(rh_, 0xFF), 0);
    SetTimeout(zvtest::AnswerTimeoutMs());
    // TCP and USB lose the connection and open it again; a serial line has none to lose.
    ASSERT_TRUE(Reconnect());
    EXPECT_EQ(ZVRLX_0x52_GetBaud(rh_, 0xFF), 0);
    // From here on nothing answers any more.
    SetTimeout(kSilenceMs);
    EXPECT_LT(ZVRLX_0x63_CPUReset(rh_, 0xFF), 0);
    EXPECT_FALSE(Reconnect(os::ToRealMs(5000)));  // five boot times
    EXPECT_FALSE(Reader().IsUp());
}

TEST_P(ReaderOverLibraries, PiggybackToAPeripheralDevice) {
    Start(Opts(43));  // I/O board at 2 (channel 13), LED controller at 3 (channel 14)
    const uint8_t mode = 0x00;
    uint8_t frame[64];
    const int len = ZVRLX_BuildSendProtocol(rh_, 3, kCmdReaderInfo, &mode, 1, frame, sizeof frame, 0);
    ASSERT_GT(len, 0);
    uint8_t answer[256];
    int answerLen = 0;
    ASSERT_EQ(
        ZVRLX_0x9F_Piggyback_Command(rh_, 0xFF, 0, 14, 2, frame, len, answer, sizeof answer, &answerLen), 0);
    uint8_t status = 0xFF, command = 0;
    uint8_t data[64];
    int dataLen = 0;
    ASSERT_EQ(
        ZVRLX_SplitRecProtocol(rh_, answer, answerLen, &status, &command, data, sizeof data, &dataLen, 0), 0);
    EXPECT_EQ(command, kCmdReaderInfo);
    EXPECT_EQ(dataLen, 30);
    EXPECT_EQ(data[4], 14);
    // Nobody at address 3 on channel 13.
    EXPECT_EQ(
        ZVRLX_0x9F_Piggyback_Command(rh_, 0xFF, 0, 13, 2, frame, len, answer, sizeof answer, &answerLen),
        kStatusNoDeviceAnswer);
}

TEST_P(ReaderOverLibraries, ConfigurationCommands) {
    Start(Opts(84));
    uint8_t block[14];
    int n = 0;
    ASSERT_EQ(ZVRLX_0x80_ReadConfBlock(rh_, 0xFF, 0x80 | 2, block, sizeof block, &n), 0);
    EXPECT_EQ(n, 14);
    std::vector<uint8_t> mine(14, 0x3C);
    EXPECT_EQ(ZVRLX_0x81_WriteConfBlock(rh_, 0xFF, 0x80 | 2, mine.data(), 14), 0);
    uint8_t count = 0, size = 0;
    uint8_t records[64];
    ASSERT_EQ(
        ZVRLX_0x8A_ReadConfiguration(rh_, 0xFF, 2, 0, 1, 2, 2, &count, &size, records, sizeof records, 0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 14);
    EXPECT_EQ(std::vector<uint8_t>(records + 2, records + 16), mine);
    std::vector<uint8_t> write{0, 3};
    write.insert(write.end(), 14, 0x77);
    EXPECT_EQ(ZVRLX_0x8B_WriteConfiguration(rh_, 0xFF, 2, 0, 0, 1, 14, write.data(),
                                            static_cast<int>(write.size())),
              0);
    ASSERT_EQ(ZVRLX_0x80_ReadConfBlock(rh_, 0xFF, 3, block, sizeof block, &n), 0);  // RAM
    EXPECT_EQ(block[0], 0x77);
    uint8_t input = 0xAA;
    EXPECT_EQ(ZVRLX_0x74_ReadInput(rh_, 0xFF, &input), 0);
    EXPECT_EQ(input, 0);
    EXPECT_EQ(ZVRLX_0x6A_RFOnOff(rh_, 0xFF, 0x00), 0);
    uint8_t diag[64];
    EXPECT_EQ(ZVRLX_0x6E_RdDiag(rh_, 0xFF, 0x04, nullptr, 0, diag, sizeof diag, &n), 0);
    EXPECT_EQ(n, 30);
}

INSTANTIATE_TEST_SUITE_P(Transports, ReaderOverLibraries,
                         ::testing::Values(TransportKind::Tcp, TransportKind::Serial, TransportKind::Usb),
                         [](const auto& info) { return std::string(TransportName(info.param)); });

}  // namespace
}  // namespace zv::sim::test
