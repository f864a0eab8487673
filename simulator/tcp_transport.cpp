// TCP transport: the reader's network port. One client at a time; while the reader
// boots the listening socket is closed, so a host's connect is refused, and a reset
// closes the client's connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostlibs/wire/wire.h"
#include "platform/os/time.h"
#include "simulator/transport.h"

namespace zv::sim {

namespace {

class TcpTransport final : public Transport {
  public:
    TcpTransport(std::shared_ptr<SimulatedReader> reader, std::string bindAddress, uint16_t port)
        : Transport(std::move(reader)), bindAddress_(std::move(bindAddress)), port_(port) {}
    ~TcpTransport() override { Stop(); }

    std::string Endpoint() const override {
        return "tcp " + bindAddress_ + ":" + std::to_string(port_.load());
    }
    uint16_t Port() const { return port_; }

  protected:
    int Open(std::string* error) override {
        if (inet_pton(AF_INET, bindAddress_.c_str(), &addr_) != 1) {
            if (error) *error = "not an IPv4 address: " + bindAddress_;
            return -EINVAL;
        }
        const int rc = Listen();
        if (rc != 0 && error)
            *error = "tcp " + bindAddress_ + ":" + std::to_string(port_.load()) + ": " + std::strerror(-rc);
        return rc;
    }

    void Run() override {
        boots_ = reader_->BootCount();
        while (!stopping_) {
            // A reset (even one that is over already) ends the connection and the listener.
            const bool up = reader_->IsUp();
            if (reader_->BootCount() != boots_ || !up) {
                boots_ = reader_->BootCount();
                CloseClient();
                CloseListener();
            }
            if (up && listener_ < 0 && Listen() != 0) {
                Pause(50);  // the port may still be held for a moment; try again
                continue;
            }
            pollfd fds[2];
            nfds_t n = 0;
            if (listener_ >= 0) fds[n++] = {listener_, POLLIN, 0};
            if (client_ >= 0) fds[n++] = {client_, POLLIN, 0};
            if (n == 0) {
                Pause(os::ToProgramMs(10) + 1);
                continue;
            }
            if (poll(fds, n, 10) <= 0) continue;
            for (nfds_t i = 0; i < n; ++i) {
                if (!fds[i].revents) continue;
                if (fds[i].fd == listener_) {
                    Accept();
                } else if (fds[i].fd == client_) {
                    ReadClient();
                }
            }
        }
    }

    void Close() override {
        CloseClient();
        CloseListener();
    }

    // Connects from now on are refused; the client still gets the reset's answer.
    void LeaveBus() override { CloseListener(); }

  private:
    int Listen() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -errno;
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr = addr_;
        sa.sin_port = htons(port_.load());
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0) {
            const int err = -errno;
            close(fd);
            return err;
        }
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);  // a reboot binds the same port again
        listener_ = fd;
        return 0;
    }

    void Accept() {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        SettleClient();
        if (client_ >= 0 || listener_ < 0) {
            // The reader serves one host (a second connection is closed at once), and a
            // reset that the last host's final bytes caused takes this one down too.
            close(fd);
            return;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        client_ = fd;
        ResetAssembler();
    }

    // A host that closes and connects again at once: its new connection can be waiting
    // before this thread has read the end of the old one. What the old host left is read
    // (and answered, if it is still there) first; a host that has gone frees the reader.
    // Bounded, so a host that keeps talking cannot hold the thread here.
    void SettleClient() {
        for (int i = 0; i < 64 && client_ >= 0; ++i) {
            pollfd p{client_, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;  // still connected and quiet
            ReadClient();
        }
    }

    // A reset that a command just caused takes effect before the next byte is read.
    void FollowReset() {
        if (reader_->BootCount() == boots_) return;
        boots_ = reader_->BootCount();
        CloseClient();
        CloseListener();
    }

    void ReadClient() {
        // Room for the longest frame: what has come of a frame is taken in one read, not in
        // pieces with a poll before each.
        const ssize_t n = recv(client_, in_.data(), in_.size(), 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
            CloseClient();
            return;
        }
        const bool keep = HandleBytes(in_.data(), static_cast<size_t>(n), TransportKind::Tcp, nullptr,
                                      [this](const std::vector<uint8_t>& reply) { return SendAll(reply); });
        if (!keep) CloseClient();
        FollowReset();
    }

    bool SendAll(const std::vector<uint8_t>& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = send(client_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            off += static_cast<size_t>(n);
        }
        return true;
    }

    void CloseClient() {
        if (client_ < 0) return;
        shutdown(client_, SHUT_RDWR);
        close(client_);
        client_ = -1;
        ResetAssembler();
    }

    void CloseListener() {
        if (listener_ < 0) return;
        close(listener_);
        listener_ = -1;
    }

    std::vector<uint8_t> in_ = std::vector<uint8_t>(wire::kAdvancedMaxLength);
    std::string bindAddress_;
    std::atomic<uint16_t> port_;
    in_addr addr_{};
    uint64_t boots_ = 0;
    int listener_ = -1;
    int client_ = -1;
};

}  // namespace

std::unique_ptr<Transport> MakeTcpTransport(std::shared_ptr<SimulatedReader> reader,
                                            const std::string& bindAddress, uint16_t port) {
    return std::make_unique<TcpTransport>(std::move(reader), bindAddress, port);
}

uint16_t TcpPort(const Transport& t) {
    const auto* tcp = dynamic_cast<const TcpTransport*>(&t);
    return tcp ? tcp->Port() : 0;
}

}  // namespace zv::sim
