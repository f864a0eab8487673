#pragma once
// The simulated reader's side of the shared wire format: it takes requests apart and
// builds answers with the same codec as the protocol library, so the two cannot drift.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "simulator/sim_types.h"

namespace zv::sim {

// Decodes one complete request frame (standard or advanced). False for a frame whose
// check or length does not fit; the reader ignores such frames.
bool DecodeRequestFrame(std::span<const uint8_t> frame, HostRequest& out);

// Builds an answer frame in the frame kind of the request.
std::vector<uint8_t> EncodeReplyFrame(FrameKind frame, uint8_t busAddress, uint8_t command, uint8_t status,
                                      const std::vector<uint8_t>& data);

// The most data bytes an answer in this frame kind can carry.
size_t MaxReplyData(FrameKind frame);

// Where the next frame of a byte stream ends.
struct FrameScan {
    enum Kind { NeedMore, Complete, Skip } kind = NeedMore;
    size_t length = 0;  // Complete: frame length; Skip: bytes to throw away
};
FrameScan ScanFrame(const uint8_t* data, size_t size);

// Frames tunnelled to a peripheral device (host command 0x9F): the inner request and answer.
bool DecodeInnerRequest(const std::vector<uint8_t>& frame, HostRequest& out);
std::vector<uint8_t> EncodeInnerReply(FrameKind frame, uint8_t busAddress, uint8_t command, uint8_t status,
                                      const std::vector<uint8_t>& data);

}  // namespace zv::sim
