/*
 * Translates between the simulator's request and reply types and the frames of the wire library,
 * and finds frame boundaries in a byte stream. A frame is first cut out of the stream with
 * ScanFrame and can then be decoded into a HostRequest; the encode functions build the answer in
 * the same frame kind. Nothing here keeps state between calls.
 */
#include "simulator/wire_adapter.h"

#include "hostlibs/wire/wire.h"

namespace zv::sim {

namespace {

wire::FrameKind ToWire(FrameKind k) {
    return k == FrameKind::Standard ? wire::FrameKind::Standard : wire::FrameKind::Advanced;
}

bool Decode(std::span<const uint8_t> frame, HostRequest& out) {
    wire::Frame f;
    const int n = wire::ParseFrame(frame.data(), frame.size(), &f);
    // The frame must fill the span exactly: one followed by even a single extra byte is refused,
    // and out stays untouched.
    if (n <= 0 || static_cast<size_t>(n) != frame.size()) return false;
    out.frame = f.kind == wire::FrameKind::Standard ? FrameKind::Standard : FrameKind::Advanced;
    out.busAddress = f.busAddress;
    out.command = f.command;
    out.data.assign(f.body, f.body + f.bodyLength);
    return true;
}

}  // namespace

bool DecodeRequestFrame(std::span<const uint8_t> frame, HostRequest& out) {
    return Decode(frame, out);
}

bool DecodeInnerRequest(const std::vector<uint8_t>& frame, HostRequest& out) {
    return Decode(frame, out);
}

std::vector<uint8_t> EncodeReplyFrame(FrameKind frame, uint8_t busAddress, uint8_t command, uint8_t status,
                                      const std::vector<uint8_t>& data) {
    return wire::BuildAnswer(ToWire(frame), busAddress, command, status, data);
}

std::vector<uint8_t> EncodeInnerReply(FrameKind frame, uint8_t busAddress, uint8_t command, uint8_t status,
                                      const std::vector<uint8_t>& data) {
    return wire::BuildAnswer(ToWire(frame), busAddress, command, status, data);
}

size_t MaxReplyData(FrameKind frame) {
    // The body of an answer is the status byte and the data.
    const size_t maxLength =
        frame == FrameKind::Standard ? wire::kStandardMaxLength : wire::kAdvancedMaxLength;
    // With a one-byte body, FrameLength gives the framing plus the status byte, so the rest is
    // room for data.
    return maxLength - wire::FrameLength(ToWire(frame), 1);
}

FrameScan ScanFrame(const uint8_t* data, size_t size) {
    FrameScan scan;
    if (size == 0) return scan;
    const int expected = wire::ExpectedFrameLength(data, size);
    // Giving up a single byte lets the caller's next scan try one position further on. A length of
    // zero, or one beyond the bytes at hand, leaves the default NeedMore.
    if (expected < 0) {
        scan.kind = FrameScan::Skip;
        scan.length = 1;
    } else if (expected > 0 && static_cast<size_t>(expected) <= size) {
        scan.kind = FrameScan::Complete;
        scan.length = static_cast<size_t>(expected);
    }
    return scan;
}

}  // namespace zv::sim
