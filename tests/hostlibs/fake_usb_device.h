/*
 * Plays a USB reader on a Unix socket, serving one client at a time from a background thread. A
 * new client first gets the info packet; after that each pass of the loop sends the queued raw
 * text and handles at most one incoming packet, whose first byte names the channel. The two
 * threads share the running flag and the request counter as atomics and the outbox under a mutex.
 * Appear and Vanish take no lock, so call them from one thread.
 */
#pragma once
// A minimal USB reader for the host-library tests: a SEQPACKET socket in the device folder
// that announces itself, answers every host-protocol frame with status 0 and the request
// body as data, and echoes the raw channel. It can vanish (reset) and come back.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlibs/wire/wire.h"

namespace zv::hosttest {

class FakeUsbDevice {
  public:
    FakeUsbDevice(std::string dir, uint32_t id, std::string pcscName = "Fake Reader")
        : dir_(std::move(dir)), id_(id), pcscName_(std::move(pcscName)) {
        // Started from the constructor body, when the mutex and outbox declared after the thread
        // are already built.
        Appear();
    }
    ~FakeUsbDevice() { Vanish(); }

    std::string Path() const { return dir_ + "/" + zv::wire::usb::SocketFileName(id_); }

    void Appear() {
        if (running_) return;
        listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::string path = Path();
        // The copy includes the terminating NUL, so the folder name must be short enough for the
        // whole path to fit sun_path.
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ::unlink(path.c_str());
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        // Set before the thread starts, because Serve returns at once when it finds the flag
        // false.
        running_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    // The reader resets: its connection drops and its socket disappears.
    void Vanish() {
        if (!running_) return;
        // The thread still polls listener_, so it has to end before the descriptor is closed; its
        // 10 ms polls keep the join short.
        running_ = false;
        thread_.join();
        ::close(listener_);
        ::unlink(Path().c_str());
    }
    // Raw packets and frames that do not parse count too, and the count goes on across Vanish and
    // Appear.
    int Requests() const { return requests_; }
    // Raw bytes the device sends without being asked (a terminal prompt).
    void SendRaw(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Text queued while no client is connected waits for the next one, even across a reset.
        outbox_.push_back(text);
    }

  private:
    void Serve() {
        int client = -1;
        std::vector<uint8_t> packet(zv::wire::usb::kMaxPacket);
        while (running_) {
            if (client < 0) {
                struct pollfd pfd = {listener_, POLLIN, 0};
                if (::poll(&pfd, 1, 10) <= 0) continue;
                client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                // The file name starts with eight hex digits, so id 0xA1B2 is announced as
                // 0000A1B2.
                std::string info =
                    zv::wire::usb::BuildInfo({{"Device-ID", zv::wire::usb::SocketFileName(id_).substr(0, 8)},
                                              {"PCSC-Name", pcscName_}});
                Send(client, zv::wire::usb::kChannelInfo, std::vector<uint8_t>(info.begin(), info.end()));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const auto& text : outbox_)
                    Send(client, zv::wire::usb::kChannelRaw, std::vector<uint8_t>(text.begin(), text.end()));
                outbox_.clear();
            }
            struct pollfd pfd = {client, POLLIN, 0};
            if (::poll(&pfd, 1, 10) <= 0) continue;
            ssize_t n = ::recv(client, packet.data(), packet.size(), 0);
            // Zero means the host closed its end; the loop then goes back to accepting a new
            // client.
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            ++requests_;
            if (packet[0] == zv::wire::usb::kChannelRaw) {
                Send(client, zv::wire::usb::kChannelRaw,
                     std::vector<uint8_t>(packet.begin() + 1, packet.begin() + n));
                continue;
            }
            zv::wire::Frame frame;
            // An incomplete or damaged frame gets no answer.
            if (zv::wire::ParseFrame(packet.data() + 1, size_t(n - 1), &frame) <= 0) continue;
            auto answer =
                zv::wire::BuildAnswer(frame.kind, 0x00, frame.command, 0x00,
                                      std::vector<uint8_t>(frame.body, frame.body + frame.bodyLength));
            // Long answers come in two transfers, as a real device splits them.
            size_t half = answer.size() > 64 ? answer.size() / 2 : answer.size();
            Send(client, zv::wire::usb::kChannelProtocol, {answer.begin(), answer.begin() + half});
            // An answer of 71 bytes goes out as 35 and 36, each with its own channel byte; one of
            // 64 stays whole.
            if (half < answer.size())
                Send(client, zv::wire::usb::kChannelProtocol, {answer.begin() + half, answer.end()});
        }
        // This drops the host's connection once Vanish has stopped the loop.
        if (client >= 0) ::close(client);
    }
    // MSG_NOSIGNAL makes a write to a departed host fail quietly instead of raising SIGPIPE, which
    // would end the test program.
    static void Send(int fd, uint8_t channel, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> packet(1, channel);
        packet.insert(packet.end(), payload.begin(), payload.end());
        ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    }

    std::string dir_;
    uint32_t id_;
    std::string pcscName_;
    int listener_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> outbox_;
};

}  // namespace zv::hosttest
