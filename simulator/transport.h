#pragma once
// Transports of the simulated reader: each one serves the reader over one kind of port
// on a thread of its own and follows the reader's boot state (a TCP reader refuses
// connections while it boots, a USB reader is absent, a serial reader is silent).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "simulator/simulated_reader.h"
#include "simulator/wire_adapter.h"

namespace zv::sim {

// Answers on a serial line take as long as on a real one: the request's and the answer's
// bytes at 10 bits each at the host's baud rate, plus the reader's turnaround.
struct LinePacing {
    bool enabled = true;
    uint32_t turnaroundUs = 1000;  // program microseconds from the request's end to the answer
};

// Program microseconds that a request and its answer take on a line at `baud`.
int64_t LineTimeUs(size_t requestBytes, size_t answerBytes, uint32_t baud, uint32_t turnaroundUs);

class Transport {
  public:
    explicit Transport(std::shared_ptr<SimulatedReader> reader) : reader_(std::move(reader)) {}
    virtual ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // 0, or a negative errno-style code with a text in *error.
    int Start(std::string* error);
    void Stop();
    // What a host uses to reach the reader: "tcp 127.0.0.1:10001", "pty /dev/pts/5",
    // "usb 0000A1B2 /tmp/dir/0000A1B2.usbdev".
    virtual std::string Endpoint() const = 0;

  protected:
    virtual int Open(std::string* error) = 0;  // before the thread starts
    virtual void Run() = 0;                    // the thread; returns when stopping_ is set
    virtual void Close() = 0;                  // after the thread ended

    // Sleeps `programMs` unless Stop() comes first; false when stopping.
    bool Pause(uint32_t programMs);
    // Feeds received bytes to the frame assembler and answers every complete frame through
    // `send` (false from `send` ends the stream: connection gone). Returns false when the
    // connection is to be closed (a drop fault or a failed send).
    template <class Send>
    bool HandleBytes(const uint8_t* data, size_t size, TransportKind kind, const LineSettings* line,
                     Send&& send);
    void ResetAssembler() { pending_.clear(); }
    // True while no part of a frame waits for the rest: the next bytes begin a frame.
    bool AssemblerEmpty() const { return pending_.empty(); }
    // Called on the transport's thread when an answer takes the reader down, before the
    // answer goes out: a host that reacts to the answer at once (reconnects, looks for the
    // device) must find the port already gone, not one that vanishes under it a moment
    // later. The connection itself stays open until the answer has been sent.
    virtual void LeaveBus() {}
    // Holds an answer back until a line would have carried the request and the answer;
    // false when stopping.
    virtual bool PaceAnswer(size_t /*requestBytes*/, size_t /*answerBytes*/, const LineSettings* /*line*/) {
        return true;
    }
    // Called when a raw session takes the line as its held-back answer goes out, before it
    // has the line: what the host sent meanwhile and the transport has not read yet.
    virtual void BeforeLineTaken() {}

    std::shared_ptr<SimulatedReader> reader_;
    std::atomic<bool> stopping_{false};

  private:
    std::thread thread_;
    bool started_ = false;
    std::vector<uint8_t> pending_;
};

template <class Send>
bool Transport::HandleBytes(const uint8_t* data, size_t size, TransportKind kind, const LineSettings* line,
                            Send&& send) {
    // Frames are answered where they lie: in the bytes of this read while no part of a frame
    // waits (a whole frame mostly comes in one read), else behind what waited. Only what is
    // left over of a frame begun is kept for the next read.
    const bool fromRead = pending_.empty();
    if (!fromRead) pending_.insert(pending_.end(), data, data + size);
    const uint8_t* bytes = fromRead ? data : pending_.data();
    const size_t total = fromRead ? size : pending_.size();
    size_t at = 0;
    const auto keepRest = [&] {
        if (fromRead) {
            pending_.assign(bytes + at, bytes + total);
        } else {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at));
        }
    };
    for (;;) {
        const FrameScan scan = ScanFrame(bytes + at, total - at);
        if (scan.kind == FrameScan::NeedMore) break;
        if (scan.kind == FrameScan::Skip) {
            at += scan.length;
            continue;
        }
        const std::span<const uint8_t> frame(bytes + at, scan.length);
        at += scan.length;
        FrameOutcome out = reader_->HandleFrame(frame, kind, line);
        bool keep = true;
        if (out.delayMs && !Pause(out.delayMs)) keep = false;
        if (keep && out.resetAfterDelayBootMs) reader_->Reset(*out.resetAfterDelayBootMs);
        if (keep && out.takesLine) {
            BeforeLineTaken();
            reader_->TakeLine();
        }
        if (keep && !out.reply.empty() && !PaceAnswer(frame.size(), out.reply.size(), line)) keep = false;
        if (keep && out.reset) LeaveBus();
        if (keep && !out.reply.empty() && !send(out.reply)) keep = false;
        if (keep && out.dropConnection) keep = false;
        if (!keep) {
            keepRest();
            return false;
        }
    }
    keepRest();
    return true;
}

// TCP: one client at a time on a listening socket; `port` 0 picks a free port.
std::unique_ptr<Transport> MakeTcpTransport(std::shared_ptr<SimulatedReader> reader,
                                            const std::string& bindAddress, uint16_t port);
// Serial over a pseudo-terminal; the host opens the slave path that Endpoint() names.
std::unique_ptr<Transport> MakePtyTransport(std::shared_ptr<SimulatedReader> reader, LinePacing pacing = {});
// Simulated USB device: a socket named after the device id in `deviceDir` (empty: the
// USB library's device folder). With `idAfterReset` the device comes back from its first
// reset under that id and keeps it (a reader that enumerates anew with another number).
std::unique_ptr<Transport> MakeUsbTransport(std::shared_ptr<SimulatedReader> reader, uint32_t deviceId,
                                            const std::string& deviceDir,
                                            std::optional<uint32_t> idAfterReset = std::nullopt);

// Port number of a running TCP transport (0 for other transports).
uint16_t TcpPort(const Transport& t);
// Slave path of a running pseudo-terminal transport (empty for other transports).
std::string PtyPath(const Transport& t);

}  // namespace zv::sim
