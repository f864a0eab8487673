// TCP library against a loopback server on an ephemeral port.
#include "platform/zvtcp.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlib_test_util.h"
#include "hostlibs/wire/wire.h"
#include "tests/common/hung_peer.h"
#include "tests/common/real_time.h"

// The system's resolver as the library calls it, with one name of its own that hangs, as a DNS
// server that never answers holds a look-up: "hung.resolver.test" is answered (with no address)
// only once a test lets it go. Every other name goes to the system.
namespace hung_resolver {
std::mutex mutex;
std::condition_variable letGo;
bool released = false;
int waiting = 0;
}  // namespace hung_resolver

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    if (node != nullptr && std::strcmp(node, "hung.resolver.test") == 0) {
        // A numeric address only: no name server is asked.
        if (hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0) return EAI_NONAME;
        std::unique_lock<std::mutex> lock(hung_resolver::mutex);
        ++hung_resolver::waiting;
        hung_resolver::letGo.wait(lock, [] { return hung_resolver::released; });
        --hung_resolver::waiting;
        return EAI_NONAME;
    }
    using Resolver = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto system = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(node, service, hints, result);
}

namespace {

using zv::wire::FrameKind;

class LoopbackServer {
  public:
    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(listener_, 4);
    }
    ~LoopbackServer() {
        if (client_ >= 0) close(client_);
        if (listener_ >= 0) close(listener_);
    }
    int Port() const { return port_; }
    void Accept() { client_ = accept(listener_, nullptr, nullptr); }
    std::vector<uint8_t> Read(size_t want) {
        std::vector<uint8_t> got(want);
        size_t have = 0;
        while (have < want) {
            struct pollfd pfd = {client_, POLLIN, 0};
            if (poll(&pfd, 1, 2000) <= 0) break;
            ssize_t n = recv(client_, got.data() + have, want - have, 0);
            if (n <= 0) break;
            have += size_t(n);
        }
        got.resize(have);
        return got;
    }
    void Write(const std::vector<uint8_t>& bytes) { send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void DropClient() {
        close(client_);
        client_ = -1;
    }
    void StopListening() {
        close(listener_);
        listener_ = -1;
    }

  private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

std::string Para(int h, const char* name) {
    char value[64] = {};
    EXPECT_EQ(0, ZVTCP_GetSocketPara(h, name, value, sizeof value)) << name;
    return value;
}

TEST(TcpLibrary, ConnectParametersAndHandles) {
    LoopbackServer server;
    EXPECT_EQ(0, ZVTCP_GetSocketHnd("127.0.0.1", server.Port()));
    int h = ZVTCP_Connect("127.0.0.1", server.Port());
    ASSERT_GT(h, 0);
    server.Accept();
    EXPECT_EQ(ZV_PORT_HANDLE_TCP_BIT, h & ZV_PORT_HANDLE_KIND_MASK);
    EXPECT_EQ(h, ZVTCP_GetSocketHnd("127.0.0.1", server.Port()));
    EXPECT_EQ(h, ZVTCP_GetSocketList(0));
    EXPECT_EQ("127.0.0.1", Para(h, "HostAdr"));
    EXPECT_EQ(std::to_string(server.Port()), Para(h, "portnr"));
    EXPECT_EQ("3000", Para(h, "TIMEOUT"));
    EXPECT_EQ(0, ZVTCP_SetSocketPara(h, "timeout", "250"));
    EXPECT_EQ("250", Para(h, "Timeout"));
    EXPECT_EQ(ZVTCP_ERR_PARAMETER_VALUE, ZVTCP_SetSocketPara(h, "Timeout", "100000"));
    EXPECT_EQ(ZVTCP_ERR_READ_ONLY, ZVTCP_SetSocketPara(h, "HostAdr", "10.0.0.1"));
    EXPECT_EQ(ZVTCP_ERR_UNKNOWN_PARAMETER, ZVTCP_SetSocketPara(h, "Speed", "1"));
    char small[4];
    EXPECT_EQ(ZVTCP_ERR_BUFFER_TOO_SMALL, ZVTCP_GetSocketPara(h, "HostAdr", small, sizeof small));
    EXPECT_EQ(1, ZVTCP_GetSocketState(h));
    EXPECT_EQ(0, ZVTCP_DisConnect(h));
    EXPECT_EQ(ZVTCP_ERR_UNKNOWN_HANDLE, ZVTCP_DisConnect(h));
    EXPECT_EQ(0, ZVTCP_GetSocketHnd("127.0.0.1", server.Port()));
    EXPECT_EQ(ZVTCP_ERR_PORT_NUMBER, ZVTCP_Connect("127.0.0.1", 0));
    EXPECT_EQ(ZVTCP_ERR_PORT_NUMBER, ZVTCP_Connect("127.0.0.1", 65536));
    EXPECT_EQ(ZVTCP_ERR_NULL_POINTER, ZVTCP_Connect(nullptr, 10001));
    EXPECT_EQ(ZVTCP_ERR_HOST_ADDRESS, ZVTCP_Connect("no.such.host.invalid", 10001));
}

TEST(TcpLibrary, TransceiveReadsOneFrameAndTimesOut) {
    LoopbackServer server;
    int h = ZVTCP_Connect("127.0.0.1", server.Port());
    ASSERT_GT(h, 0);
    server.Accept();
    auto request = zv::wire::BuildFrame(FrameKind::Advanced, 0, 0x66, {0x00});
    auto answer = zv::wire::BuildAnswer(FrameKind::Advanced, 0, 0x66, 0x00, std::vector<uint8_t>(30, 0x42));
    std::thread reader([&] {
        EXPECT_EQ(request, server.Read(request.size()));
        server.Write({answer.begin(), answer.begin() + 2});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        server.Write({answer.begin() + 2, answer.end()});
    });
    uint8_t buffer[128];
    int n = ZVTCP_Transceive(h, request.data(), int(request.size()), buffer, sizeof buffer);
    reader.join();
    ASSERT_EQ(int(answer.size()), n);
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), buffer));

    ASSERT_EQ(0, ZVTCP_SetSocketPara(h, "Timeout", "50"));
    EXPECT_EQ(ZVTCP_ERR_TIMEOUT,
              ZVTCP_Transceive(h, request.data(), int(request.size()), buffer, sizeof buffer));
    // The late answer to that request does not pass for the answer to the next one.
    server.Read(request.size());
    server.Write(answer);
    auto ping = zv::wire::BuildFrame(FrameKind::Standard, 0, 0x52, {});
    auto pong = zv::wire::BuildAnswer(FrameKind::Standard, 0, 0x52, 0x00, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(0, ZVTCP_SetSocketPara(h, "Timeout", "2000"));
    std::thread reader2([&] {
        server.Read(ping.size());
        server.Write(pong);
    });
    n = ZVTCP_Transceive(h, ping.data(), int(ping.size()), buffer, sizeof buffer);
    reader2.join();
    EXPECT_EQ(int(pong.size()), n);
    EXPECT_EQ(0x52, buffer[2]);

    // An answer longer than the caller's buffer is refused.
    std::thread reader3([&] {
        server.Read(request.size());
        server.Write(answer);
    });
    EXPECT_EQ(ZVTCP_ERR_BUFFER_TOO_SMALL,
              ZVTCP_Transceive(h, request.data(), int(request.size()), buffer, 16));
    reader3.join();
    ZVTCP_DisConnect(h);
}

// An answer is read in one read, with whatever came behind it: what followed the frame is kept
// for the next receive, never lost, and never taken for the answer to a later request.
TEST(TcpLibrary, BytesBehindAnAnswerAreKeptAndNeverPassForTheNextAnswer) {
    LoopbackServer server;
    int h = ZVTCP_Connect("127.0.0.1", server.Port());
    ASSERT_GT(h, 0);
    server.Accept();
    ASSERT_EQ(0, ZVTCP_SetSocketPara(h, "Timeout", "2000"));
    const auto request = zv::wire::BuildFrame(FrameKind::Advanced, 0, 0x66, {0x00});
    const auto answer = zv::wire::BuildAnswer(FrameKind::Advanced, 0, 0x66, 0x00, {1, 2, 3});
    const auto pong = zv::wire::BuildAnswer(FrameKind::Standard, 0, 0x52, 0x00, {});
    std::vector<uint8_t> behind = pong;
    behind.insert(behind.end(), {0xEE, 0xEE, 0xEE});
    std::vector<uint8_t> both = answer;
    both.insert(both.end(), behind.begin(), behind.end());
    const auto exchange = [&](const std::vector<uint8_t>& reply) {
        std::thread peer([&] {
            EXPECT_EQ(request, server.Read(request.size()));
            server.Write(reply);  // one write: one segment on the loopback
        });
        std::vector<uint8_t> buffer(256);
        const int n =
            ZVTCP_Transceive(h, request.data(), int(request.size()), buffer.data(), int(buffer.size()));
        peer.join();
        buffer.resize(n > 0 ? size_t(n) : 0);
        return buffer;
    };

    EXPECT_EQ(exchange(both), answer);
    uint8_t buffer[64];
    const int kept = ZVTCP_Receive(h, buffer, sizeof buffer);
    ASSERT_EQ(kept, int(behind.size()));
    EXPECT_TRUE(std::equal(behind.begin(), behind.end(), buffer));

    EXPECT_EQ(exchange(both), answer);
    // What came behind that answer is dropped before the next request goes out.
    const auto other = zv::wire::BuildAnswer(FrameKind::Advanced, 0, 0x66, 0x00, {4, 5, 6});
    EXPECT_EQ(exchange(other), other);
    ZVTCP_DisConnect(h);
}

// A late answer taken by the next transceive leaves that request's own answer on its way: the
// transceive after it still drops what came meanwhile, though the answer it took came whole.
TEST(TcpLibrary, AnAnswerTakenInPlaceOfAnotherLeavesTheDropInPlace) {
    LoopbackServer server;
    int h = ZVTCP_Connect("127.0.0.1", server.Port());
    ASSERT_GT(h, 0);
    server.Accept();
    const auto request = [](uint8_t command) {
        return zv::wire::BuildFrame(FrameKind::Standard, 0, command, {});
    };
    const auto answer = [](uint8_t command) {
        return zv::wire::BuildAnswer(FrameKind::Standard, 0, command, 0x00, {});
    };
    uint8_t buffer[64];
    ASSERT_EQ(0, ZVTCP_SetSocketPara(h, "Timeout", "50"));
    EXPECT_EQ(ZVTCP_ERR_TIMEOUT, ZVTCP_Transceive(h, request(0x51).data(), 5, buffer, sizeof buffer));
    ASSERT_EQ(request(0x51), server.Read(5));
    ASSERT_EQ(0, ZVTCP_SetSocketPara(h, "Timeout", "2000"));
    // The first request's answer comes once the second has gone out, and is taken for its own.
    std::thread peer([&] {
        EXPECT_EQ(request(0x52), server.Read(5));
        server.Write(answer(0x51));
    });
    EXPECT_EQ(int(answer(0x51).size()), ZVTCP_Transceive(h, request(0x52).data(), 5, buffer, sizeof buffer));
    peer.join();
    EXPECT_EQ(0x51, buffer[2]);
    server.Write(answer(0x52));  // the second request's answer, before the third goes out
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::thread peer3([&] {
        EXPECT_EQ(request(0x53), server.Read(5));
        server.Write(answer(0x53));
    });
    EXPECT_EQ(int(answer(0x53).size()), ZVTCP_Transceive(h, request(0x53).data(), 5, buffer, sizeof buffer));
    peer3.join();
    EXPECT_EQ(0x53, buffer[2]);
    ZVTCP_DisConnect(h);
}

TEST(TcpLibrary, RefusedAndClosedByPeer) {
    int port;
    {
        LoopbackServer server;
        port = server.Port();
        server.StopListening();
        EXPECT_EQ(ZVTCP_ERR_REFUSED, ZVTCP_Connect("127.0.0.1", port));
        EXPECT_EQ(ZVTCP_ERR_REFUSED, ZVTCP_GetLastError());
        EXPECT_EQ(ZVTCP_ERR_REFUSED, ZVTCP_Detect("127.0.0.1", port));
    }
    LoopbackServer server;
    EXPECT_EQ(0, ZVTCP_Detect("127.0.0.1", server.Port()));
    server.Accept();
    server.DropClient();
    int h = ZVTCP_Connect("127.0.0.1", server.Port());
    ASSERT_GT(h, 0);
    server.Accept();
    server.DropClient();  // a reader that reboots drops the connection
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto ping = zv::wire::BuildFrame(FrameKind::Standard, 0, 0x52, {});
    uint8_t buffer[64];
    EXPECT_EQ(ZVTCP_ERR_CLOSED, ZVTCP_Transceive(h, ping.data(), int(ping.size()), buffer, sizeof buffer));
    EXPECT_EQ(0, ZVTCP_GetSocketState(h));
    EXPECT_EQ("0", Para(h, "State"));
    EXPECT_EQ(0, ZVTCP_DisConnect(h));
}

int StopWaits(void*) {
    return 1;
}

// A peer that hangs (its queue of connections full: a connect is neither taken nor turned away)
// holds a connect until the connect timeout, and not at all once the caller's wait check says
// stop (a cancel, or the end of the caller's own wait): no other address is tried then.
TEST(TcpLibrary, AConnectToAHungPeerEndsByItsTimeoutOrByTheWaitCheck) {
    auto hung = zvtest::HungPeer::Tcp();
    ASSERT_TRUE(hung);
    char before[16] = {};
    ASSERT_EQ(0, ZVTCP_GetSocketPara(0, "ConnectTimeout", before, sizeof before));
    ASSERT_EQ(0, ZVTCP_SetSocketPara(0, "ConnectTimeout", "200"));
    EXPECT_EQ(ZVTCP_ERR_CONNECT_TIMEOUT, ZVTCP_Connect("127.0.0.1", hung->Port()));
    // Long enough that only the check can have ended it.
    ASSERT_EQ(0, ZVTCP_SetSocketPara(0, "ConnectTimeout", "99999"));
    ZVTCP_SetWaitCancel(StopWaits, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZVTCP_ERR_CANCELLED, ZVTCP_Connect("127.0.0.1", hung->Port()));
    ZVTCP_SetWaitCancel(nullptr, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(zv::os::ToRealMs(99999) / 2));
    ASSERT_EQ(0, ZVTCP_SetSocketPara(0, "ConnectTimeout", before));
}

// A host name is resolved by the system, and the wait for it is a wait like any other: a name
// reaches its host, and a resolver that hangs (a DNS server that never answers) holds a connect
// only until the caller's wait check says stop; the look-up left behind ends later by itself.
TEST(TcpLibrary, AHostNamesResolutionIsAWaitTheCheckEnds) {
    LoopbackServer server;
    const int h = ZVTCP_Connect("localhost", server.Port());
    ASSERT_GT(h, 0) << "localhost: " << h;
    server.Accept();
    EXPECT_EQ(0, ZVTCP_DisConnect(h));

    std::atomic<bool> stop{false}, returned{false};
    ZVTCP_SetWaitCancel([](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                        &stop);
    std::thread stopper([&] {
        // Once the look-up is under way.
        zvtest::WaitUntil([] {
            std::lock_guard<std::mutex> lock(hung_resolver::mutex);
            return hung_resolver::waiting > 0;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
        // A connect that does not look at the check would wait for ever: the test ends all the
        // same, failing.
        if (!zvtest::WaitUntil([&] { return returned.load(); }, 3000)) {
            std::lock_guard<std::mutex> lock(hung_resolver::mutex);
            hung_resolver::released = true;
            hung_resolver::letGo.notify_all();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZVTCP_ERR_CANCELLED, ZVTCP_Connect("hung.resolver.test", server.Port()));
    const auto took = std::chrono::steady_clock::now() - start;
    returned = true;
    stopper.join();
    ZVTCP_SetWaitCancel(nullptr, nullptr);
    // The check is looked at a few times a second: far within the resolver's bound of 10 s.
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    {
        std::lock_guard<std::mutex> lock(hung_resolver::mutex);
        hung_resolver::released = true;
    }
    hung_resolver::letGo.notify_all();
    EXPECT_TRUE(zvtest::WaitUntil([] {
        std::lock_guard<std::mutex> lock(hung_resolver::mutex);
        return hung_resolver::waiting == 0;
    }));
}

TEST(TcpLibrary, RawReceiveEndsOnIdleGap) {
    LoopbackServer server;
    int h = ZVTCP_Connect("127.0.0.1", server.Port());
    ASSERT_GT(h, 0);
    server.Accept();
    ASSERT_EQ(0, ZVTCP_SetSocketPara(h, "Timeout", "4000"));
    uint8_t hello[] = {'h', 'i'};
    EXPECT_EQ(2, ZVTCP_Transmit(h, hello, 2));
    EXPECT_EQ(std::vector<uint8_t>({'h', 'i'}), server.Read(2));
    server.Write({'o', 'k'});
    uint8_t buffer[64];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(2, ZVTCP_Receive(h, buffer, sizeof buffer));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    ZVTCP_DisConnect(h);
}

TEST(TcpLibrary, VersionAndErrorTexts) {
    char text[128];
    ASSERT_EQ(0, ZVTCP_GetDLLVersion(text, sizeof text));
    EXPECT_STREQ("03.01.00", text);
    for (int code = -1299; code <= -1200; ++code) ASSERT_EQ(0, ZVTCP_GetErrorText(code, text, sizeof text));
    ZVTCP_GetErrorText(ZVTCP_ERR_REFUSED, text, sizeof text);
    EXPECT_NE(nullptr, std::strstr(text, "refused"));
}

}  // namespace
