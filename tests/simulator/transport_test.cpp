// The simulated reader end to end on each transport: TCP through the TCP library, the
// pseudo-terminal through the serial library, and the USB device socket; resets and the
// connection-level faults on each.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvtcp.h"
#include "sim_test_util.h"
#include "simulator/reader_service.h"
#include "simulator/standard_commands.h"
#include "tests/common/real_time.h"

namespace zv::sim::test {
namespace {

// A terminal that answers ">" plus what it got, and ends after a carriage return.
class EchoTerminal : public RawSession {
  public:
    std::vector<uint8_t> OnBytes(const uint8_t* data, size_t size) override {
        std::vector<uint8_t> out(1 + size, '>');
        std::copy(data, data + size, out.begin() + 1);
        if (size && data[size - 1] == '\r') done_ = true;
        return out;
    }
    bool Finished() const override { return done_; }

  private:
    bool done_ = false;
};

// A terminal that ends with the first carriage return, taking the bytes up to it.
class LineTerminal : public RawSession {
  public:
    std::vector<uint8_t> OnBytes(const uint8_t* data, size_t size) override {
        const uint8_t* end = std::find(data, data + size, '\r');
        done_ = end != data + size;
        taken_ = static_cast<size_t>(end - data) + (done_ ? 1 : 0);
        return {data, data + taken_};
    }
    bool Finished() const override { return done_; }
    size_t Taken() const override { return taken_; }

  private:
    bool done_ = false;
    size_t taken_ = 0;
};

std::unique_ptr<ReaderService> StartService(ServiceOptions o) {
    std::string error;
    auto s = ReaderService::Start(o, &error);
    EXPECT_TRUE(s) << error;
    return s;
}

using zvtest::AnswerTimeoutMs;
using zvtest::WaitUntil;

// A boot long enough for the test to look at the reader while it is down: the test's own
// thread has to act inside it, so it keeps a second of real time.
void BootForASecond(ReaderOptions& o) {
    o.bootMs = static_cast<uint32_t>(zvtest::ProgramMsFor(zvtest::kPeerRealMs));
}

// ---------------------------------------------------------------- TCP

class TcpTransport : public ::testing::Test {
  protected:
    void TearDown() override {
        if (socket_ > 0) ZVTCP_DisConnect(socket_);
    }

    void Start(ReaderOptions o, std::vector<FaultRule> faults = {}) {
        ServiceOptions s;
        s.reader = std::move(o);
        s.tcpPort = 0;
        s.faults = std::move(faults);
        service_ = StartService(s);
        ASSERT_TRUE(service_);
        ASSERT_NE(service_->TcpPort(), 0);
    }
    int Connect() { return ZVTCP_Connect("127.0.0.1", service_->TcpPort()); }

    // One request through the TCP library; the answer or the library's error.
    int Transceive(uint8_t command, std::vector<uint8_t> data, Answer* answer,
                   int timeoutMs = AnswerTimeoutMs()) {
        ZVTCP_SetSocketPara(socket_, "Timeout", std::to_string(timeoutMs).c_str());
        const auto frame = Request(command, std::move(data));
        uint8_t buf[4096];
        const int n =
            ZVTCP_Transceive(socket_, frame.data(), static_cast<int>(frame.size()), buf, sizeof buf);
        if (n <= 0) return n;
        auto a = ParseAnswer(std::vector<uint8_t>(buf, buf + n));
        if (!a) return -1;
        if (answer) *answer = *a;
        return n;
    }

    zvtest::ScopedTimeScale scale_{0.01};
    std::unique_ptr<ReaderService> service_;
    int socket_ = 0;
};

TEST_F(TcpTransport, AnswersReaderInformationThroughTheTcpLibrary) {
    Start(Opts(84));
    socket_ = Connect();
    ASSERT_GT(socket_, 0);
    Answer a;
    ASSERT_GT(Transceive(kCmdReaderInfo, {0x00}, &a), 0);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.data[4], 84);
    ASSERT_GT(Transceive(kCmdReaderInfo, {0xFF}, &a), 0);
    EXPECT_EQ(a.data[0], service_->Reader().Profile().infoModes.size());
    EXPECT_EQ(service_->Reader().CommandSequence(), (std::vector<uint8_t>{0x66, 0x66}));
    EXPECT_EQ(service_->Reader().CommandLog()[0].transport, TransportKind::Tcp);
}

TEST_F(TcpTransport, ResetClosesTheConnectionAndRefusesConnectionsUntilBooted) {
    Start(Opts(84, BootForASecond));
    socket_ = Connect();
    ASSERT_GT(socket_, 0);
    Answer a;
    ASSERT_GT(Transceive(kCmdCpuReset, {}, &a), 0);
    EXPECT_EQ(a.status, 0);
    EXPECT_TRUE(WaitUntil([&] { return ZVTCP_GetSocketState(socket_) == 0; }));
    ZVTCP_DisConnect(socket_);
    socket_ = 0;
    EXPECT_EQ(Connect(), ZVTCP_ERR_REFUSED);

    EXPECT_TRUE(WaitUntil([&] { return (socket_ = Connect()) > 0; }));
    ASSERT_GT(Transceive(kCmdGetBaud, {}, &a), 0);
    EXPECT_EQ(a.status, 0);
}

TEST_F(TcpTransport, HostReconnectingOnTheResetAnswerIsRefusedUntilBootedThenServed) {
    // The host closes and connects again the moment the reset's answer is in, as the reader
    // library does. Refused while the reader boots; a connection that is made is served,
    // never one from the listener of before the reset that closes under the host. Several
    // rounds, because a listener closed a little late lets most rounds slip through.
    Start(Opts(84, [](ReaderOptions& o) { o.bootMs = 1000; }));  // 10 ms real at this scale
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        socket_ = Connect();
        ASSERT_GT(socket_, 0);
        Answer a;
        ASSERT_GT(Transceive(kCmdCpuReset, {}, &a), 0);
        ASSERT_EQ(a.status, 0);
        ZVTCP_DisConnect(socket_);
        socket_ = 0;
        bool refusedOnly = true;
        ASSERT_TRUE(WaitUntil([&] {
            socket_ = Connect();
            refusedOnly = refusedOnly && (socket_ > 0 || socket_ == ZVTCP_ERR_REFUSED);
            return socket_ > 0 || !refusedOnly;
        }));
        ASSERT_TRUE(refusedOnly) << socket_;
        ASSERT_GT(Transceive(kCmdGetBaud, {}, &a), 0);
        EXPECT_EQ(a.status, 0);
        ZVTCP_DisConnect(socket_);
        socket_ = 0;
    }
}

TEST_F(TcpTransport, NextHostIsServedAsSoonAsTheLastOneHasGone) {
    Start(Opts(84));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        socket_ = Connect();
        ASSERT_GT(socket_, 0);
        Answer a;
        ASSERT_GT(Transceive(kCmdGetBaud, {}, &a), 0);
        EXPECT_EQ(a.status, 0);
        ZVTCP_DisConnect(socket_);
        socket_ = 0;
    }
}

TEST_F(TcpTransport, OneClientAtATime) {
    Start(Opts(84));
    socket_ = Connect();
    ASSERT_GT(socket_, 0);
    const int second = Connect();
    if (second > 0) {
        EXPECT_TRUE(WaitUntil([&] { return ZVTCP_GetSocketState(second) == 0; }));
        ZVTCP_DisConnect(second);
    }
    Answer a;
    EXPECT_GT(Transceive(kCmdGetBaud, {}, &a), 0);
}

TEST_F(TcpTransport, ConnectionFaults) {
    // Late by a second of real time: a 20-ms timeout misses it even when this thread stalls,
    // and the answer is then waited for, not timed.
    const std::string late = "0x66:late:" + std::to_string(zvtest::ProgramMsFor(zvtest::kPeerRealMs)) + "@2";
    Start(Opts(84), {*ParseFaultRule("0x66:noanswer@1", nullptr), *ParseFaultRule(late, nullptr),
                     *ParseFaultRule("0x66:badcheck@3", nullptr), *ParseFaultRule("0x66:drop@4", nullptr)});
    socket_ = Connect();
    ASSERT_GT(socket_, 0);
    Answer a;
    EXPECT_EQ(Transceive(kCmdReaderInfo, {0x00}, &a, 2000), ZVTCP_ERR_TIMEOUT);  // no answer
    EXPECT_EQ(Transceive(kCmdReaderInfo, {0x00}, &a, 2000), ZVTCP_ERR_TIMEOUT);  // late
    uint8_t buf[256];
    ZVTCP_SetSocketPara(socket_, "Timeout", std::to_string(AnswerTimeoutMs()).c_str());
    int lateBytes = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (lateBytes = ZVTCP_Receive(socket_, buf, sizeof buf)) != ZVTCP_ERR_TIMEOUT; }));
    ASSERT_GT(lateBytes, 0);
    EXPECT_EQ(ParseAnswer(std::vector<uint8_t>(buf, buf + lateBytes))->status, 0);
    // bad check: the bytes arrive but do not check
    const auto frame = Request(kCmdReaderInfo, {0x00});
    const int bad = ZVTCP_Transceive(socket_, frame.data(), static_cast<int>(frame.size()), buf, sizeof buf);
    if (bad > 0) {
        EXPECT_EQ(wire::ParseFrame(buf, static_cast<size_t>(bad), nullptr), wire::kErrCrc);
    }
    // drop: the reader closes the connection but stays up
    Transceive(kCmdReaderInfo, {0x00}, &a, 2000);
    EXPECT_TRUE(WaitUntil([&] { return ZVTCP_GetSocketState(socket_) == 0; }));
    ZVTCP_DisConnect(socket_);
    socket_ = Connect();
    ASSERT_GT(socket_, 0);
    ASSERT_GT(Transceive(kCmdReaderInfo, {0x00}, &a), 0);
    EXPECT_EQ(a.status, 0);
}

// Frames are answered in order however the bytes of the stream arrive: whole, two in one read,
// one cut anywhere, a piece of the next behind a whole one, noise before one.
TEST_F(TcpTransport, FramesAreAnsweredHoweverTheirBytesArrive) {
    const auto info = Request(kCmdReaderInfo, {0x00});
    const auto baud = Request(kCmdGetBaud);
    std::vector<uint8_t> stream = info;
    stream.insert(stream.end(), baud.begin(), baud.end());
    const size_t first = info.size();
    struct Row {
        const char* what;
        bool noise;                // a byte that begins no frame goes first
        std::vector<size_t> cuts;  // where the stream (after the noise) is cut into writes
    };
    const Row rows[] = {
        {"two frames in one write", false, {}},
        {"one frame a write", false, {first}},
        {"the first cut in its header", false, {2, first}},
        {"the first cut in its data", false, {first - 3}},
        {"a piece of the second behind the first", false, {first + 4}},
        {"byte by byte at the end", false, {stream.size() - 2, stream.size() - 1}},
        {"noise first", true, {first}},
    };
    Start(Opts(84));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        socket_ = Connect();
        ASSERT_GT(socket_, 0);
        ZVTCP_SetSocketPara(socket_, "Timeout", std::to_string(AnswerTimeoutMs()).c_str());
        std::vector<uint8_t> bytes = stream;
        if (row.noise) bytes.insert(bytes.begin(), 0x01);
        size_t at = 0;
        std::vector<size_t> ends = row.cuts;
        ends.push_back(stream.size());
        for (size_t end : ends) {
            end += row.noise ? 1 : 0;
            ASSERT_EQ(ZVTCP_Transmit(socket_, bytes.data() + at, static_cast<int>(end - at)), int(end - at));
            at = end;
            // Apart in time, so that the reader reads the pieces apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The two answers, as they come.
        std::vector<uint8_t> answers;
        int length = 0;
        uint8_t buf[512];
        for (int i = 0; i < 4; ++i) {
            length = wire::ExpectedFrameLength(answers.data(), answers.size());
            if (length > 0 && answers.size() > static_cast<size_t>(length) &&
                wire::ParseFrame(answers.data() + length, answers.size() - length, nullptr) > 0)
                break;
            const int n = ZVTCP_Receive(socket_, buf, sizeof buf);
            ASSERT_GT(n, 0);
            answers.insert(answers.end(), buf, buf + n);
        }
        ASSERT_GT(length, 0);
        ASSERT_LT(static_cast<size_t>(length), answers.size());
        const auto a = ParseAnswer({answers.begin(), answers.begin() + length});
        const auto b = ParseAnswer({answers.begin() + length, answers.end()});
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->command, kCmdReaderInfo);
        EXPECT_EQ(b->command, kCmdGetBaud);
        ZVTCP_DisConnect(socket_);
        socket_ = 0;
    }
}

TEST_F(TcpTransport, NeverComingBackRefusesForGood) {
    Start(Opts(84, [](ReaderOptions& o) { o.bootMs = 100; }), {*ParseFaultRule("0x63:never", nullptr)});
    socket_ = Connect();
    ASSERT_GT(socket_, 0);
    EXPECT_LT(Transceive(kCmdCpuReset, {}, nullptr, 2000), 0);
    EXPECT_TRUE(WaitUntil([&] { return Connect() == ZVTCP_ERR_REFUSED; }));
    os::SleepMs(5000);  // fifty boot times
    EXPECT_EQ(Connect(), ZVTCP_ERR_REFUSED);
}

// ---------------------------------------------------------------- serial (pseudo-terminal)

class SerialTransport : public ::testing::Test {
  protected:
    void TearDown() override {
        if (port_ > 0) ZVCOM_ClosePort(port_);
    }

    void Start(ReaderOptions o) {
        ServiceOptions s;
        s.reader = std::move(o);
        s.pty = true;
        service_ = StartService(s);
        ASSERT_TRUE(service_);
        ASSERT_FALSE(service_->PtyPath().empty());
        const std::string map = "7=" + service_->PtyPath();
        setenv("ZVCOM_PORTS", map.c_str(), 1);
        port_ = ZVCOM_OpenPort("7");
        ASSERT_GT(port_, 0);
    }
    void Line(const char* baud, const char* frame) {
        ASSERT_EQ(ZVCOM_SetPortPara(port_, "Baud", baud), 0);
        ASSERT_EQ(ZVCOM_SetPortPara(port_, "Frame", frame), 0);
    }
    int Transceive(uint8_t command, std::vector<uint8_t> data, Answer* answer, uint8_t busAddress = 0xFF,
                   int timeoutMs = AnswerTimeoutMs()) {
        ZVCOM_SetPortPara(port_, "Timeout", std::to_string(timeoutMs).c_str());
        const auto frame = Request(command, std::move(data), wire::FrameKind::Advanced, busAddress);
        uint8_t buf[4096];
        const int n = ZVCOM_Transceive(port_, frame.data(), static_cast<int>(frame.size()), buf, sizeof buf);
        if (n <= 0) return n;
        auto a = ParseAnswer(std::vector<uint8_t>(buf, buf + n));
        if (!a) return -1;
        if (answer) *answer = *a;
        return n;
    }

    zvtest::ScopedTimeScale scale_{0.01};
    std::unique_ptr<ReaderService> service_;
    int port_ = 0;
};

TEST_F(SerialTransport, AnswersOnlyAtItsBaudRateFrameAndBusAddress) {
    Start(Opts(84, [](ReaderOptions& o) {
        o.baud = 115200;
        o.charFrame = "8O1";
        o.busAddress = 5;
    }));
    Answer a;
    // The reader judges a request by the line it finds when it reads the bytes: a request on
    // a wrong line is given the time to be read, and dropped, before the line changes again.
    Line("38400", "8O1");
    EXPECT_EQ(Transceive(kCmdGetBaud, {}, &a, 5), ZVCOM_ERR_TIMEOUT);
    Line("115200", "8E1");
    EXPECT_EQ(Transceive(kCmdGetBaud, {}, &a, 5), ZVCOM_ERR_TIMEOUT);
    Line("115200", "8O1");
    EXPECT_EQ(Transceive(kCmdGetBaud, {}, &a, 4, 1000), ZVCOM_ERR_TIMEOUT);
    ASSERT_GT(Transceive(kCmdGetBaud, {}, &a, 5), 0);
    EXPECT_EQ(a.status, 0);
    ASSERT_GT(Transceive(kCmdReaderInfo, {0x00}, &a, 0xFF), 0);
    ASSERT_GE(a.data.size(), 5u);
    EXPECT_EQ(a.data[4], 84);
    // Only the frames the reader could hear are in its log.
    EXPECT_EQ(service_->Reader().CommandSequence(), (std::vector<uint8_t>{0x52, 0x66}));
    EXPECT_EQ(service_->Reader().CommandLog()[0].transport, TransportKind::Serial);
}

TEST_F(SerialTransport, SilentWhileRebooting) {
    Start(Opts(84, BootForASecond));
    Line("38400", "8E1");
    Answer a;
    ASSERT_GT(Transceive(kCmdSystemReset, {0x00}, &a), 0);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(Transceive(kCmdGetBaud, {}, &a, 0xFF, 1000), ZVCOM_ERR_TIMEOUT);
    ASSERT_TRUE(WaitUntil([&] { return service_->Reader().IsUp(); }));
    ASSERT_GT(Transceive(kCmdGetBaud, {}, &a), 0);
    EXPECT_EQ(a.status, 0);
}

TEST_F(SerialTransport, RawSessionTakesTheLineUntilItEnds) {
    Start(Opts(84));
    Line("38400", "8E1");
    service_->Reader().StartRawSession(std::make_unique<EchoTerminal>());
    ASSERT_EQ(ZVCOM_SetPortPara(port_, "UseUlvo", "0"), 0);
    ZVCOM_SetPortPara(port_, "Timeout", std::to_string(AnswerTimeoutMs()).c_str());
    const uint8_t text[] = {'R', 'E', 'S', 'E', 'T', '\r'};
    ASSERT_EQ(ZVCOM_Transmit(port_, text, sizeof text), static_cast<int>(sizeof text));
    uint8_t buf[64];
    const int n = ZVCOM_Receive(port_, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, buf + std::max(n, 0)), ">RESET\r");
    EXPECT_FALSE(service_->Reader().InRawSession());
    ASSERT_EQ(ZVCOM_SetPortPara(port_, "UseUlvo", "1"), 0);
    Answer a;
    ASSERT_GT(Transceive(kCmdGetBaud, {}, &a), 0);  // frames again
    EXPECT_EQ(a.status, 0);
}

// A host that sends its next frame right behind the carriage return that ends the session (as a
// busy machine's reader thread finds them, in one read): the frame is the firmware's, answered.
TEST_F(SerialTransport, BytesBehindTheEndOfARawSessionAreTheFirmwares) {
    Start(Opts(84));
    Line("38400", "8E1");
    service_->Reader().StartRawSession(std::make_unique<LineTerminal>());
    std::vector<uint8_t> bytes{'R', 'E', 'S', 'E', 'T', '\r'};
    const auto frame = Request(kCmdGetBaud, {});
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    ASSERT_EQ(ZVCOM_SetPortPara(port_, "UseUlvo", "0"), 0);
    ASSERT_EQ(ZVCOM_Transmit(port_, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    EXPECT_TRUE(WaitUntil([&] { return service_->Reader().CommandSequence() == std::vector<uint8_t>{0x52}; }))
        << "the frame behind RESET was dropped";
    EXPECT_FALSE(service_->Reader().InRawSession());
}

TEST_F(SerialTransport, AdvancedOnlyReaderAnswersTheStandardFrameWith0x80) {
    Start(Opts(94));
    Line("38400", "8E1");
    ZVCOM_SetPortPara(port_, "Timeout", std::to_string(AnswerTimeoutMs()).c_str());
    const auto frame = Request(kCmdGetBaud, {}, wire::FrameKind::Standard);
    uint8_t buf[64];
    const int n = ZVCOM_Transceive(port_, frame.data(), static_cast<int>(frame.size()), buf, sizeof buf);
    ASSERT_GT(n, 0);
    auto a = ParseAnswer(std::vector<uint8_t>(buf, buf + n));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, wire::FrameKind::Standard);
    EXPECT_EQ(a->status, kStatusWantsAdvancedFrame);
}

// ---------------------------------------------------------------- USB device

class UsbTransport : public ::testing::Test {
  protected:
    void SetUp() override {
        auto tmpl = (std::filesystem::temp_directory_path() / "zvsim-usb-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir_ = tmpl;
    }
    void TearDown() override {
        if (fd_ >= 0) close(fd_);
        service_.reset();
        std::filesystem::remove_all(dir_);
    }

    void Start(ReaderOptions o) {
        ServiceOptions s;
        s.reader = std::move(o);
        s.usbDeviceId = 0xA1B2;
        s.usbDeviceDir = dir_;
        service_ = StartService(s);
        ASSERT_TRUE(service_);
    }
    std::string Path() const { return dir_ + "/0000A1B2.usbdev"; }
    bool Present() const {
        struct stat st;
        return stat(Path().c_str(), &st) == 0;
    }
    // Connects and reads the info packet.
    bool Open(std::string* info = nullptr) {
        fd_ = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::snprintf(sa.sun_path, sizeof sa.sun_path, "%s", Path().c_str());
        if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        auto packet = Receive(3000);
        if (packet.empty() || packet[0] != wire::usb::kChannelInfo) return false;
        if (info) info->assign(packet.begin() + 1, packet.end());
        return true;
    }
    std::vector<uint8_t> Receive(int realMs) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, realMs) <= 0) return {};
        std::vector<uint8_t> buf(70000);
        const ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }
    std::optional<Answer> Exchange(uint8_t command, std::vector<uint8_t> data, int realMs = 3000) {
        std::vector<uint8_t> packet{wire::usb::kChannelProtocol};
        const auto frame = Request(command, std::move(data));
        packet.insert(packet.end(), frame.begin(), frame.end());
        if (send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size()))
            return {};
        auto reply = Receive(realMs);
        if (reply.size() < 2 || reply[0] != wire::usb::kChannelProtocol) return {};
        return ParseAnswer(std::vector<uint8_t>(reply.begin() + 1, reply.end()));
    }

    zvtest::ScopedTimeScale scale_{0.01};
    std::string dir_;
    std::unique_ptr<ReaderService> service_;
    int fd_ = -1;
};

TEST_F(UsbTransport, DevicePublishesItsInfoAndAnswers) {
    Start(Opts(84));
    ASSERT_TRUE(Present());
    std::string info;
    ASSERT_TRUE(Open(&info));
    auto values = wire::usb::ParseInfo(reinterpret_cast<const uint8_t*>(info.data()), info.size());
    EXPECT_EQ(values["Device-ID"], "0000A1B2");
    EXPECT_EQ(values["Device-Name"], "RM-84");
    auto a = Exchange(kCmdReaderInfo, {0x00});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->data[4], 84);
    EXPECT_EQ(service_->Reader().CommandLog()[0].transport, TransportKind::Usb);
}

TEST_F(UsbTransport, ResetRemovesTheDeviceUntilBooted) {
    Start(Opts(84, BootForASecond));
    ASSERT_TRUE(Open());
    auto a = Exchange(kCmdCpuReset, {});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 0);
    EXPECT_TRUE(WaitUntil([&] { return !Present(); }));
    EXPECT_TRUE(Receive(3000).empty());  // the connection ended
    close(fd_);
    fd_ = -1;
    EXPECT_TRUE(WaitUntil([&] { return Present(); }));
    ASSERT_TRUE(Open());
    a = Exchange(kCmdGetBaud, {});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 0);
}

TEST_F(UsbTransport, ResetAnswerComesAfterTheDeviceHasLeft) {
    // A host that looks for the device the moment the reset's answer is in must not find
    // the old socket (it would close under the host); the device it finds after the boot
    // takes it. Several rounds, because a socket withdrawn a little late lets most slip.
    Start(Opts(84, [](ReaderOptions& o) { o.bootMs = 1000; }));  // 10 ms real at this scale
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Open());
        auto a = Exchange(kCmdCpuReset, {});
        ASSERT_TRUE(a);
        ASSERT_EQ(a->status, 0);
        // Present now only if the reader has booted in the meantime.
        const bool present = Present();
        EXPECT_TRUE(!present || service_->Reader().IsUp());
        close(fd_);
        fd_ = -1;
        ASSERT_TRUE(WaitUntil([&] { return Present(); }));
        ASSERT_TRUE(Open());
        a = Exchange(kCmdGetBaud, {});
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 0);
        close(fd_);
        fd_ = -1;
    }
}

TEST_F(UsbTransport, NextHostIsTakenAsSoonAsTheLastOneHasGone) {
    // A host closes the device and the next one opens it at once, before the device's
    // thread has looked at the old connection again.
    Start(Opts(84));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Open());
        auto a = Exchange(kCmdGetBaud, {});
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 0);
        close(fd_);
        fd_ = -1;
    }
}

TEST_F(UsbTransport, SecondHostIsTurnedAwayWhileTheFirstIsThere) {
    Start(Opts(84));
    ASSERT_TRUE(Open());
    const int first = fd_;
    fd_ = -1;
    EXPECT_FALSE(Open());  // the device ends the second connection without its info packet
    if (fd_ >= 0) close(fd_);
    fd_ = first;
    auto a = Exchange(kCmdGetBaud, {});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 0);
}

TEST_F(UsbTransport, RawChannelReachesTheRawSession) {
    Start(Opts(84));
    ASSERT_TRUE(Open());
    service_->Reader().StartRawSession(std::make_unique<EchoTerminal>());
    const std::vector<uint8_t> packet{wire::usb::kChannelRaw, 'A', '\r'};
    ASSERT_EQ(send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL), 3);
    EXPECT_EQ(Receive(3000), (std::vector<uint8_t>{wire::usb::kChannelRaw, '>', 'A', '\r'}));
    EXPECT_FALSE(service_->Reader().InRawSession());
}

TEST_F(UsbTransport, DropFaultEndsTheConnection) {
    Start(Opts(84));
    service_->Reader().AddFault(*ParseFaultRule("0x52:drop", nullptr));
    ASSERT_TRUE(Open());
    EXPECT_FALSE(Exchange(kCmdGetBaud, {}));
    close(fd_);
    fd_ = -1;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Exchange(kCmdGetBaud, {})->status, 0);
}

}  // namespace
}  // namespace zv::sim::test
