// Protocol library against a scripted reader on TCP loopback.
#include "platform/zvrlx.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlib_test_util.h"
#include "hostlibs/wire/wire.h"
#include "platform/os/paths.h"
#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvfu.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"
#include "tests/common/real_time.h"

namespace {

using zv::wire::FrameKind;
using Bytes = std::vector<uint8_t>;

// Answers each request frame with what the handler returns (nothing: no answer).
class ScriptedReader {
  public:
    using Handler = std::function<Bytes(const zv::wire::Frame&, const Bytes& raw)>;
    explicit ScriptedReader(Handler handler) : handler_(std::move(handler)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(listener_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedReader() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int Port() const { return port_; }
    std::vector<Bytes> Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // From a handler: sends `answer` delayMs after now (the handler returns nothing then).
    void AnswerLater(Bytes answer, int delayMs) {
        later_.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), std::move(answer)});
    }
    // From a handler: closes the connection delayMs after now (a reader that restarts).
    void CloseLater(int delayMs) {
        later_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), {}, true});
    }
    // Late answers sent so far.
    int LateAnswersSent() const { return lateSent_; }

  private:
    void Serve() {
        int client = -1;
        Bytes buffer;
        while (!stop_) {
            if (client < 0) {
                struct pollfd pfd = {listener_, POLLIN, 0};
                if (poll(&pfd, 1, 10) > 0) client = accept(listener_, nullptr, nullptr);
                continue;
            }
            if (SendDueAnswers(client)) {
                close(client);
                client = -1;
                continue;
            }
            struct pollfd pfd = {client, POLLIN, 0};
            if (poll(&pfd, 1, 10) <= 0) continue;
            uint8_t chunk[4096];
            ssize_t n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) {
                close(client);
                client = -1;
                continue;
            }
            buffer.insert(buffer.end(), chunk, chunk + n);
            zv::wire::Frame frame;
            int length;
            while ((length = zv::wire::ParseFrame(buffer.data(), buffer.size(), &frame)) > 0) {
                Bytes raw(buffer.begin(), buffer.begin() + length);
                zv::wire::ParseFrame(raw.data(), raw.size(), &frame);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.push_back(raw);
                }
                Bytes answer = handler_(frame, raw);
                if (!answer.empty()) send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                buffer.erase(buffer.begin(), buffer.begin() + length);
            }
            if (length < 0) buffer.clear();
        }
        if (client >= 0) close(client);
    }

    // True when a due close ends the connection.
    bool SendDueAnswers(int client) {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = later_.begin(); it != later_.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            if (it->close) {
                later_.erase(it);
                return true;
            }
            send(client, it->answer.data(), it->answer.size(), MSG_NOSIGNAL);
            ++lateSent_;
            it = later_.erase(it);
        }
        return false;
    }

    struct Later {
        std::chrono::steady_clock::time_point due;
        Bytes answer;
        bool close = false;
    };
    Handler handler_;
    std::vector<Later> later_;  // the serving thread's own
    std::atomic<int> lateSent_{0};
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Bytes> received_;
};

// A reader that answers every command with status 0 in the request's frame kind; 0x66 gives
// 30 bytes of the mode, 0x9F a device answer, 0x52 says "advanced frame needed" to
// standard frames.
Bytes DefaultReader(const zv::wire::Frame& f, const Bytes&) {
    switch (f.command) {
        case 0x52:
            return zv::wire::BuildAnswer(f.kind, 0x07, 0x52, f.kind == FrameKind::Standard ? 0x80 : 0x00, {});
        case 0x66:
            return zv::wire::BuildAnswer(f.kind, 0x07, 0x66, 0x00, Bytes(30, f.body[0]));
        case 0x8A: {
            Bytes data = {2, 4, 0x00, 0x05, 1, 2, 3, 4, 0x00, 0x06, 5, 6, 7, 8};
            return zv::wire::BuildAnswer(f.kind, 0x07, 0x8A, 0x00, data);
        }
        case 0x22:
            return zv::wire::BuildAnswer(f.kind, 0x07, 0x22, 0x00, {0x81, 0x02, 0x00, 0x01, 0xAA, 0xBB});
        case 0x0F:
            return zv::wire::BuildAnswer(FrameKind::Advanced, 0x07, 0x0F, 0x00, {0x01, 0x00, 0x0B, 0xB8});
        case 0x9F: {
            // body: mode, channel, variant, inner frame; the device answers 0x66 with 13 bytes.
            zv::wire::Frame inner;
            zv::wire::ParseFrame(f.body + 3, f.bodyLength - 3, &inner);
            Bytes device =
                zv::wire::BuildAnswer(inner.kind, inner.busAddress, inner.command, 0x00, Bytes(13, 0x44));
            return zv::wire::BuildAnswer(f.kind, 0x07, 0x9F, 0x00, device);
        }
        default:
            return zv::wire::BuildAnswer(f.kind, 0x07, f.command, 0x00, {});
    }
}

class ProtocolLibrary : public ::testing::Test {
  protected:
    void Connect(ScriptedReader& reader) {
        port_ = ZVTCP_Connect("127.0.0.1", reader.Port());
        ASSERT_GT(port_, 0);
        reader_ = ZVRLX_NewReader(port_);
        ASSERT_GT(reader_, 0);
    }
    void TearDown() override {
        if (reader_ > 0) ZVRLX_DeleteReader(reader_);
        if (port_ > 0) ZVTCP_DisConnect(port_);
    }
    std::string Para(const char* name) {
        char value[512] = {};
        EXPECT_EQ(0, ZVRLX_GetReaderPara(reader_, name, value, sizeof value)) << name;
        return value;
    }
    int port_ = 0;
    int reader_ = 0;
};

TEST_F(ProtocolLibrary, InstancesAndParametersWithoutCase) {
    int a = ZVRLX_NewReader(0);
    int b = ZVRLX_NewReader(0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    EXPECT_EQ(a, ZVRLX_GetReaderList(0));
    EXPECT_EQ(b, ZVRLX_GetReaderList(a));
    reader_ = a;
    struct {
        const char* name;
        const char* value;
        int result;
        const char* readBack;
    } cases[] = {
        {"PortHnd", "536870917", 0, "536870917"},
        {"porthnd", "0", 0, "0"},
        {"FRAMESUPPORT", "advanced", 0, "ADVANCED"},
        {"FrameSupport", "Standard", 0, "STANDARD"},
        {"frameSupport", "fast", ZVRLX_ERR_PARAMETER_VALUE, "STANDARD"},
        {"ReaderType", "303", 0, "303"},
        {"readertype", "70000", ZVRLX_ERR_PARAMETER_VALUE, "303"},
        {"LOGPROT", "1", 0, "1"},
        {"logprot", "2", ZVRLX_ERR_PARAMETER_VALUE, "1"},
        {"LogFile", "0", 0, "0"},
        {"LOGFILENAME", "trace.txt", 0, "trace.txt"},
        {"Timeout", "250", 0, "250"},
        {"timeout", "100000", ZVRLX_ERR_PARAMETER_VALUE, "250"},
        {"SENDSTR", "00", ZVRLX_ERR_READ_ONLY, ""},
        {"RecBusAdr", "1", ZVRLX_ERR_READ_ONLY, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, ZVRLX_SetReaderPara(a, c.name, c.value)) << c.name << "=" << c.value;
        EXPECT_EQ(c.readBack, Para(c.name)) << c.name;
    }
    char value[8];
    EXPECT_EQ(ZVRLX_ERR_UNKNOWN_PARAMETER, ZVRLX_SetReaderPara(a, "Colour", "1"));
    EXPECT_EQ(ZVRLX_ERR_UNKNOWN_PARAMETER, ZVRLX_GetReaderPara(a, "Colour", value, sizeof value));
    EXPECT_EQ(ZVRLX_ERR_BUFFER_TOO_SMALL, ZVRLX_GetReaderPara(a, "FrameSupport", value, 4));
    EXPECT_EQ(ZVRLX_ERR_NULL_POINTER, ZVRLX_SetReaderPara(a, nullptr, "1"));
    EXPECT_EQ(0, ZVRLX_PI_SetPortPara(a, "Baud", "38400"));
    EXPECT_EQ(0, ZVRLX_DeleteReader(b));
    EXPECT_EQ(ZVRLX_ERR_UNKNOWN_HANDLE, ZVRLX_DeleteReader(b));
    EXPECT_EQ(0, ZVRLX_GetReaderList(a));
    EXPECT_EQ(ZVRLX_ERR_UNKNOWN_HANDLE, ZVRLX_SetReaderPara(b, "LOGPROT", "1"));
    EXPECT_EQ(ZVRLX_ERR_UNKNOWN_HANDLE, ZVRLX_0x52_GetBaud(b, 0xFF));
    // No port: the command never leaves the library.
    EXPECT_EQ(ZVRLX_ERR_NO_PORT, ZVRLX_0x52_GetBaud(a, 0xFF));
}

TEST_F(ProtocolLibrary, CommandsInBothFrames) {
    ScriptedReader reader(DefaultReader);
    Connect(reader);
    EXPECT_EQ(0x80, ZVRLX_0x52_GetBaud(reader_, 0xFF));  // standard frame by default
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "FrameSupport", "ADVANCED"));
    EXPECT_EQ(0x00, ZVRLX_0x52_GetBaud(reader_, 0xFF));
    EXPECT_EQ("7", Para("RecBusAdr"));
    auto sent = reader.Received();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(Bytes({5, 0xFF, 0x52}), Bytes(sent[0].begin(), sent[0].begin() + 3));
    EXPECT_EQ(Bytes({0x02, 0x00, 0x07, 0xFF, 0x52}), Bytes(sent[1].begin(), sent[1].begin() + 5));

    uint8_t info[64];
    int length = 0;
    EXPECT_EQ(0, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x10, info, sizeof info, &length));
    EXPECT_EQ(30, length);
    EXPECT_EQ(0x10, info[29]);
    // An answer longer than the buffer is refused and nothing is written.
    uint8_t small[16 + 4];
    std::memset(small, 0xEE, sizeof small);
    EXPECT_EQ(ZVRLX_ERR_BUFFER_TOO_SMALL, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x10, small, 16, &length));
    EXPECT_EQ(0xEE, small[0]);
    EXPECT_EQ(0xEE, small[16]);

    uint8_t count = 0, size = 0, records[32];
    EXPECT_EQ(0, ZVRLX_0x8A_ReadConfiguration(reader_, 0, 2, 0, 1, 5, 2, &count, &size, records,
                                              sizeof records, 0));
    EXPECT_EQ(2, count);
    EXPECT_EQ(4, size);
    EXPECT_EQ(0x06, records[7]);
    EXPECT_EQ(8, records[11]);

    uint8_t format[2] = {};
    int recordCount = 0;
    uint8_t brm[8] = {};
    EXPECT_EQ(0, ZVRLX_0x22_ReadBuffer(reader_, 0, 1, format, &recordCount, brm, sizeof brm, 0));
    EXPECT_EQ(0x81, format[0]);
    EXPECT_EQ(0x02, format[1]);
    EXPECT_EQ(1, recordCount);
    EXPECT_EQ(0xBB, brm[1]);
    EXPECT_EQ(ZVRLX_ERR_NOT_SUPPORTED, ZVRLX_0x22_ReadBuffer(reader_, 0, 1, format, &recordCount, brm, 8, 1));

    // A request that does not fit a standard frame goes out advanced.
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "FrameSupport", "STANDARD"));
    Bytes block(300, 0x11);
    EXPECT_EQ(0, ZVRLX_0x81_WriteConfBlock(reader_, 0, 0x81, block.data(), int(block.size())));
    EXPECT_EQ(0x02, reader.Received().back()[0]);
    char state[256];
    ASSERT_EQ(0, ZVRLX_GetLastState(reader_, state, sizeof state));
    EXPECT_NE(nullptr, std::strstr(state, "0x81")) << state;
    EXPECT_NE(nullptr, std::strstr(state, "status 0x00")) << state;
}

TEST_F(ProtocolLibrary, AnswerFaults) {
    std::atomic<int> mode{0};
    // The faults hit the command under test; the probe that brings the line in step after each
    // is answered.
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes&) -> Bytes {
        Bytes answer = zv::wire::BuildAnswer(f.kind, 0, f.command, 0x00, {1, 2, 3});
        switch (f.command == 0x63 ? mode.load() : 0) {
            case 1:
                answer[4] ^= 0xFF;  // damaged on the line
                return answer;
            case 2:
                return zv::wire::BuildAnswer(f.kind, 0, 0x65, 0x00, {});  // someone else's answer
            case 3:
                return {};  // silent
            default:
                return answer;
        }
    });
    Connect(reader);
    struct {
        int mode;
        int expected;
    } cases[] = {{0, 0}, {1, ZVRLX_ERR_CRC}, {2, ZVRLX_ERR_WRONG_COMMAND}, {3, ZVRLX_ERR_TIMEOUT}, {0, 0}};
    bool lostBefore = false;
    for (const auto& c : cases) {
        mode = c.mode;
        // The fake peer's thread must answer inside the timeout: a second of real time. Only
        // the silent case, in which nothing has to happen, waits out a short one.
        ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", c.mode == 3 ? "100" : "1000"));
        const size_t before = reader.Received().size();
        EXPECT_EQ(c.expected, ZVRLX_0x63_CPUReset(reader_, 0)) << c.mode;
        if (c.expected < 0) {
            EXPECT_EQ(std::to_string(c.expected), Para("LastError"));
        }
        // After a lost answer the next request waits for a probe's answer: the line in step.
        const auto received = reader.Received();
        ASSERT_GT(received.size(), before);
        EXPECT_EQ(received.size() - before, lostBefore ? 2u : 1u) << c.mode;
        if (lostBefore) {
            EXPECT_EQ(0x52, received[before][2]) << c.mode;
        }
        lostBefore = c.expected < 0;
    }
    // The instance timeout was lent to the port for the exchange only.
    char timeout[16];
    ASSERT_EQ(0, ZVTCP_GetSocketPara(port_, "Timeout", timeout, sizeof timeout));
    EXPECT_STREQ("3000", timeout);
}

TEST_F(ProtocolLibrary, TransparentSendAndPeripheralFrames) {
    ScriptedReader reader(DefaultReader);
    Connect(reader);
    // The firmware-transfer activate frame, built without its check.
    uint8_t frame[10] = {0x02, 0x00, 0x0C, 0x00, 0x0F, 0x02, 0x01, 0x00, 0x00, 0x00};
    uint8_t reply[256];
    int n = ZVRLX_SendTransparent(reader_, frame, 10, reply, sizeof reply, 1, 0);
    ASSERT_EQ(12, n);
    EXPECT_EQ(0x00, reply[5]);
    EXPECT_EQ(0x0BB8, reply[8] << 8 | reply[9]);
    Bytes sent = reader.Received().back();
    ASSERT_EQ(12u, sent.size());
    EXPECT_EQ(0u, zv::wire::Crc16(sent.data(), sent.size()));
    EXPECT_EQ(ZVRLX_ERR_BUFFER_TOO_SMALL, ZVRLX_SendTransparent(reader_, frame, 10, reply, 11, 1, 0));
    EXPECT_EQ(ZVRLX_ERR_LENGTH, ZVRLX_SendTransparent(reader_, frame, 2, reply, sizeof reply, 1, 0));
    // Lengths past the longest frame, also where adding the check's two bytes would wrap.
    for (const int length : {0xFFFE, INT_MAX - 1, INT_MAX})
        EXPECT_EQ(ZVRLX_ERR_LENGTH, ZVRLX_SendTransparent(reader_, frame, length, reply, sizeof reply, 1, 0))
            << length;

    // A frame for a device on the peripheral bus, through the reader and back apart.
    int device = ZVRLX_NewReader(0);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(device, "FrameSupport", "Advanced"));
    uint8_t mode = 0x00, request[128], answer[128], data[128];
    int length = ZVRLX_BuildSendProtocol(device, 0x05, 0x66, &mode, 1, request, sizeof request, 0);
    ASSERT_EQ(8, length);
    EXPECT_EQ(ZVRLX_ERR_BUFFER_TOO_SMALL, ZVRLX_BuildSendProtocol(device, 5, 0x66, &mode, 1, request, 7, 0));
    int answerLength = 0;
    EXPECT_EQ(0, ZVRLX_0x9F_Piggyback_Command(reader_, 0, 0, 13, 2, request, length, answer, sizeof answer,
                                              &answerLength));
    Bytes outer = reader.Received().back();
    EXPECT_EQ(Bytes({0x00, 13, 2, 0x02, 0x00, 0x08, 0x05, 0x66}),
              Bytes(outer.begin() + 3, outer.begin() + 11));
    uint8_t status = 0xFF, command = 0;
    int dataLength = 0;
    EXPECT_EQ(0, ZVRLX_SplitRecProtocol(device, answer, answerLength, &status, &command, data, sizeof data,
                                        &dataLength, 0));
    EXPECT_EQ(0, status);
    EXPECT_EQ(0x66, command);
    EXPECT_EQ(13, dataLength);
    EXPECT_EQ(ZVRLX_ERR_BUFFER_TOO_SMALL, ZVRLX_SplitRecProtocol(device, answer, answerLength, &status,
                                                                 &command, data, 12, &dataLength, 0));
    answer[answerLength - 1] ^= 1;
    EXPECT_EQ(ZVRLX_ERR_CRC, ZVRLX_SplitRecProtocol(device, answer, answerLength, &status, &command, data,
                                                    128, &dataLength, 0));
    ZVRLX_DeleteReader(device);
}

TEST_F(ProtocolLibrary, TraceMasksKeysAndFollowsTheSwitches) {
    zv::hosttest::TempDir dir;
    ScriptedReader reader(DefaultReader);
    Connect(reader);
    const std::string log = dir.File("zvrlx_log.txt");
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "LogFilename", log.c_str()));
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "LOGPROT", "1"));
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "LogFile", "1"));
    uint8_t key[32];
    for (int i = 0; i < 32; ++i) key[i] = uint8_t(0xD0 + i / 4);
    EXPECT_EQ(0, ZVRLX_0xAE_ReaderAuthent(reader_, 0, 0, 2, 32, key));
    const char* password = "SECRETPW";
    EXPECT_EQ(0, ZVRLX_0xA1_RdLogin(reader_, 0, "user", 4, password, 8));
    EXPECT_EQ(0, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x00, key, sizeof key, nullptr));
    std::string text = zv::hosttest::ReadFile(log);
    EXPECT_NE(std::string::npos, text.find("SEND"));
    EXPECT_NE(std::string::npos, text.find(" AE **"));
    EXPECT_EQ(std::string::npos, text.find("D0 D0 D0 D0"));
    EXPECT_EQ(std::string::npos, text.find("53 45 43 52 45 54"));  // "SECRET"
    EXPECT_NE(std::string::npos, text.find("06 00 66 00"));        // other commands stay readable

    uint8_t secret[16];
    std::memset(secret, 0xD7, sizeof secret);
    EXPECT_EQ(0, ZVRLX_0xAE_ReaderAuthent(reader_, 0, 0, 0, 16, secret));
    std::string sendstr = Para("SENDSTR");
    EXPECT_EQ(std::string::npos, sendstr.find("D7")) << sendstr;
    char last[512];
    ASSERT_EQ(0, ZVRLX_GetLastSendProt(reader_, last, sizeof last, 1));
    EXPECT_EQ(std::string::npos, std::string(last).find("D7"));

    // The program renames the trace to keep it; the next entries start a new file.
    ASSERT_EQ(0, std::rename(log.c_str(), dir.File("kept.txt").c_str()));
    EXPECT_EQ(0x80, ZVRLX_0x52_GetBaud(reader_, 0));
    EXPECT_TRUE(std::filesystem::exists(log));
    // Bulk transfers switch LOGPROT off: nothing is traced then.
    std::remove(log.c_str());
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "LOGPROT", "0"));
    ZVRLX_0x52_GetBaud(reader_, 0);
    EXPECT_FALSE(std::filesystem::exists(log));
}

// A reader answers its requests in the order they came; one that is busy (erasing its flash)
// answers late. After a lost answer nothing but a 0x52 probe goes out until an answer shows the
// line in step: the lost request's late answer is told apart as its own (ZVRLX_SyncLine hands it
// to its sender) and never taken for a later request's; a reader that shows nothing within the
// bound gets nothing more (ZVRLX_ERR_OUT_OF_STEP) until it does.
TEST_F(ProtocolLibrary, AnAnswerIsJudgedOnlyAsItsOwnRequests) {
    const zvtest::ScopedTimeScale scale(0.1);
    struct Case {
        const char* name;
        int lateRealMs;  // the mode-1 query is answered this late (real ms); -1: damaged, at once
        int syncMode;  // ZVRLX_SyncLine's mode, or -1: not called (the next request brings the line in step)
        int boundMs;   // ZVRLX_SyncLine's bound (program ms)
        int syncResult;
        bool lateHanded;  // ZVRLX_SyncLine hands the late answer over
        bool probes;      // a 0x52 went out before the next query
    };
    // The probe window is a second of real time at this scale; a late answer within it (or the
    // bound) is told apart, one past both is not waited for.
    const Case cases[] = {
        {"late within the probe window", 400, ZVRLX_SYNC_PROBE, 0, 0, true, true},
        {"late within the caller's bound", 1500, ZVRLX_SYNC_PROBE, 30000, 0, true, true},
        {"late past every bound", 2500, ZVRLX_SYNC_PROBE, 0, ZVRLX_ERR_OUT_OF_STEP, false, true},
        {"late, waited out without a probe", 1500, ZVRLX_SYNC_WAIT, 30000, 0, true, false},
        {"late, the next request probes first", 400, -1, 0, 0, false, true},
        {"damaged, then the line probed", -1, ZVRLX_SYNC_PROBE, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> lateSent{false};
        ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes&) -> Bytes {
            if (f.command == 0x52)
                return c.syncMode == ZVRLX_SYNC_WAIT ? Bytes{}
                                                     : zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0, {});
            Bytes answer = zv::wire::BuildAnswer(f.kind, 0x07, f.command, 0x00, Bytes(30, f.body[0]));
            if (f.body[0] != 0x01) return answer;
            if (c.lateRealMs < 0) {
                answer.back() ^= 0x5A;
                return answer;
            }
            // Busy: nothing else is read or answered meanwhile, as on a real reader.
            std::this_thread::sleep_for(std::chrono::milliseconds(c.lateRealMs));
            lateSent = true;
            return answer;
        });
        Connect(reader);
        ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));  // 100 ms real: the late one misses it
        uint8_t data[64];
        const int lost = ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr);
        EXPECT_EQ(c.lateRealMs < 0 ? ZVRLX_ERR_CRC : ZVRLX_ERR_TIMEOUT, lost);
        EXPECT_EQ("0", Para("LineInStep"));

        if (c.syncMode >= 0) {
            uint8_t late[64] = {};
            int lateLength = -1;
            EXPECT_EQ(c.syncResult,
                      ZVRLX_SyncLine(reader_, c.syncMode, c.boundMs, late, sizeof late, &lateLength));
            if (c.lateHanded) {
                ASSERT_GT(lateLength, 0);
                zv::wire::Frame frame;
                ASSERT_GT(zv::wire::ParseFrame(late, static_cast<size_t>(lateLength), &frame), 0);
                EXPECT_EQ(0x66, frame.command);
                EXPECT_EQ(0x01, frame.Data()[0]);
            } else {
                EXPECT_EQ(0, lateLength);
            }
        }
        if (c.syncResult == ZVRLX_ERR_OUT_OF_STEP) {
            // Nothing but probes goes out while the line is out of step.
            const size_t before = reader.Received().size();
            EXPECT_EQ("0", Para("LineInStep"));
            ASSERT_TRUE(zvtest::WaitUntil([&] { return lateSent.load(); }));
            const auto sent = reader.Received();
            for (size_t i = before; i < sent.size(); ++i) EXPECT_EQ(0x52, sent[i][2]);
        }
        // The next request gets its own answer, whatever came before it.
        ASSERT_EQ(0,
                  ZVRLX_SetReaderPara(reader_, "Timeout", std::to_string(zvtest::AnswerTimeoutMs()).c_str()));
        const size_t before = reader.Received().size();
        ASSERT_EQ(0, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x02, data, sizeof data, nullptr));
        EXPECT_EQ(0x02, data[0]);
        EXPECT_EQ("1", Para("LineInStep"));
        const auto received = reader.Received();
        bool probed = false;
        for (size_t i = 0; i < received.size(); ++i)
            if (received[i][2] == 0x52) probed = true;
        EXPECT_EQ(c.probes, probed);
        EXPECT_EQ(0x66, received.back()[2]);
        EXPECT_GE(received.size(), before + 1);
        TearDown();
        reader_ = port_ = 0;
    }
}

// Every way the library sends a request keeps the line in step: after a lost answer, each of them
// (every host command function, the transparent send of the firmware transfer, the piggyback to a
// peripheral device) lets a probe go first, and none takes the late answer for its own. A send
// that went around the one exchange, or a command let past the rule, would go out at once and
// fail here. Only host command 0x52 goes out while an answer is owed: it is a probe itself.
TEST_F(ProtocolLibrary, EverySendWaitsForTheLineInStep) {
    const zvtest::ScopedTimeScale scale(0.1);
    struct Entry {
        const char* name;
        uint8_t command;
        std::function<int(int reader)> send;
    };
    uint8_t data[512];
    uint8_t b8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t key[32] = {};
    uint8_t u8a = 0, u8b = 0;
    uint16_t w1 = 0, w2 = 0, w3 = 0;
    int n = 0;
    uint32_t entries32[8] = {};
    const uint32_t words[2] = {1, 2};
    const Entry entries[] = {
        {"0x0F transparent send", 0x0F,
         [&](int h) {
             const uint8_t frame[10] = {0x02, 0x00, 0x0C, 0x00, 0x0F, 0x02, 0x01, 0x00, 0x00, 0x00};
             const int got = ZVRLX_SendTransparent(h, frame, sizeof frame, data, sizeof data, 1, 0);
             return got > 0 ? 0 : got;
         }},
        {"0x18", 0x18, [&](int h) { return ZVRLX_0x18_Destroy(h, 0, 0, b8, b8, 8); }},
        {"0x1A", 0x1A, [](int h) { return ZVRLX_0x1A_Halt(h, 0); }},
        {"0x1B", 0x1B, [](int h) { return ZVRLX_0x1B_ResetQuietBit(h, 0); }},
        {"0x1C", 0x1C, [](int h) { return ZVRLX_0x1C_EASRequest(h, 0); }},
        {"0x21", 0x21,
         [&](int h) { return ZVRLX_0x21_ReadBuffer(h, 0, 1, &u8a, &u8b, data, sizeof data, 0); }},
        {"0x22", 0x22,
         [&](int h) {
             uint8_t format[2];
             return ZVRLX_0x22_ReadBuffer(h, 0, 1, format, &n, data, sizeof data, 0);
         }},
        {"0x31", 0x31, [&](int h) { return ZVRLX_0x31_ReadDataBufferInfo(h, 0, &w1, &w2, &w3); }},
        {"0x32", 0x32, [](int h) { return ZVRLX_0x32_ClearDataBuffer(h, 0); }},
        {"0x33", 0x33, [](int h) { return ZVRLX_0x33_InitBuffer(h, 0); }},
        {"0x34", 0x34, [](int h) { return ZVRLX_0x34_ForceNotifyTrigger(h, 0); }},
        {"0x35", 0x35, [](int h) { return ZVRLX_0x35_SoftwareTrigger(h, 0, 1, 2, 3, 4); }},
        {"0x3A", 0x3A, [](int h) { return ZVRLX_0x3A_AdjustAutoReadMode(h, 0, 1, 2, 3); }},
        {"0x55", 0x55, [](int h) { return ZVRLX_0x55_StartFlashLoaderEx(h, 0); }},
        {"0x63", 0x63, [](int h) { return ZVRLX_0x63_CPUReset(h, 0); }},
        {"0x64", 0x64, [](int h) { return ZVRLX_0x64_SystemReset(h, 0, 1); }},
        {"0x65", 0x65, [&](int h) { return ZVRLX_0x65_SoftVersion(h, 0, data, sizeof data, &n); }},
        {"0x66", 0x66,
         [&](int h) {
             const int rc = ZVRLX_0x66_ReaderInfo(h, 0, 0x02, data, sizeof data, &n);
             // Its own answer, not the late one.
             return rc == 0 && data[0] != 0x02 ? -1 : rc;
         }},
        {"0x68", 0x68, [&](int h) { return ZVRLX_0x68_ChannelAnalyze(h, 0, 1, 2, 3, 4, 5, entries32, 8); }},
        {"0x69", 0x69, [](int h) { return ZVRLX_0x69_RFReset(h, 0); }},
        {"0x6A", 0x6A, [](int h) { return ZVRLX_0x6A_RFOnOff(h, 0, 0); }},
        {"0x6B", 0x6B, [](int h) { return ZVRLX_0x6B_CentralizedRFSync(h, 0, 1, 2, 3); }},
        {"0x6C", 0x6C, [&](int h) { return ZVRLX_0x6C_SetNoiseLevel(h, 0, b8); }},
        {"0x6D", 0x6D, [&](int h) { return ZVRLX_0x6D_GetNoiseLevel(h, 0, data); }},
        {"0x6E", 0x6E,
         [&](int h) { return ZVRLX_0x6E_RdDiag(h, 0, 0x01, nullptr, 0, data, sizeof data, &n); }},
        {"0x6F", 0x6F, [](int h) { return ZVRLX_0x6F_AntennaTuning(h, 0); }},
        {"0x71", 0x71, [](int h) { return ZVRLX_0x71_SetOutput(h, 0, 1, 2, 3, 4); }},
        {"0x72", 0x72, [&](int h) { return ZVRLX_0x72_SetOutput(h, 0, 1, 2, words); }},
        {"0x74", 0x74, [&](int h) { return ZVRLX_0x74_ReadInput(h, 0, &u8a); }},
        {"0x75", 0x75, [&](int h) { return ZVRLX_0x75_AdjAntenna(h, 0, data); }},
        {"0x76", 0x76, [&](int h) { return ZVRLX_0x76_CheckAntennas(h, 0, 1, data, &n); }},
        {"0x80", 0x80, [&](int h) { return ZVRLX_0x80_ReadConfBlock(h, 0, 1, data, sizeof data, &n); }},
        {"0x81", 0x81, [&](int h) { return ZVRLX_0x81_WriteConfBlock(h, 0, 1, b8, 8); }},
        {"0x82", 0x82, [](int h) { return ZVRLX_0x82_SaveConfBlock(h, 0, 1); }},
        {"0x83", 0x83, [](int h) { return ZVRLX_0x83_ResetConfBlock(h, 0, 1); }},
        {"0x85", 0x85, [&](int h) { return ZVRLX_0x85_SetSysTimer(h, 0, b8); }},
        {"0x86", 0x86, [&](int h) { return ZVRLX_0x86_GetSysTimer(h, 0, data); }},
        {"0x87", 0x87, [&](int h) { return ZVRLX_0x87_SetSystemDate(h, 0, b8, 5); }},
        {"0x88", 0x88, [&](int h) { return ZVRLX_0x88_GetSystemDate(h, 0, data, &w1); }},
        {"0x8A", 0x8A,
         [&](int h) {
             return ZVRLX_0x8A_ReadConfiguration(h, 0, 0, 0, 0, 5, 2, &u8a, &u8b, data, sizeof data, 0);
         }},
        {"0x8B", 0x8B, [&](int h) { return ZVRLX_0x8B_WriteConfiguration(h, 0, 0, 0, 0, 1, 4, b8, 6); }},
        {"0x8C", 0x8C, [](int h) { return ZVRLX_0x8C_ResetConfiguration(h, 0, 0, 0, 0, 5, 2); }},
        {"0x9F piggyback", 0x9F,
         [&](int h) {
             uint8_t frame[16];
             const uint8_t mode = 0;
             const int built = ZVRLX_BuildSendProtocol(h, 3, 0x66, &mode, 1, frame, sizeof frame, 0);
             return ZVRLX_0x9F_Piggyback_Command(h, 0, 0, 14, 2, frame, built, data, sizeof data, &n);
         }},
        {"0xA0", 0xA0, [&](int h) { return ZVRLX_0xA0_RdLogin(h, 0, key); }},
        {"0xA1", 0xA1, [](int h) { return ZVRLX_0xA1_RdLogin(h, 0, "user", 4, "pass", 4); }},
        {"0xA2", 0xA2, [&](int h) { return ZVRLX_0xA2_WriteMifareKeys(h, 0, 1, 2, key); }},
        {"0xA3", 0xA3, [&](int h) { return ZVRLX_0xA3_Write_DES_AES_Keys(h, 0, 1, 2, 3, 16, key); }},
        {"0xA4", 0xA4,
         [](int h) { return ZVRLX_0xA4_SetupReaderPassword(h, 0, 1, 2, "user", 4, "pass", 4); }},
        {"0xAD", 0xAD, [&](int h) { return ZVRLX_0xAD_WriteReaderAuthentKey(h, 0, 1, 0, 16, key); }},
        {"0xAE", 0xAE, [&](int h) { return ZVRLX_0xAE_ReaderAuthent(h, 0, 0, 0, 16, key); }},
        {"0xB0", 0xB0, [&](int h) { return ZVRLX_0xB0_ISOCmd(h, 0, b8, 2, data, sizeof data, &n, 0); }},
        {"0xB1", 0xB1,
         [&](int h) { return ZVRLX_0xB1_ISOCustAndPropCmd(h, 0, 4, b8, 2, data, sizeof data, &n, 0); }},
        {"0xB2", 0xB2, [&](int h) { return ZVRLX_0xB2_ISOCmd(h, 0, b8, 2, data, sizeof data, &n, 0); }},
        {"0xB3", 0xB3, [&](int h) { return ZVRLX_0xB3_EPCCmd(h, 0, b8, 2, data, sizeof data, &n, 0); }},
        {"0xB4", 0xB4,
         [&](int h) { return ZVRLX_0xB4_EPC_UHF_Cmd(h, 0, 4, b8, 2, data, sizeof data, &n, 0); }},
        {"0xB5", 0xB5,
         [&](int h) { return ZVRLX_0xB5_ISOCustAndPropCmd(h, 0, 4, b8, 2, data, sizeof data, &n, 0); }},
        {"0xC1", 0xC1,
         [&](int h) { return ZVRLX_0xC1_DESFireCmd(h, 0, 1, 2, b8, 3, b8, 2, data, sizeof data, &n, 0); }},
        {"0xC2", 0xC2,
         [&](int h) { return ZVRLX_0xC2_MifarePlusCmd(h, 0, 1, 2, b8, 2, data, sizeof data, &n, 0); }},
        {"0xC3", 0xC3,
         [&](int h) { return ZVRLX_0xC3_DESFireCmd(h, 0, 1, 2, b8, 2, data, sizeof data, &n, 0); }},
    };
    ScriptedReader* self = nullptr;
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        // Each query of mode 0x01 is answered after the library gave it up, while the reader
        // answers nothing else (a reader answers in order).
        if (f.command == 0x66 && f.body[0] == 0x01) {
            self->AnswerLater(zv::wire::BuildAnswer(f.kind, 0x07, 0x66, 0x00, Bytes(30, 0x01)), 150);
            return {};
        }
        if (f.command == 0x52) {
            self->AnswerLater(zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0x00, {}), 151);
            return {};
        }
        return DefaultReader(f, raw);
    });
    self = &reader;
    Connect(reader);
    const auto commandOf = [](const Bytes& frame) { return frame[0] == 0x02 ? frame[4] : frame[2]; };
    int answersSent = 0;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // The query's answer is lost: it comes 150 ms real after a wait of 40. A host held off
        // the processor for longer than that (a loaded machine, a sanitizer) takes it in time
        // and the line stays in step; the query is then asked again, a few times at most.
        size_t before = 0;
        for (int tries = 1;; ++tries) {
            ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "400"));
            before = reader.Received().size();
            const int rc = ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr);
            ++answersSent;
            if (rc == ZVRLX_ERR_TIMEOUT) break;
            ASSERT_EQ(rc, 0);
            ASSERT_LT(tries, 5) << "the query's answer was never late";
            ASSERT_TRUE(zvtest::WaitUntil([&] { return reader.LateAnswersSent() == answersSent; }));
        }
        ASSERT_EQ("0", Para("LineInStep"));
        ASSERT_EQ(0,
                  ZVRLX_SetReaderPara(reader_, "Timeout", std::to_string(zvtest::AnswerTimeoutMs()).c_str()));
        const int rc = e.send(reader_);
        // Not the late answer taken for its own, nor a request refused; a reply too short for
        // the command's layout is the reader's to tell.
        EXPECT_TRUE(rc >= 0 || rc == ZVRLX_ERR_ANSWER_DATA) << rc;
        const auto received = reader.Received();
        ASSERT_EQ(received.size(), before + 3);
        EXPECT_EQ(commandOf(received[before + 1]), 0x52);
        EXPECT_EQ(commandOf(received[before + 2]), e.command);
        EXPECT_EQ("1", Para("LineInStep"));
        EXPECT_EQ(reader.LateAnswersSent(), ++answersSent);
    }
}

// The lost 0x66 query (mode 0x01) came back as its sender's late answer.
void ExpectLateQuery(const uint8_t* late, int lateLength) {
    ASSERT_GT(lateLength, 0);
    zv::wire::Frame frame;
    ASSERT_GT(zv::wire::ParseFrame(late, static_cast<size_t>(lateLength), &frame), 0);
    EXPECT_EQ(0x66, frame.command);
    EXPECT_EQ(0x01, frame.Data()[0]);
}

Bytes QueryAnswer(const zv::wire::Frame& f) {
    return zv::wire::BuildAnswer(f.kind, 0x07, 0x66, 0x00, Bytes(30, f.body[0]));
}

// Waiting without a probe ends only with the late answer or the lost request's time: a damaged
// answer or another command's before it does not end the wait, and a connection that goes is
// the port's error, not a line in step.
TEST_F(ProtocolLibrary, WaitingForALateAnswerEndsOnlyWithItOrItsTime) {
    const zvtest::ScopedTimeScale scale(0.1);
    enum class First { Damaged, OtherCommand, Closed };
    const struct {
        const char* name;
        First first;
    } cases[] = {
        {"a damaged answer first", First::Damaged},
        {"another command's answer first", First::OtherCommand},
        {"the connection closed", First::Closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader* self = nullptr;
        ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
            if (f.command != 0x66 || f.body[0] != 0x01) return DefaultReader(f, raw);
            if (c.first == First::Closed) {
                self->CloseLater(300);
                return {};
            }
            Bytes first = QueryAnswer(f);
            if (c.first == First::Damaged) first.back() ^= 0x5A;
            if (c.first == First::OtherCommand) first = zv::wire::BuildAnswer(f.kind, 0x07, 0x65, 0x00, {});
            self->AnswerLater(first, 300);
            self->AnswerLater(QueryAnswer(f), 800);
            return {};
        });
        self = &reader;
        Connect(reader);
        ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));  // 100 ms real: nothing in it
        uint8_t data[64];
        EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
        uint8_t late[64] = {};
        int lateLength = -1;
        const int rc = ZVRLX_SyncLine(reader_, ZVRLX_SYNC_WAIT, 50000, late, sizeof late, &lateLength);
        if (c.first == First::Closed) {
            EXPECT_EQ(ZVTCP_ERR_CLOSED, rc);
            EXPECT_EQ(0, lateLength);
        } else {
            EXPECT_EQ(0, rc);
            ExpectLateQuery(late, lateLength);
            EXPECT_EQ("1", Para("LineInStep"));
        }
        TearDown();
        reader_ = port_ = 0;
    }
}

// A lost answer is owed, from its send, as long as the longer of the request's own time-out and
// the time-out the reader announced: the reader answers within what it announced, counted from
// the request, so the two are never added.
TEST_F(ProtocolLibrary, ALostAnswerIsOwedTheLongerOfItsTimeOutAndTheAnnouncedOne) {
    const zvtest::ScopedTimeScale scale(0.1);
    const struct {
        const char* name;
        int ownMs;        // the request's own "Timeout"
        int announcedMs;  // "AnnouncedTimeout"
    } cases[] = {
        {"announced longer", 2000, 20000},
        {"own longer", 20000, 2000},
        {"nothing announced", 2000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int64_t> heard{0};  // program ms at which the reader had the request
        ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
            if (f.command == 0x66 && f.body[0] == 0x01) {
                heard = zv::os::NowMs();
                return {};  // never answered
            }
            return DefaultReader(f, raw);
        });
        Connect(reader);
        ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", std::to_string(c.ownMs).c_str()));
        ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "AnnouncedTimeout", std::to_string(c.announcedMs).c_str()));
        const int64_t sent = zv::os::NowMs();
        uint8_t data[64];
        EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
        const int64_t returned = zv::os::NowMs();
        // What is left of it, counted from the send: the send lies between the test's look at the
        // clock and the reader's, and an answer owed no longer leaves the time of the return
        // (which a busy machine may make late).
        const int64_t owedUntil = returned + std::stoll(Para("AnswerOwedMs"));
        const int64_t longer = std::max(c.ownMs, c.announcedMs);
        EXPECT_GE(owedUntil, sent + longer - 50);
        EXPECT_LE(owedUntil, std::max(heard.load() + longer, returned) + 1000);
        TearDown();
        reader_ = port_ = 0;
    }
}

std::atomic<int> g_inStepReader{0};
// A wait check that ends the wait once the line of the given instance's port is in step.
int CancelOnceInStep(void*) {
    char text[8] = {};
    return ZVRLX_GetReaderPara(g_inStepReader, "LineInStep", text, sizeof text) == 0 && text[0] == '1';
}

// A cancel that cuts the probe's wait after the late answer came sends nothing of the caller's:
// the request is reported as not sent, and the late answer stays its sender's.
TEST_F(ProtocolLibrary, ACancelAfterTheLateAnswerSendsNothing) {
    const zvtest::ScopedTimeScale scale(0.1);
    ScriptedReader* self = nullptr;
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x52) return {};  // restarting: probes go unanswered
        if (f.command == 0x66 && f.body[0] == 0x01) {
            self->AnswerLater(QueryAnswer(f), 300);
            return {};
        }
        return DefaultReader(f, raw);
    });
    self = &reader;
    Connect(reader);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));
    uint8_t data[64];
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
    // Another instance on the port tells the check when the line is in step.
    const int watcher = ZVRLX_NewReader(port_);
    ASSERT_GT(watcher, 0);
    g_inStepReader = watcher;
    ZVTCP_SetWaitCancel(&CancelOnceInStep, nullptr);
    const int rc = ZVRLX_0x63_CPUReset(reader_, 0);
    ZVTCP_SetWaitCancel(nullptr, nullptr);
    EXPECT_EQ(ZVRLX_ERR_NOT_SENT, rc);
    EXPECT_EQ(1, reader.LateAnswersSent());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const Bytes& sent : reader.Received()) EXPECT_NE(0x63, sent[2]);
    EXPECT_EQ("1", Para("LineInStep"));
    uint8_t late[64] = {};
    int lateLength = -1;
    EXPECT_EQ(0, ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
    ExpectLateQuery(late, lateLength);
    ZVRLX_DeleteReader(watcher);
}

// Once the late answer came, the probe's answer is awaited a probe window more, not the rest of
// the lost request's long time-out.
TEST_F(ProtocolLibrary, AfterTheLateAnswerTheProbeWaitsOneWindowMore) {
    const zvtest::ScopedTimeScale scale(0.1);
    ScriptedReader* self = nullptr;
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x52) return {};
        if (f.command == 0x66 && f.body[0] == 0x01) {
            // Another command's answer at once (the query's is lost), its own 300 ms later.
            self->AnswerLater(QueryAnswer(f), 300);
            return zv::wire::BuildAnswer(f.kind, 0x07, 0x65, 0x00, {});
        }
        return DefaultReader(f, raw);
    });
    self = &reader;
    Connect(reader);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "99999"));  // 10 s real
    uint8_t data[64];
    EXPECT_EQ(ZVRLX_ERR_WRONG_COMMAND, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, ZVRLX_0x63_CPUReset(reader_, 0));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(5));  // a window of 1 s real after the late answer, not 10 s
    EXPECT_EQ(0x63, reader.Received().back()[2]);
}

// An answer to a probe too damaged to read gives another probe, also once the lost request's
// time has run.
TEST_F(ProtocolLibrary, ADamagedProbeAnswerGetsAnotherProbe) {
    const zvtest::ScopedTimeScale scale(0.1);
    std::atomic<int> probes{0};
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x66 && f.body[0] == 0x01) return {};
        if (f.command == 0x52) {
            Bytes answer = zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0, {});
            if (probes++ == 0) answer.back() ^= 0x5A;
            return answer;
        }
        return DefaultReader(f, raw);
    });
    Connect(reader);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));
    uint8_t data[64];
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the lost request's time runs out
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", std::to_string(zvtest::AnswerTimeoutMs()).c_str()));
    EXPECT_EQ(0, ZVRLX_0x63_CPUReset(reader_, 0));
    EXPECT_EQ(2, probes.load());
    EXPECT_EQ(0x63, reader.Received().back()[2]);
    EXPECT_EQ("1", Para("LineInStep"));
}

// A reader that restarts on the lost request drops what it hears while it boots: a probe without
// an answer is followed by another while the bound leaves it a window, and the line is in step
// once the reader answers one; with no bound beyond the first window, one probe is all.
TEST_F(ProtocolLibrary, AnUnansweredProbeIsFollowedByAnotherWithinTheBound) {
    const zvtest::ScopedTimeScale scale(0.1);  // a probe's window is a second of real time
    for (const int boundMs : {0, 40000}) {
        SCOPED_TRACE(boundMs);
        std::atomic<int> probes{0};
        ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
            if (f.command == 0x63) return {};                   // restarting: no answer
            if (f.command == 0x52 && probes++ == 0) return {};  // still booting
            return DefaultReader(f, raw);
        });
        Connect(reader);
        ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));
        EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x63_CPUReset(reader_, 0));
        uint8_t late[64] = {};
        int lateLength = -1;
        EXPECT_EQ(boundMs > 0 ? 0 : ZVRLX_ERR_OUT_OF_STEP,
                  ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, boundMs, late, sizeof late, &lateLength));
        EXPECT_EQ(boundMs > 0 ? 2 : 1, probes.load());
        EXPECT_EQ(boundMs > 0 ? "1" : "0", Para("LineInStep"));
        TearDown();
        reader_ = port_ = 0;
    }
}

// A probe goes out without the line dropped first: the late answer on the line before the probe's
// answer, whole or in two pieces, is read and kept for its sender, not flushed unseen. So for the
// library's own probe, and for a 0x52 the caller sends while an answer is owed (a probe itself).
TEST_F(ProtocolLibrary, AProbeKeepsTheLateAnswerBeforeIt) {
    const zvtest::ScopedTimeScale scale(0.1);
    const struct {
        const char* name;
        bool inPieces;  // the first half came before the 0x52, the rest after it
        bool callers;   // the caller's 0x52; else the library's probe (ZVRLX_SyncLine)
    } cases[] = {{"the caller's, whole", false, true},
                 {"the caller's, in two pieces", true, true},
                 {"the library's, whole", false, false},
                 {"the library's, in two pieces", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader* self = nullptr;
        std::chrono::steady_clock::time_point lateDone;
        ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
            const auto now = std::chrono::steady_clock::now();
            if (f.command == 0x66 && f.body[0] == 0x01) {
                const Bytes late = QueryAnswer(f);
                if (!c.inPieces) {
                    self->AnswerLater(late, 200);
                    lateDone = now + std::chrono::milliseconds(200);
                    return {};
                }
                const auto half = static_cast<std::ptrdiff_t>(late.size() / 2);
                self->AnswerLater(Bytes(late.begin(), late.begin() + half), 200);
                self->AnswerLater(Bytes(late.begin() + half, late.end()), 700);
                lateDone = now + std::chrono::milliseconds(700);
                return {};
            }
            if (f.command == 0x52) {
                // A reader answers in order: the probe's answer follows the late one.
                const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(lateDone - now);
                self->AnswerLater(zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0, {}),
                                  static_cast<int>(std::max<int64_t>(after.count() + 5, 0)));
                return {};
            }
            return DefaultReader(f, raw);
        });
        self = &reader;
        Connect(reader);
        ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));
        uint8_t data[64];
        EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
        ASSERT_TRUE(zvtest::WaitUntil([&] { return reader.LateAnswersSent() >= 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // on the host's side of the line
        ASSERT_EQ(
            0, ZVRLX_SetReaderPara(reader_, "Timeout", std::to_string(zvtest::ProgramMsFor(3000)).c_str()));
        if (c.callers) {
            EXPECT_EQ(0, ZVRLX_0x52_GetBaud(reader_, 0xFF));
            EXPECT_EQ("1", Para("LineInStep"));
        }
        uint8_t late[64] = {};
        int lateLength = -1;
        EXPECT_EQ(0, ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
        ExpectLateQuery(late, lateLength);
        // One probe in all: the late answer it met was read, not flushed.
        const auto received = reader.Received();
        EXPECT_EQ(
            1, std::count_if(received.begin(), received.end(), [](const Bytes& f) { return f[2] == 0x52; }));
        TearDown();
        reader_ = port_ = 0;
    }
}

// Two instances on one port (a serial port or USB device taken again): the late answer that the
// other instance's send met is kept for the instance whose request lost it.
TEST_F(ProtocolLibrary, TheLateAnswerIsKeptForTheInstanceThatLostIt) {
    const zvtest::ScopedTimeScale scale(0.1);
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x66 && f.body[0] == 0x01) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return QueryAnswer(f);
        }
        if (f.command == 0x52) return zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0, {});
        return DefaultReader(f, raw);
    });
    Connect(reader);
    const int other = ZVRLX_NewReader(port_);
    ASSERT_GT(other, 0);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));
    ASSERT_EQ(0, ZVRLX_SetReaderPara(other, "Timeout", std::to_string(zvtest::AnswerTimeoutMs()).c_str()));
    uint8_t data[64];
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
    EXPECT_EQ(0, ZVRLX_0x63_CPUReset(other, 0));
    uint8_t late[64] = {};
    int lateLength = -1;
    // Not the other's to take; its sender's.
    EXPECT_EQ(0, ZVRLX_SyncLine(other, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
    EXPECT_EQ(0, lateLength);
    EXPECT_EQ(0, ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
    ExpectLateQuery(late, lateLength);
    // Handed over once.
    EXPECT_EQ(0, ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
    EXPECT_EQ(0, lateLength);

    // Kept until its sender's next request only: one it did not ask for by then is of no use.
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
    EXPECT_EQ(0, ZVRLX_0x63_CPUReset(other, 0));
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", std::to_string(zvtest::AnswerTimeoutMs()).c_str()));
    ASSERT_EQ(0, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x02, data, sizeof data, nullptr));
    EXPECT_EQ(0x02, data[0]);
    EXPECT_EQ(0, ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
    EXPECT_EQ(0, lateLength);
    ZVRLX_DeleteReader(other);
}

// Two instances on one port at once: while the first waits for an answer that comes late, the
// second's request of the same command waits for the port's turn, goes out only after the line is
// in step, and gets its own answer, never the first's late one; that one is the first's alone.
TEST_F(ProtocolLibrary, AnotherInstancesRequestNeverTakesTheLateAnswer) {
    const zvtest::ScopedTimeScale scale(0.1);
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x66 && f.body[0] == 0x01) {
            // Busy: nothing else is read or answered meanwhile, as on a real reader.
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            return QueryAnswer(f);
        }
        if (f.command == 0x52) return zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0, {});
        return DefaultReader(f, raw);
    });
    Connect(reader);
    const int other = ZVRLX_NewReader(port_);
    ASSERT_GT(other, 0);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "3000"));  // 300 ms real: the answer misses it
    ASSERT_EQ(0, ZVRLX_SetReaderPara(other, "Timeout", std::to_string(zvtest::AnswerTimeoutMs()).c_str()));
    int first = 1;
    std::thread a([&] {
        uint8_t data[64];
        first = ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr);
    });
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !reader.Received().empty(); }));
    uint8_t data[64] = {};
    const int second = ZVRLX_0x66_ReaderInfo(other, 0, 0x02, data, sizeof data, nullptr);
    a.join();
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, first);
    EXPECT_EQ(0, second);
    EXPECT_EQ(0x02, data[0]) << "the other instance took the late answer for its own";
    // Its request went out after the lost one's late answer was told apart (a probe first).
    const auto received = reader.Received();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(0x52, received[received.size() - 2][2]);
    EXPECT_EQ(0x66, received.back()[2]);
    uint8_t late[64] = {};
    int lateLength = -1;
    EXPECT_EQ(0, ZVRLX_SyncLine(other, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
    EXPECT_EQ(0, lateLength);
    EXPECT_EQ(0, ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
    ExpectLateQuery(late, lateLength);
    ZVRLX_DeleteReader(other);
}

// A probe's answer that comes after the line was put in step (by the late answer before it) says
// nothing: met where another command's answer is awaited, it is dropped, and that command's own
// answer after it is taken.
TEST_F(ProtocolLibrary, AnEarlierProbesAnswerIsDropped) {
    const zvtest::ScopedTimeScale scale(0.1);
    ScriptedReader* self = nullptr;
    std::atomic<int64_t> probeAnswerAt{0};  // steady-clock ms of the probe's answer
    const auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x66 && f.body[0] == 0x01) {
            // Late by a second of real time: its time-out of a few milliseconds is missed however
            // late a busy machine wakes the waiting thread.
            self->AnswerLater(QueryAnswer(f), zvtest::kPeerRealMs);
            return {};
        }
        if (f.command == 0x52) {
            // Past the probe window (a second) after the late answer.
            probeAnswerAt = nowMs() + 1600;
            self->AnswerLater(zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0, {}), 1600);
            return {};
        }
        if (f.command == 0x63) {
            // In order: after the probe's answer.
            self->AnswerLater(DefaultReader(f, raw),
                              static_cast<int>(std::max<int64_t>(probeAnswerAt.load() - nowMs() + 50, 0)));
            return {};
        }
        return DefaultReader(f, raw);
    });
    self = &reader;
    Connect(reader);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "100"));
    uint8_t data[64];
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return reader.LateAnswersSent() == 1; }));
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", std::to_string(zvtest::ProgramMsFor(3000)).c_str()));
    EXPECT_EQ(0, ZVRLX_0x63_CPUReset(reader_, 0));
    EXPECT_EQ(3, reader.LateAnswersSent());
    EXPECT_EQ("1", Para("LineInStep"));
}

// A request that loses its answer while an earlier one's is still owed (a caller's 0x52 that gets
// no answer in time) does not take its place: the earlier one went first, and its late answer is
// still told apart as its own and handed to its sender.
TEST_F(ProtocolLibrary, ALaterLossLeavesTheRequestOwed) {
    const zvtest::ScopedTimeScale scale(0.1);
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x66 && f.body[0] == 0x01) {
            // Busy: nothing else is read or answered meanwhile, as on a real reader.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return QueryAnswer(f);
        }
        if (f.command == 0x52) return zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0, {});
        return DefaultReader(f, raw);
    });
    Connect(reader);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));  // 100 ms real
    uint8_t data[64];
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x52_GetBaud(reader_, 0));
    EXPECT_EQ("0", Para("LineInStep"));
    uint8_t late[64] = {};
    int lateLength = -1;
    EXPECT_EQ(0, ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, late, sizeof late, &lateLength));
    ExpectLateQuery(late, lateLength);
}

// One exchange at a time per port: an instance whose request waits for the port's turn, behind
// another instance's exchange that lasts, is ended by its thread's wait check within a look's
// time, without sending anything (the request not sent), and the other exchange goes on.
TEST_F(ProtocolLibrary, ACancelEndsTheWaitForThePortsTurn) {
    ScriptedReader* self = nullptr;
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x66) {
            self->AnswerLater(QueryAnswer(f), 1500);
            return {};
        }
        return DefaultReader(f, raw);
    });
    self = &reader;
    Connect(reader);
    const int other = ZVRLX_NewReader(port_);
    ASSERT_GT(other, 0);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "5000"));
    int first = 1;
    std::thread a([&] {
        uint8_t data[64];
        first = ZVRLX_0x66_ReaderInfo(reader_, 0, 0x00, data, sizeof data, nullptr);
    });
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !reader.Received().empty(); }));
    static std::atomic<bool> cut{false};
    cut = false;
    int second = 1;
    std::chrono::steady_clock::duration waited{};
    std::thread b([&] {
        ZVTCP_SetWaitCancel([](void*) { return cut.load() ? 1 : 0; }, nullptr);
        const auto start = std::chrono::steady_clock::now();
        second = ZVRLX_0x63_CPUReset(other, 0);
        waited = std::chrono::steady_clock::now() - start;
        ZVTCP_SetWaitCancel(nullptr, nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cut = true;
    b.join();
    a.join();
    EXPECT_EQ(ZVRLX_ERR_NOT_SENT, second);
    EXPECT_LT(waited, std::chrono::milliseconds(1200)) << "ended by the check, not by the other's answer";
    EXPECT_EQ(0, first);
    const auto received = reader.Received();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(0x66, received[0][2]);
    ZVRLX_DeleteReader(other);
}

// A late answer that does not fit the caller's room: -4004 with the length it needs, so the caller
// learns that it came; a NULL room with a size is refused before anything is waited for.
TEST_F(ProtocolLibrary, SyncLineTellsTheLengthOfALateAnswerThatDoesNotFit) {
    const zvtest::ScopedTimeScale scale(0.1);
    ScriptedReader reader([&](const zv::wire::Frame& f, const Bytes& raw) -> Bytes {
        if (f.command == 0x66 && f.body[0] == 0x01) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return QueryAnswer(f);
        }
        if (f.command == 0x52) return zv::wire::BuildAnswer(f.kind, 0x07, 0x52, 0, {});
        return DefaultReader(f, raw);
    });
    Connect(reader);
    ASSERT_EQ(0, ZVRLX_SetReaderPara(reader_, "Timeout", "1000"));
    uint8_t data[64];
    EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x66_ReaderInfo(reader_, 0, 0x01, data, sizeof data, nullptr));
    int lateLength = -1;
    EXPECT_EQ(ZVRLX_ERR_NULL_POINTER, ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, nullptr, 8, &lateLength));
    EXPECT_EQ("0", Para("LineInStep"));
    uint8_t small[8] = {};
    EXPECT_EQ(ZVRLX_ERR_BUFFER_TOO_SMALL,
              ZVRLX_SyncLine(reader_, ZVRLX_SYNC_PROBE, 0, small, sizeof small, &lateLength));
    EXPECT_EQ(static_cast<int>(
                  zv::wire::BuildAnswer(FrameKind::Standard, 0x07, 0x66, 0x00, Bytes(30, 0x01)).size()),
              lateLength);
    EXPECT_EQ("1", Para("LineInStep"));
}

// A timed-out exchange leaves a note on its port that the next send reads; the note goes when
// the port closes, so nothing is kept for ports that are gone.
TEST(ProtocolLibraryPorts, ClosedPortsLeaveNothingBehind) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(0, listen(listener, 1));
    // A reader that never answers, on a port that is closed again.
    auto timedOutAndClosed = [&] {
        const int port = ZVTCP_Connect("127.0.0.1", ntohs(addr.sin_port));
        ASSERT_GT(port, 0);
        const int peer = accept(listener, nullptr, nullptr);
        const int reader = ZVRLX_NewReader(port);
        ASSERT_EQ(0, ZVRLX_SetReaderPara(reader, "Timeout", "1"));
        EXPECT_EQ(ZVRLX_ERR_TIMEOUT, ZVRLX_0x52_GetBaud(reader, 0xFF));
        ZVRLX_DeleteReader(reader);
        ZVTCP_DisConnect(port);
        close(peer);
    };
    for (int i = 0; i < 10; ++i) timedOutAndClosed();  // the libraries' one-time allocations
    // The allocator's count of bytes in use; a sanitizer's allocator is not counted there.
    void* volatile probe = malloc(4000);
    const size_t withProbe = mallinfo2().uordblks;
    free(probe);
    if (withProbe == mallinfo2().uordblks) GTEST_SKIP() << "the allocator does not count its bytes in use";

    constexpr int kPorts = 200;
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kPorts; ++i) timedOutAndClosed();
    const size_t after = mallinfo2().uordblks;
    close(listener);
    EXPECT_LT(after, before + kPorts * 8)
        << "bytes kept per closed port: " << (static_cast<long>(after) - static_cast<long>(before)) / kPorts;
}

TEST(ProtocolLibraryTexts, VersionsErrorAndStatusTexts) {
    char text[256];
    const struct {
        int (*fn)(char*, size_t);
        const char* version;
    } versions[] = {{ZVRLX_GetDLLVersion, "07.09.01"},
                    {ZVFU_GetDLLVersion, "02.02.00"},
                    {ZVCOM_GetDLLVersion, "03.04.01"},
                    {ZVUSB_GetDLLVersion, "06.00.03"},
                    {ZVTCP_GetDLLVersion, "03.01.00"}};
    for (const auto& v : versions) {
        ASSERT_EQ(0, v.fn(text, sizeof text));
        EXPECT_STREQ(v.version, text);
    }
    EXPECT_EQ(ZVFU_ERR_BUFFER_TOO_SMALL, ZVFU_GetDLLVersion(text, 8));
    for (int code = -4099; code <= -4001; ++code) {
        ASSERT_EQ(0, ZVRLX_GetErrorText(code, text, sizeof text)) << code;
        EXPECT_EQ(0, std::strncmp(text, "ZVRLX: ", 7));
    }
    ZVRLX_GetErrorText(ZVRLX_ERR_CRC, text, sizeof text);
    EXPECT_NE(nullptr, std::strstr(text, "CRC"));
    ASSERT_EQ(0, ZVRLX_GetStatusText(0x19, text, sizeof text));
    EXPECT_NE(nullptr, std::strstr(text, "authentication"));
    ASSERT_EQ(0, ZVRLX_GetStatusText(0x00, text, sizeof text));
    EXPECT_STREQ("OK", text);
    EXPECT_EQ(ZVRLX_ERR_BUFFER_TOO_SMALL, ZVRLX_GetStatusText(0x19, text, 4));
}

TEST(ProtocolLibraryBinding, LoadingByPathReachesTheLinkedCopy) {
    // The reader library binds the transport libraries by path at run time while this
    // library links them: both must be one copy, so port handles are shared.
    Dl_info info;
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&ZVCOM_GetPortList), &info));
    std::string dir = std::filesystem::path(info.dli_fname).parent_path();
    for (const char* name : {"libzvcom.so", "libzvusb.so", "libzvtcp.so", "libzvrlx.so", "libzvfu.so"}) {
        void* lib = dlopen((dir + "/" + name).c_str(), RTLD_NOW);
        ASSERT_NE(nullptr, lib) << name << dlerror();
        dlclose(lib);
    }
    void* com = dlopen((dir + "/libzvcom.so").c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, com);
    EXPECT_EQ(reinterpret_cast<void*>(&ZVCOM_GetPortList), dlsym(com, "ZVCOM_GetPortList"));
    void* tcp = dlopen((dir + "/libzvtcp.so").c_str(), RTLD_NOW);
    EXPECT_EQ(reinterpret_cast<void*>(&ZVTCP_Connect), dlsym(tcp, "ZVTCP_Connect"));
    dlclose(tcp);
    dlclose(com);
}

}  // namespace
