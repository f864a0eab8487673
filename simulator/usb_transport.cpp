// Simulated USB device: a listening packet socket named after the device id in the USB
// library's device folder. The socket exists only while the reader is up, so after a
// reset the device is absent and then present again under the same id (or, when asked
// for, under another id, as a device that enumerates anew with a new serial number). Each packet is
// one transfer: a channel byte, then the payload (host-protocol frames on the protocol
// channel, terminal bytes on the raw channel). After accepting a host the device sends
// its info packet.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <span>

#include "hostlibs/wire/wire.h"
#include "platform/os/time.h"
#include "simulator/transport.h"

namespace zv::sim {

namespace {

namespace usb = wire::usb;

int MakeDirs(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
    }
    return 0;
}

class UsbTransport final : public Transport {
  public:
    UsbTransport(std::shared_ptr<SimulatedReader> reader, uint32_t deviceId, std::string deviceDir,
                 std::optional<uint32_t> idAfterReset)
        : Transport(std::move(reader)), dir_(std::move(deviceDir)), idAfterReset_(idAfterReset) {
        if (dir_.empty()) dir_ = usb::DeviceDir();
        SetDeviceId(deviceId);
        deviceName_ = reader_->Profile().modelName;
        pcscName_ = reader_->Options().pcscName;
    }
    ~UsbTransport() override { Stop(); }

    std::string Endpoint() const override {
        char id[16];
        std::snprintf(id, sizeof id, "%08X", deviceId_);
        return std::string("usb ") + id + " " + path_;
    }

  protected:
    int Open(std::string* error) override {
        if (path_.size() >= sizeof(sockaddr_un{}.sun_path) ||
            stagingPath_.size() >= sizeof(sockaddr_un{}.sun_path)) {
            if (error) *error = "usb: device path too long: " + path_;
            return -ENAMETOOLONG;
        }
        int rc = MakeDirs(dir_);
        if (rc == 0) rc = Publish();
        if (rc != 0 && error) *error = "usb " + path_ + ": " + std::strerror(-rc);
        return rc;
    }

    void Run() override {
        boots_ = reader_->BootCount();
        while (!stopping_) {
            const bool up = reader_->IsUp();
            if (reader_->BootCount() != boots_ || !up) {
                // Reset: the device leaves the bus.
                boots_ = reader_->BootCount();
                DropUnread();
                CloseClient();
                Withdraw();
                ChangeIdForReset();
            }
            if (up && listener_ < 0 && Publish() != 0) {
                Pause(50);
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
        Withdraw();
    }

    // The device leaves the bus before its host sees the reset's answer.
    void LeaveBus() override { Withdraw(); }

  private:
    void SetDeviceId(uint32_t id) {
        deviceId_ = id;
        path_ = dir_ + "/" + usb::SocketFileName(deviceId_);
        char staging[32];
        std::snprintf(staging, sizeof staging, "%08X.new", deviceId_);  // not a device name
        stagingPath_ = dir_ + "/" + staging;
    }

    // The device has left the bus for a reset: from now on it comes back under its other id,
    // if it has one. Called while it is off the bus, so no host sees both names.
    void ChangeIdForReset() {
        if (idAfterReset_ && *idAfterReset_ != deviceId_) SetDeviceId(*idAfterReset_);
    }

    // The socket is bound and listening under a name the USB library does not list, then
    // renamed into place: a host that sees the device file can connect at once. (Bound under
    // its own name, the file would exist for a moment before the listen, and a host quick
    // enough would be refused by a device it had just found.) The rename also replaces a
    // socket left behind by a reader that ended without cleaning up.
    int Publish() {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return -errno;
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::memcpy(sa.sun_path, stagingPath_.c_str(), stagingPath_.size() + 1);
        unlink(stagingPath_.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0 ||
            rename(stagingPath_.c_str(), path_.c_str()) != 0) {
            const int err = -errno;
            close(fd);
            unlink(stagingPath_.c_str());
            return err;
        }
        listener_ = fd;
        return 0;
    }

    void Withdraw() {
        if (listener_ < 0) return;
        unlink(path_.c_str());  // first, so a host scanning the folder no longer lists it
        close(listener_);
        listener_ = -1;
    }

    void Accept() {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        SettleClient();
        if (client_ >= 0 || listener_ < 0) {
            // One host at a time; and a reset that the last host's final packets caused
            // takes the device off the bus for this one too.
            close(fd);
            return;
        }
        client_ = fd;
        ResetAssembler();
        char id[16];
        std::snprintf(id, sizeof id, "%08X", deviceId_);
        const std::string info =
            usb::BuildInfo({{"Device-ID", id}, {"Device-Name", deviceName_}, {"PCSC-Name", pcscName_}});
        std::vector<uint8_t> packet{usb::kChannelInfo};
        packet.insert(packet.end(), info.begin(), info.end());
        if (!SendPacket(packet)) CloseClient();
    }

    // A host that closes the device and opens it again at once: the new connection can be
    // waiting before this thread has read the end of the old one. The old connection's
    // last packets are read first; a closed host frees the device for the next. Bounded,
    // so a host that keeps sending cannot hold the thread here.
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
        DropUnread();
        CloseClient();
        Withdraw();
        ChangeIdForReset();
    }

    void ReadClient() {
        // Room for the longest packet, kept: a packet costs no fresh memory.
        const ssize_t n = recv(client_, in_.data(), in_.size(), 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
            CloseClient();
            return;
        }
        HandlePacket({in_.data(), static_cast<size_t>(n)});
        // Frames that came while an answer was held back, in the order they came.
        while (client_ >= 0 && !backlog_.empty()) {
            const std::vector<uint8_t> packet = std::move(backlog_.front());
            backlog_.pop_front();
            HandlePacket(packet);
        }
    }

    // A raw session takes the line as its held-back answer goes out: what the host sent on the
    // raw channel before reached nobody (the firmware does not read it), and is dropped; the
    // frames wait for their turn. Bounded: a host that keeps sending does not hold the thread.
    void BeforeLineTaken() override {
        std::vector<uint8_t> buf(usb::kMaxPacket);
        for (int i = 0; i < 256 && client_ >= 0; ++i) {
            const ssize_t n = recv(client_, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n <= 0) return;  // nothing queued, or the host has gone (the next read sees it)
            if (n >= 2 && buf[0] == usb::kChannelProtocol)
                backlog_.emplace_back(buf.begin(), buf.begin() + n);
        }
    }

    void HandlePacket(std::span<const uint8_t> buf) {
        if (buf.size() < 2) return;  // a packet without payload
        const uint8_t channel = buf[0];
        const uint8_t* payload = buf.data() + 1;
        const size_t size = buf.size() - 1;
        if (channel == usb::kChannelRaw) {
            auto out = reader_->HandleRawBytes(payload, size);
            if (!out.empty()) {
                out.insert(out.begin(), usb::kChannelRaw);
                if (!SendPacket(out)) CloseClient();
            }
            // What the session says a moment later goes as a packet of its own, which the host
            // reads apart from the answer.
            uint32_t delayMs = 0;
            if (auto later = reader_->TakeRawFollowing(delayMs); !later.empty() && client_ >= 0) {
                zv::os::SleepMs(delayMs);
                later.insert(later.begin(), usb::kChannelRaw);
                if (!SendPacket(later)) CloseClient();
            }
            return;
        }
        if (channel != usb::kChannelProtocol) return;
        const bool keep =
            HandleBytes(payload, size, TransportKind::Usb, nullptr, [this](const std::vector<uint8_t>& r) {
                std::vector<uint8_t> packet{usb::kChannelProtocol};
                packet.insert(packet.end(), r.begin(), r.end());
                return SendPacket(packet);
            });
        if (!keep) CloseClient();
        FollowReset();
    }

    bool SendPacket(const std::vector<uint8_t>& packet) {
        for (;;) {
            const ssize_t n = send(client_, packet.data(), packet.size(), MSG_NOSIGNAL);
            if (n >= 0) return static_cast<size_t>(n) == packet.size();
            if (errno != EINTR) return false;
        }
    }

    // What the host sent that the restarting reader never read goes with it. Read before the
    // connection closes: a socket closed with unread data resets its peer, which would then lose
    // the answers already on their way to it (the one that announced the restart among them).
    void DropUnread() {
        std::vector<uint8_t> buf(usb::kMaxPacket);
        for (int i = 0; i < 256 && client_ >= 0; ++i)
            if (recv(client_, buf.data(), buf.size(), MSG_DONTWAIT) <= 0) return;
    }

    void CloseClient() {
        if (client_ < 0) return;
        shutdown(client_, SHUT_RDWR);
        close(client_);
        client_ = -1;
        ResetAssembler();
        backlog_.clear();
    }

    uint32_t deviceId_ = 0;
    std::string dir_;
    std::optional<uint32_t> idAfterReset_;  // the id it enumerates under after a reset
    std::string path_;
    std::string stagingPath_;  // where the socket is bound before it is renamed to path_
    std::string deviceName_;
    std::string pcscName_;
    uint64_t boots_ = 0;
    int listener_ = -1;
    int client_ = -1;
    std::vector<uint8_t> in_ = std::vector<uint8_t>(usb::kMaxPacket);  // the packet being read
    std::deque<std::vector<uint8_t>> backlog_;                         // frames read while a line was taken
};

}  // namespace

std::unique_ptr<Transport> MakeUsbTransport(std::shared_ptr<SimulatedReader> reader, uint32_t deviceId,
                                            const std::string& deviceDir,
                                            std::optional<uint32_t> idAfterReset) {
    return std::make_unique<UsbTransport>(std::move(reader), deviceId, deviceDir, idAfterReset);
}

}  // namespace zv::sim
