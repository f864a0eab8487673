// TCP library: connections to readers over TCP/IP with a connect timeout and frame-wise
// exchanges.
#include "platform/zvtcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "hostlibs/common/handles.h"
#include "hostlibs/common/host_util.h"
#include "hostlibs/common/results.h"
#include "hostlibs/common/stream_io.h"
#include "hostlibs/wire/wire.h"
#include "platform/os/time.h"

namespace {

using namespace zv::hostlib;

constexpr const char* kVersion = "03.01.00";
constexpr int kMaxTimeoutMs = 99999;

struct Zvtcp {
    static constexpr const char* kName = "ZVTCP";
    static constexpr int kErrNullPointer = ZVTCP_ERR_NULL_POINTER;
    static constexpr int kErrBufferTooSmall = ZVTCP_ERR_BUFFER_TOO_SMALL;
};
using Api = Results<Zvtcp>;

struct Connection {
    int handle = 0;
    std::string host;
    int port = 0;
    int fd = -1;
    int timeoutMs = 3000;
    bool closedByPeer = false;
    // Bytes that came behind the frame a receive handed over, for the next receive.
    std::vector<uint8_t> ahead;
    // Requests sent whose answer no receive has handed over as a frame. An answer that a receive
    // lost may still come, and a later receive may take it in place of its own request's: then
    // that request's answer is the one on its way. Bytes a drain dropped are not counted off
    // (they need not be whole answers), so after a loss the count stays up and every transceive
    // drains, as it always did.
    int unanswered = 0;
    // The last receive took its frame whole, found nothing behind it, and no answer was owed
    // beside it: none can be on its way, and a transceive need not look for one to drop.
    bool quiet = false;
    EventHandlers handlers;
    std::mutex io;
};

HandleTable<Connection> g_connections(ZV_PORT_HANDLE_TCP_BIT, 0x0FFFFFFF);
std::atomic<int> g_connectTimeoutMs{3000};

std::shared_ptr<Connection> Find(int handle) {
    return g_connections.Find(handle);
}

// The longest a host name's resolution is waited for, in real time: the system resolver's own
// time-out for a first try and a second (5 s each), whatever the time scale, as a peer that
// must answer is given its time.
constexpr int kResolveRealMs = 10000;

// A look-up of the system's resolver on a thread of its own: the one who asked may stop
// waiting for it (a stop, its bound), and the thread ends by the resolver's own bounds later,
// freeing what it found. Shared by both; the last one frees it.
struct Lookup {
    std::string host, service;
    addrinfo hints{};
    std::mutex mutex;
    addrinfo* list = nullptr;  // the result, until it is taken
    int rc = EAI_AGAIN;
    int done = -1;  // an eventfd, readable once the look-up has ended
    ~Lookup() {
        if (list != nullptr) freeaddrinfo(list);
        if (done >= 0) ::close(done);
    }
};

// The addresses of host:port into *list (0), or an error: ZVTCP_ERR_HOST_ADDRESS, or
// ZVTCP_ERR_CANCELLED where the caller's check ended the wait. A numeric address asks nobody; a
// name is waited for as any other wait, at most kResolveRealMs.
int Resolve(const char* host, int port, addrinfo** list) {
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->service = std::to_string(port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    addrinfo numeric = lookup->hints;
    numeric.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (getaddrinfo(host, lookup->service.c_str(), &numeric, list) == 0)
        return *list ? 0 : ZVTCP_ERR_HOST_ADDRESS;
    *list = nullptr;
    if (WaitCancelled()) return ZVTCP_ERR_CANCELLED;
    lookup->done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool threaded = false;
    if (lookup->done >= 0) {
        try {
            std::thread([lookup] {
                addrinfo* found = nullptr;
                const int rc =
                    getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &lookup->hints, &found);
                std::lock_guard<std::mutex> lock(lookup->mutex);
                lookup->rc = rc;
                lookup->list = found;
                const uint64_t one = 1;
                [[maybe_unused]] const ssize_t n = ::write(lookup->done, &one, sizeof one);
            }).detach();
            threaded = true;
        } catch (const std::system_error&) {
        }
    }
    if (!threaded) {
        // No thread to be had: the look-up is made here, as long as the resolver takes.
        if (getaddrinfo(host, lookup->service.c_str(), &lookup->hints, list) != 0 || !*list) {
            *list = nullptr;
            return ZVTCP_ERR_HOST_ADDRESS;
        }
        return 0;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResolveRealMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        struct pollfd pfd = {lookup->done, POLLIN, 0};
        const int ready = left.count() > 0 ? PollWaiting(&pfd, 1, static_cast<int>(left.count())) : 0;
        if (ready == kPollCancelled) return ZVTCP_ERR_CANCELLED;
        if (ready < 0 && errno == EINTR) continue;
        break;
    }
    std::lock_guard<std::mutex> lock(lookup->mutex);
    // Not ended within its bound: the thread finishes by itself, and frees what it finds.
    if (lookup->rc != 0 || lookup->list == nullptr) return ZVTCP_ERR_HOST_ADDRESS;
    *list = std::exchange(lookup->list, nullptr);
    return 0;
}

// Connects to host:port within the connect timeout (a host name resolved first, within its own
// bound); returns a non-blocking socket or an error.
int OpenSocket(const char* host, int port) {
    struct addrinfo* list = nullptr;
    if (const int resolved = Resolve(host, port, &list); resolved != 0) return resolved;
    int result = ZVTCP_ERR_CONNECT;
    zv::os::Deadline deadline(g_connectTimeoutMs.load());
    for (struct addrinfo* ai = list; ai; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            // A wait like any other: the caller's check ends it (a stop, the bound of the
            // caller's own wait), and the next address is not tried then.
            struct pollfd pfd = {fd, POLLOUT, 0};
            int ready;
            do {
                ready = PollWaiting(&pfd, 1, deadline.RemainingRealMs());
            } while (ready < 0 && ready != kPollCancelled && errno == EINTR);
            if (ready == kPollCancelled) {
                ::close(fd);
                result = ZVTCP_ERR_CANCELLED;
                break;
            }
            if (ready <= 0) {
                ::close(fd);
                result = ZVTCP_ERR_CONNECT_TIMEOUT;
                continue;
            }
            int error = 0;
            socklen_t len = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            r = error ? -1 : 0;
            errno = error;
        }
        if (r != 0) {
            result = (errno == ECONNREFUSED) ? ZVTCP_ERR_REFUSED : ZVTCP_ERR_CONNECT;
            ::close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        freeaddrinfo(list);
        return fd;
    }
    freeaddrinfo(list);
    return result;
}

int SendAll(Connection& c, const uint8_t* data, int length) {
    return WriteAll(
        c.fd, data, length, c.timeoutMs, ZVTCP_ERR_TRANSMIT,
        [&](const uint8_t* d, size_t n) { return ::send(c.fd, d, n, MSG_NOSIGNAL); },
        [&](int error) {
            if (error != EPIPE) return ZVTCP_ERR_TRANSMIT;
            c.closedByPeer = true;
            return ZVTCP_ERR_CLOSED;
        });
}

// frames: read exactly one host-protocol frame; else raw bytes until an idle gap. A frame-wise
// receive reads what has come in one read, and keeps what followed its frame for the next
// receive; the bytes kept come first in any receive.
int ReceiveInto(Connection& c, uint8_t* buffer, int size, bool frames) {
    StreamReceive s;
    s.fd = c.fd;
    s.frames = frames;
    s.readAhead = frames;
    s.timeoutMs = c.timeoutMs;
    s.idleGapRealMs = IdleGapRealMs();
    s.errReceive = ZVTCP_ERR_RECEIVE;
    s.errTimeout = ZVTCP_ERR_TIMEOUT;
    s.errIncompleteFrame = ZVTCP_ERR_INCOMPLETE_FRAME;
    s.errBufferTooSmall = ZVTCP_ERR_BUFFER_TOO_SMALL;
    s.errCancelled = ZVTCP_ERR_CANCELLED;
    c.quiet = false;
    if (!c.ahead.empty()) {
        s.have = static_cast<int>(std::min(c.ahead.size(), static_cast<size_t>(size)));
        std::copy_n(c.ahead.begin(), s.have, buffer);
        c.ahead.erase(c.ahead.begin(), c.ahead.begin() + s.have);
    }
    // Whether the last read found the socket empty behind what it took.
    bool readAll = false;
    const int got = ReceiveStream(
        s, buffer, size,
        [&](uint8_t* d, size_t n) {
            const ssize_t r = ::recv(c.fd, d, n, 0);
            readAll = r >= 0 && static_cast<size_t>(r) < n;
            return r;
        },
        [&](ssize_t n, int error) {
            // 0: the peer closed (a reader that reboots drops its connection).
            c.closedByPeer = true;
            return n == 0 || error == ECONNRESET ? ZVTCP_ERR_CLOSED : ZVTCP_ERR_RECEIVE;
        });
    if (got <= 0) return got;
    if (!frames) {
        // The whole frames a raw receive took are answers handed over all the same.
        for (int at = 0; at < got && c.unanswered > 0; --c.unanswered) {
            const int length = zv::wire::ExpectedFrameLength(buffer + at, static_cast<size_t>(got - at));
            if (length <= 0 || length > got - at) break;
            at += length;
        }
        return got;
    }
    const int handed = FrameWiseLength(buffer, got, size);
    c.ahead.insert(c.ahead.begin(), buffer + handed, buffer + got);
    const bool whole = zv::wire::ExpectedFrameLength(buffer, static_cast<size_t>(handed)) == handed;
    if (whole && c.unanswered > 0) --c.unanswered;
    c.quiet = readAll && c.ahead.empty() && whole && c.unanswered == 0;
    return handed;
}

// Drops bytes of an answer that came too late for an earlier request.
void DrainInput(Connection& c) {
    c.ahead.clear();
    uint8_t scratch[512];
    for (;;) {
        ssize_t n = ::recv(c.fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n == 0) c.closedByPeer = true;
        return;
    }
}

const char* ErrorText(int code) {
    switch (code) {
        case ZVTCP_ERR_UNKNOWN_HANDLE:
            return "Unknown socket handle";
        case ZVTCP_ERR_HOST_ADDRESS:
            return "The host address cannot be resolved";
        case ZVTCP_ERR_PORT_NUMBER:
            return "Port number out of range (1..65535)";
        case ZVTCP_ERR_REFUSED:
            return "The connection was refused by the host";
        case ZVTCP_ERR_CONNECT_TIMEOUT:
            return "Timeout while connecting to the host";
        case ZVTCP_ERR_CONNECT:
            return "The connection to the host failed";
        case ZVTCP_ERR_UNKNOWN_PARAMETER:
            return "Unknown socket parameter";
        case ZVTCP_ERR_PARAMETER_VALUE:
            return "Socket parameter value out of range";
        case ZVTCP_ERR_TRANSMIT:
            return "Error while transmitting data";
        case ZVTCP_ERR_RECEIVE:
            return "Error while receiving data";
        case ZVTCP_ERR_TIMEOUT:
            return "Timeout: no data received";
        case ZVTCP_ERR_CLOSED:
            return "The connection was closed by the host";
        case ZVTCP_ERR_NULL_POINTER:
            return "The transferred pointer is NULL";
        case ZVTCP_ERR_BUFFER_TOO_SMALL:
            return "The buffer is too small for the data";
        case ZVTCP_ERR_INCOMPLETE_FRAME:
            return "The received protocol frame is incomplete";
        case ZVTCP_ERR_CANCELLED:
            return "The wait for bytes was cancelled by the caller";
        case ZVTCP_ERR_READ_ONLY:
            return "The socket parameter can only be read";
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

ZVHOST_API int ZVTCP_GetDLLVersion(char* version, size_t size) {
    return Api::Text(kVersion, version, size);
}

ZVHOST_API int ZVTCP_GetErrorText(int errorCode, char* text, size_t size) {
    return Api::ErrorText(errorCode, ErrorText(errorCode), text, size);
}

ZVHOST_API int ZVTCP_GetLastError(void) {
    return Api::Last();
}

ZVHOST_API int ZVTCP_AddEventHandler(int socketHandle, ZvHostEventCallback callback, void* user) {
    if (!callback) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    return g_connections.AddHandler(socketHandle, callback, user) ? Api::Ok()
                                                                  : Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVTCP_DelEventHandler(int socketHandle, ZvHostEventCallback callback) {
    return g_connections.RemoveHandler(socketHandle, callback) ? Api::Ok()
                                                               : Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVTCP_Detect(const char* hostAddress, int port) {
    if (!hostAddress) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    if (port < 1 || port > 65535) return Api::Fail(ZVTCP_ERR_PORT_NUMBER);
    int fd = OpenSocket(hostAddress, port);
    if (fd < 0) return Api::Fail(fd);
    ::close(fd);
    return Api::Ok();
}

ZVHOST_API int ZVTCP_Connect(const char* hostAddress, int port) {
    if (!hostAddress) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    if (port < 1 || port > 65535) return Api::Fail(ZVTCP_ERR_PORT_NUMBER);
    int fd = OpenSocket(hostAddress, port);
    if (fd < 0) return Api::Fail(fd);
    auto c = std::make_shared<Connection>();
    c->host = hostAddress;
    c->port = port;
    c->fd = fd;
    std::lock_guard<std::mutex> lock(g_connections.Mutex());
    return Api::Ok(g_connections.AddLocked(c));
}

ZVHOST_API int ZVTCP_DisConnect(int socketHandle) {
    bool known = g_connections.Close(socketHandle, ZVTCP_EVENT_CLOSED, [](Connection& c) {
        ::close(c.fd);
        c.fd = -1;
    });
    return known ? Api::Ok() : Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVTCP_GetSocketList(int previousHandle) {
    return Api::Ok(g_connections.After(previousHandle));
}

ZVHOST_API int ZVTCP_GetSocketPara(int socketHandle, const char* name, char* value, size_t size) {
    if (!name || !value) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    std::string text;
    if (EqualsNoCase(name, "ConnectTimeout")) {
        text = std::to_string(g_connectTimeoutMs.load());
    } else {
        auto c = Find(socketHandle);
        if (!c) return Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
        std::lock_guard<std::mutex> io(c->io);
        if (EqualsNoCase(name, "HostAdr")) {
            text = c->host;
        } else if (EqualsNoCase(name, "PortNr")) {
            text = std::to_string(c->port);
        } else if (EqualsNoCase(name, "Timeout")) {
            text = std::to_string(c->timeoutMs);
        } else if (EqualsNoCase(name, "State")) {
            text = c->closedByPeer ? "0" : "1";
        } else {
            return Api::Fail(ZVTCP_ERR_UNKNOWN_PARAMETER);
        }
    }
    return Api::Text(text, value, size);
}

ZVHOST_API int ZVTCP_SetSocketPara(int socketHandle, const char* name, const char* value) {
    if (!name || !value) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    long v;
    if (EqualsNoCase(name, "ConnectTimeout")) {
        if (!ParseLong(value, 1, kMaxTimeoutMs, &v)) return Api::Fail(ZVTCP_ERR_PARAMETER_VALUE);
        g_connectTimeoutMs = static_cast<int>(v);
        return Api::Ok();
    }
    auto c = Find(socketHandle);
    if (!c) return Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    if (EqualsNoCase(name, "Timeout")) {
        if (!ParseLong(value, 0, kMaxTimeoutMs, &v)) return Api::Fail(ZVTCP_ERR_PARAMETER_VALUE);
        c->timeoutMs = static_cast<int>(v);
        return Api::Ok();
    }
    if (IsOneOf(name, {"HostAdr", "PortNr", "State"})) {
        return Api::Fail(ZVTCP_ERR_READ_ONLY);
    }
    return Api::Fail(ZVTCP_ERR_UNKNOWN_PARAMETER);
}

ZVHOST_API int ZVTCP_GetSocketHnd(const char* hostAddress, int port) {
    if (!hostAddress) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    return Api::Ok(g_connections.FindHandle(
        [&](const Connection& c) { return c.port == port && c.host == hostAddress; }));
}

ZVHOST_API int ZVTCP_GetSocketState(int socketHandle) {
    auto c = Find(socketHandle);
    if (!c) return Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    if (!c->closedByPeer) {
        uint8_t peek;
        ssize_t n = ::recv(c->fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) c->closedByPeer = true;
    }
    return Api::Ok(c->closedByPeer ? 0 : 1);
}

ZVHOST_API int ZVTCP_Transceive(int socketHandle, const uint8_t* send, int length, uint8_t* receive,
                                int receiveSize) {
    if (!send || !receive) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    if (length < 0 || receiveSize <= 0) return Api::Fail(ZVTCP_ERR_PARAMETER_VALUE);
    auto c = Find(socketHandle);
    if (!c) return Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    // What came for an earlier request is dropped, unless the last receive took its answer
    // whole with nothing behind it: then nothing can be there, and the look is saved.
    if (!c->quiet) DrainInput(*c);
    c->quiet = false;
    if (c->closedByPeer) return Api::Fail(ZVTCP_ERR_CLOSED);
    ++c->unanswered;  // also when the send fails: part of it may have gone out
    int r = SendAll(*c, send, length);
    if (r < 0) return Api::Fail(r);
    return Api::Pass(ReceiveInto(*c, receive, receiveSize, true));
}

ZVHOST_API int ZVTCP_Transmit(int socketHandle, const uint8_t* send, int length) {
    if (!send) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    if (length < 0) return Api::Fail(ZVTCP_ERR_PARAMETER_VALUE);
    auto c = Find(socketHandle);
    if (!c) return Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    c->quiet = false;  // what is sent without a receive may be answered later
    if (c->closedByPeer) return Api::Fail(ZVTCP_ERR_CLOSED);
    ++c->unanswered;
    return Api::Pass(SendAll(*c, send, length));
}

ZVHOST_API int ZVTCP_SetWaitCancel(ZvHostWaitCancel check, void* user) {
    zv::hostlib::SetWaitCancel(check, user);
    return 0;
}

ZVHOST_API int ZVTCP_WaitCancelled(void) {
    return zv::hostlib::WaitCancelled() ? 1 : 0;
}

ZVHOST_API int ZVTCP_Receive(int socketHandle, uint8_t* receive, int receiveSize) {
    if (!receive) return Api::Fail(ZVTCP_ERR_NULL_POINTER);
    if (receiveSize <= 0) return Api::Fail(ZVTCP_ERR_PARAMETER_VALUE);
    auto c = Find(socketHandle);
    if (!c) return Api::Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    return Api::Pass(ReceiveInto(*c, receive, receiveSize, false));
}

}  // extern "C"
