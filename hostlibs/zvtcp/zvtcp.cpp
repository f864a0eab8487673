// TCP library: connections to readers over TCP/IP with a connect timeout and frame-wise
// exchanges.
#include "platform/zvtcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostlibs/common/host_util.h"
#include "hostlibs/wire/wire.h"
#include "platform/os/time.h"

namespace {

using namespace zv::hostlib;

constexpr const char* kVersion = "03.01.00";
constexpr int kMaxTimeoutMs = 99999;
constexpr int kIdleGapProgramMs = 20;
constexpr int kIdleGapMinRealMs = 10;

thread_local int t_lastError = 0;
int Fail(int code) {
    t_lastError = code;
    return code;
}
int Ok(int result = 0) {
    t_lastError = 0;
    return result;
}

struct Handler {
    ZvHostEventCallback callback;
    void* user;
};

struct Connection {
    int handle = 0;
    std::string host;
    int port = 0;
    int fd = -1;
    int timeoutMs = 3000;
    bool closedByPeer = false;
    std::vector<Handler> handlers;
    std::mutex io;
};

std::mutex g_mutex;
std::map<int, std::shared_ptr<Connection>> g_connections;
int g_nextIndex = 1;
std::atomic<int> g_connectTimeoutMs{3000};

std::shared_ptr<Connection> Find(int handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_connections.find(handle);
    return it == g_connections.end() ? nullptr : it->second;
}

// Connects to host:port within the connect timeout; returns a non-blocking socket or an error.
int OpenSocket(const char* host, int port) {
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &list) != 0 || !list) return ZVTCP_ERR_HOST_ADDRESS;
    int result = ZVTCP_ERR_CONNECT;
    zv::os::Deadline deadline(g_connectTimeoutMs.load());
    for (struct addrinfo* ai = list; ai; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            struct pollfd pfd = {fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&pfd, 1, deadline.RemainingRealMs());
            } while (ready < 0 && errno == EINTR);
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
    zv::os::Deadline deadline(std::max(c.timeoutMs, 1000));
    int sent = 0;
    while (sent < length) {
        ssize_t n = ::send(c.fd, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EPIPE) {
            c.closedByPeer = true;
            return ZVTCP_ERR_CLOSED;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return ZVTCP_ERR_TRANSMIT;
        if (deadline.Expired()) return ZVTCP_ERR_TRANSMIT;
        struct pollfd pfd = {c.fd, POLLOUT, 0};
        ::poll(&pfd, 1, std::max(1, std::min(deadline.RemainingRealMs(), 100)));
    }
    return sent;
}

// frames: read exactly one host-protocol frame; else raw bytes until an idle gap.
int ReceiveInto(Connection& c, uint8_t* buffer, int size, bool frames) {
    zv::os::Deadline deadline(c.timeoutMs);
    const int idleGap = std::max(static_cast<int>(zv::os::ToRealMs(kIdleGapProgramMs)), kIdleGapMinRealMs);
    int got = 0;
    for (;;) {
        int want = size - got;
        if (frames) {
            int expected = zv::wire::ExpectedFrameLength(buffer, static_cast<size_t>(got));
            if (expected < 0) break;
            if (expected > 0) {
                if (expected > size) return ZVTCP_ERR_BUFFER_TOO_SMALL;
                if (got >= expected) break;
                want = expected - got;
            } else {
                want = (got == 0) ? 1 : 3 - got;
            }
        }
        if (want <= 0) break;
        int waitMs =
            (!frames && got > 0) ? std::min(idleGap, deadline.RemainingRealMs()) : deadline.RemainingRealMs();
        struct pollfd pfd = {c.fd, POLLIN, 0};
        int ready = ::poll(&pfd, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ZVTCP_ERR_RECEIVE;
        }
        if (ready == 0) {
            if (got == 0 && deadline.Expired()) return ZVTCP_ERR_TIMEOUT;
            if (got == 0) continue;
            if (!frames) break;
            if (deadline.Expired()) return ZVTCP_ERR_INCOMPLETE_FRAME;
            continue;
        }
        ssize_t n = ::recv(c.fd, buffer + got, static_cast<size_t>(want), 0);
        if (n > 0) {
            got += static_cast<int>(n);
            if (got >= size) break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // 0: the peer closed (a reader that reboots drops its connection).
        c.closedByPeer = true;
        if (got > 0 && !frames) break;
        return n == 0 || errno == ECONNRESET ? ZVTCP_ERR_CLOSED : ZVTCP_ERR_RECEIVE;
    }
    if (got == 0) return ZVTCP_ERR_TIMEOUT;
    return got;
}

// Drops bytes of an answer that came too late for an earlier request.
void DrainInput(Connection& c) {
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
        case ZVTCP_ERR_READ_ONLY:
            return "The socket parameter can only be read";
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

ZVHOST_API int ZVTCP_GetDLLVersion(char* version, size_t size) {
    int r = CopyText(kVersion, version, size, ZVTCP_ERR_NULL_POINTER, ZVTCP_ERR_BUFFER_TOO_SMALL);
    return r < 0 ? Fail(r) : Ok();
}

ZVHOST_API int ZVTCP_GetErrorText(int errorCode, char* text, size_t size) {
    const char* known = ErrorText(errorCode);
    std::string message =
        std::string("ZVTCP: ") + (known ? known : "unknown error code (" + std::to_string(errorCode) + ")");
    if (errorCode == 0) message = "ZVTCP: OK";
    int r = CopyText(message, text, size, ZVTCP_ERR_NULL_POINTER, ZVTCP_ERR_BUFFER_TOO_SMALL);
    return r < 0 ? Fail(r) : Ok();
}

ZVHOST_API int ZVTCP_GetLastError(void) {
    return t_lastError;
}

ZVHOST_API int ZVTCP_AddEventHandler(int socketHandle, ZvHostEventCallback callback, void* user) {
    if (!callback) return Fail(ZVTCP_ERR_NULL_POINTER);
    auto c = Find(socketHandle);
    if (!c) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    c->handlers.push_back({callback, user});
    return Ok();
}

ZVHOST_API int ZVTCP_DelEventHandler(int socketHandle, ZvHostEventCallback callback) {
    auto c = Find(socketHandle);
    if (!c) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    auto& hs = c->handlers;
    hs.erase(std::remove_if(hs.begin(), hs.end(), [&](const Handler& h) { return h.callback == callback; }),
             hs.end());
    return Ok();
}

ZVHOST_API int ZVTCP_Detect(const char* hostAddress, int port) {
    if (!hostAddress) return Fail(ZVTCP_ERR_NULL_POINTER);
    if (port < 1 || port > 65535) return Fail(ZVTCP_ERR_PORT_NUMBER);
    int fd = OpenSocket(hostAddress, port);
    if (fd < 0) return Fail(fd);
    ::close(fd);
    return Ok();
}

ZVHOST_API int ZVTCP_Connect(const char* hostAddress, int port) {
    if (!hostAddress) return Fail(ZVTCP_ERR_NULL_POINTER);
    if (port < 1 || port > 65535) return Fail(ZVTCP_ERR_PORT_NUMBER);
    int fd = OpenSocket(hostAddress, port);
    if (fd < 0) return Fail(fd);
    auto c = std::make_shared<Connection>();
    c->host = hostAddress;
    c->port = port;
    c->fd = fd;
    std::lock_guard<std::mutex> lock(g_mutex);
    int index = g_nextIndex;
    while (g_connections.count(ZV_PORT_HANDLE_TCP_BIT | index)) index = index >= 0x0FFFFFFF ? 1 : index + 1;
    g_nextIndex = index >= 0x0FFFFFFF ? 1 : index + 1;
    c->handle = ZV_PORT_HANDLE_TCP_BIT | index;
    g_connections[c->handle] = c;
    return Ok(c->handle);
}

ZVHOST_API int ZVTCP_DisConnect(int socketHandle) {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_connections.find(socketHandle);
        if (it == g_connections.end()) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
        c = it->second;
        g_connections.erase(it);
    }
    std::vector<Handler> handlers;
    {
        std::lock_guard<std::mutex> io(c->io);
        ::close(c->fd);
        c->fd = -1;
        handlers = c->handlers;
    }
    for (const auto& h : handlers) h.callback(socketHandle, ZVTCP_EVENT_CLOSED, h.user);
    return Ok();
}

ZVHOST_API int ZVTCP_GetSocketList(int previousHandle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_connections.upper_bound(previousHandle < 0 ? 0 : previousHandle);
    return Ok(it == g_connections.end() ? 0 : it->first);
}

ZVHOST_API int ZVTCP_GetSocketPara(int socketHandle, const char* name, char* value, size_t size) {
    if (!name || !value) return Fail(ZVTCP_ERR_NULL_POINTER);
    std::string text;
    if (EqualsNoCase(name, "ConnectTimeout")) {
        text = std::to_string(g_connectTimeoutMs.load());
    } else {
        auto c = Find(socketHandle);
        if (!c) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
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
            return Fail(ZVTCP_ERR_UNKNOWN_PARAMETER);
        }
    }
    int r = CopyText(text, value, size, ZVTCP_ERR_NULL_POINTER, ZVTCP_ERR_BUFFER_TOO_SMALL);
    return r < 0 ? Fail(r) : Ok();
}

ZVHOST_API int ZVTCP_SetSocketPara(int socketHandle, const char* name, const char* value) {
    if (!name || !value) return Fail(ZVTCP_ERR_NULL_POINTER);
    long v;
    if (EqualsNoCase(name, "ConnectTimeout")) {
        if (!ParseLong(value, 1, kMaxTimeoutMs, &v)) return Fail(ZVTCP_ERR_PARAMETER_VALUE);
        g_connectTimeoutMs = static_cast<int>(v);
        return Ok();
    }
    auto c = Find(socketHandle);
    if (!c) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    if (EqualsNoCase(name, "Timeout")) {
        if (!ParseLong(value, 0, kMaxTimeoutMs, &v)) return Fail(ZVTCP_ERR_PARAMETER_VALUE);
        c->timeoutMs = static_cast<int>(v);
        return Ok();
    }
    if (EqualsNoCase(name, "HostAdr") || EqualsNoCase(name, "PortNr") || EqualsNoCase(name, "State")) {
        return Fail(ZVTCP_ERR_READ_ONLY);
    }
    return Fail(ZVTCP_ERR_UNKNOWN_PARAMETER);
}

ZVHOST_API int ZVTCP_GetSocketHnd(const char* hostAddress, int port) {
    if (!hostAddress) return Fail(ZVTCP_ERR_NULL_POINTER);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [h, c] : g_connections)
        if (c->port == port && c->host == hostAddress) return Ok(h);
    return Ok(0);
}

ZVHOST_API int ZVTCP_GetSocketState(int socketHandle) {
    auto c = Find(socketHandle);
    if (!c) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    if (!c->closedByPeer) {
        uint8_t peek;
        ssize_t n = ::recv(c->fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) c->closedByPeer = true;
    }
    return Ok(c->closedByPeer ? 0 : 1);
}

ZVHOST_API int ZVTCP_Transceive(int socketHandle, const uint8_t* send, int length, uint8_t* receive,
                                int receiveSize) {
    if (!send || !receive) return Fail(ZVTCP_ERR_NULL_POINTER);
    if (length < 0 || receiveSize <= 0) return Fail(ZVTCP_ERR_PARAMETER_VALUE);
    auto c = Find(socketHandle);
    if (!c) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    DrainInput(*c);
    if (c->closedByPeer) return Fail(ZVTCP_ERR_CLOSED);
    int r = SendAll(*c, send, length);
    if (r < 0) return Fail(r);
    r = ReceiveInto(*c, receive, receiveSize, true);
    return r < 0 ? Fail(r) : Ok(r);
}

ZVHOST_API int ZVTCP_Transmit(int socketHandle, const uint8_t* send, int length) {
    if (!send) return Fail(ZVTCP_ERR_NULL_POINTER);
    if (length < 0) return Fail(ZVTCP_ERR_PARAMETER_VALUE);
    auto c = Find(socketHandle);
    if (!c) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    if (c->closedByPeer) return Fail(ZVTCP_ERR_CLOSED);
    int r = SendAll(*c, send, length);
    return r < 0 ? Fail(r) : Ok(r);
}

ZVHOST_API int ZVTCP_Receive(int socketHandle, uint8_t* receive, int receiveSize) {
    if (!receive) return Fail(ZVTCP_ERR_NULL_POINTER);
    if (receiveSize <= 0) return Fail(ZVTCP_ERR_PARAMETER_VALUE);
    auto c = Find(socketHandle);
    if (!c) return Fail(ZVTCP_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(c->io);
    int r = ReceiveInto(*c, receive, receiveSize, false);
    return r < 0 ? Fail(r) : Ok(r);
}

}  // extern "C"
