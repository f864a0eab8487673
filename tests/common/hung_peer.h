#pragma once
// A reader that hangs, as one whose process was stopped: something listens where the reader is
// reached (a TCP port, a USB device's socket) and accepts nothing, its queue of connections full,
// so a further connect is neither taken nor turned away. Closing it (at the end of its scope)
// lets a connect that still waits fail, so a test of a fault that holds a connect can end.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zvtest {

class HungPeer {
  public:
    // On 127.0.0.1:`port` (0: a free one, see Port); null when the port cannot be taken.
    static std::unique_ptr<HungPeer> Tcp(int port = 0) {
        auto peer = std::unique_ptr<HungPeer>(new HungPeer);
        peer->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(peer->listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(peer->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(peer->listener_, 0) != 0)
            return nullptr;
        socklen_t length = sizeof address;
        ::getsockname(peer->listener_, reinterpret_cast<sockaddr*>(&address), &length);
        peer->port_ = ntohs(address.sin_port);
        // The queue takes one connection: once it is there, a further one is never answered.
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            peer->queued_.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
            pollfd pfd{fd, POLLOUT, 0};
            if (::poll(&pfd, 1, 200) == 0) break;  // not taken: the queue is full
        }
        return peer;
    }

    // A packet socket at `path` (a USB device's, in the device folder); null when it cannot be
    // made.
    static std::unique_ptr<HungPeer> Unix(const std::string& path) {
        auto peer = std::unique_ptr<HungPeer>(new HungPeer);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return nullptr;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        peer->path_ = path;
        peer->listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::bind(peer->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(peer->listener_, 0) != 0)
            return nullptr;
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            peer->queued_.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;  // full
        }
        return peer;
    }

    ~HungPeer() {
        for (const int fd : queued_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    HungPeer(const HungPeer&) = delete;
    HungPeer& operator=(const HungPeer&) = delete;

    int Port() const { return port_; }

  private:
    HungPeer() = default;

    int listener_ = -1;
    std::vector<int> queued_;
    std::string path_;
    int port_ = 0;
};

}  // namespace zvtest
