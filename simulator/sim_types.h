#pragma once
// Types shared by the simulated reader's model and its transports.
#include <cstdint>
#include <string>
#include <vector>

namespace zv::sim {

// The two frames of the host protocol. A reader that speaks only the advanced frame
// answers a standard frame with kStatusWantsAdvancedFrame.
enum class FrameKind : uint8_t { Standard = 1, Advanced = 2 };

enum class TransportKind : uint8_t { Direct = 0, Serial = 1, Usb = 2, Tcp = 3 };

const char* TransportName(TransportKind kind);

// Reader status bytes the simulated reader gives.
inline constexpr uint8_t kStatusOk = 0x00;
inline constexpr uint8_t kStatusNoDeviceAnswer = 0x01;      // a peripheral device did not answer
inline constexpr uint8_t kStatusBusy = 0x0F;                // flash in progress / reader busy
inline constexpr uint8_t kStatusParameterRange = 0x11;      // block number or value out of range
inline constexpr uint8_t kStatusUnknownMode = 0x11;         // a mode of 0x66 or 0x6E the reader lacks
inline constexpr uint8_t kStatusAuthRequired = 0x19;        // the host must authenticate first
inline constexpr uint8_t kStatusUnknownCommand = 0x80;      // a command the reader does not know
inline constexpr uint8_t kStatusWantsAdvancedFrame = 0x80;  // a standard frame to an advanced-only reader
inline constexpr uint8_t kStatusLengthError = 0x81;         // request data too short or too long
inline constexpr uint8_t kStatusMoreData = 0x94;            // a piece of a longer answer follows

// One host command as the reader received it.
struct HostRequest {
    FrameKind frame = FrameKind::Advanced;
    uint8_t busAddress = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data;
    TransportKind transport = TransportKind::Direct;
};

// The reader's answer to one command: a status byte and its data bytes.
struct HostReply {
    uint8_t status = kStatusOk;
    std::vector<uint8_t> data;
};

inline HostReply Status(uint8_t status) {
    return HostReply{status, {}};
}

}  // namespace zv::sim
