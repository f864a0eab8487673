#pragma once
// Wire format of the reader host protocol, shared by the protocol library and the simulated
// reader so the two sides cannot drift. docs/host-protocol.md describes the same bytes.
//
// Standard frame:  LEN ADR CMD BODY... CRC_LO CRC_HI             (LEN = whole frame, <= 255)
// Advanced frame:  0x02 LEN_HI LEN_LO ADR CMD BODY... CRC_LO CRC_HI (LEN = whole frame)
// The body of an answer starts with the reader status byte.
// Check: CRC-16, reflected polynomial 0x8408, preset 0xFFFF, no final XOR, over every byte
// before the check, sent low byte first.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zv::wire {

enum class FrameKind : uint8_t { Standard = 1, Advanced = 2 };

inline constexpr uint8_t kAdvancedStart = 0x02;
inline constexpr size_t kCheckSize = 2;
inline constexpr size_t kStandardHeader = 3;  // LEN ADR CMD
inline constexpr size_t kAdvancedHeader = 5;  // 0x02 LEN LEN ADR CMD
inline constexpr size_t kStandardMaxLength = 255;
inline constexpr size_t kAdvancedMaxLength = 65535;
inline constexpr size_t kStandardMinLength = kStandardHeader + kCheckSize;  // 5
inline constexpr size_t kAdvancedMinLength = kAdvancedHeader + kCheckSize;  // 7
inline constexpr uint8_t kBroadcastAddress = 0xFF;

// Results (negative) share the protocol library's codes.
inline constexpr int kErrBufferTooSmall = -4004;
inline constexpr int kErrCrc = -4005;
inline constexpr int kErrFrame = -4006;
inline constexpr int kErrFrameTooLong = -4011;

// Commands whose request body is key material or a password: masked in every trace.
bool IsKeyCommand(uint8_t command);

uint16_t Crc16(const uint8_t* data, size_t length, uint16_t preset = 0xFFFF);

// Frame length for a body of `bodyLength` bytes.
size_t FrameLength(FrameKind kind, size_t bodyLength);

// Builds a frame into out[outSize]. Returns its length, kErrFrameTooLong when the body does
// not fit the frame kind, kErrBufferTooSmall when out is too small.
int BuildFrame(FrameKind kind, uint8_t busAddress, uint8_t command, const uint8_t* body, size_t bodyLength,
               uint8_t* out, size_t outSize);
// The same into a vector (empty when the body does not fit the frame kind).
std::vector<uint8_t> BuildFrame(FrameKind kind, uint8_t busAddress, uint8_t command,
                                const std::vector<uint8_t>& body);
// An answer: body = status + data.
std::vector<uint8_t> BuildAnswer(FrameKind kind, uint8_t busAddress, uint8_t command, uint8_t status,
                                 const std::vector<uint8_t>& data);

// Writes the check over frame[0, length - 2) into the last two bytes.
void StoreCheck(uint8_t* frame, size_t length);

// From the first bytes of a frame: its whole length (> 0), 0 while more bytes are needed to
// tell, kErrFrame when the bytes cannot begin a frame.
int ExpectedFrameLength(const uint8_t* data, size_t have);

struct Frame {
    FrameKind kind = FrameKind::Standard;
    uint8_t busAddress = 0;
    uint8_t command = 0;
    const uint8_t* body = nullptr;  // points into the parsed bytes
    size_t bodyLength = 0;
    size_t length = 0;  // whole frame, check included

    // For answers: the status byte and the data after it.
    bool HasStatus() const { return bodyLength >= 1; }
    uint8_t Status() const { return bodyLength ? body[0] : 0; }
    const uint8_t* Data() const { return bodyLength ? body + 1 : body; }
    size_t DataLength() const { return bodyLength ? bodyLength - 1 : 0; }
};

// Parses the frame at the start of data[0, have): checks the length field against `have`
// (bytes beyond the frame are ignored) and the check. Returns the frame length,
// 0 when incomplete, kErrFrame or kErrCrc.
int ParseFrame(const uint8_t* data, size_t have, Frame* out);

// Hex text of bytes: "02 00 0C" (spaced) or "02000C".
std::string ToHex(const uint8_t* data, size_t length, bool spaced = true);
// Hex text of bytes that may be a frame; when they are a frame of a key command, every
// body byte is shown as "**".
std::string ToHexMasked(const uint8_t* data, size_t length, bool spaced = true);

// ---- USB device link ------------------------------------------------------------------
// A simulated USB device is a listening Unix socket of type SOCK_SEQPACKET named
// "<8 hex digits of the device id>.usbdev" in the device folder. Each packet is one
// transfer: byte 0 the channel, then the payload. The device sends one info packet first
// after it accepted a connection; it serves one connection at a time.
namespace usb {

inline constexpr uint8_t kChannelProtocol = 0x00;  // host-protocol frames
inline constexpr uint8_t kChannelRaw = 0x01;       // bootloader terminal ("Ulvo-RCI2")
inline constexpr uint8_t kChannelInfo = 0xFF;      // info packet: "Key=Value\n" lines
inline constexpr const char* kRawChannelName = "Ulvo-RCI2";
inline constexpr const char* kDeviceDirEnv = "ZVUSB_DEVICE_DIR";
inline constexpr const char* kDefaultDeviceDir = "/tmp/zvusb-devices";
inline constexpr const char* kSocketSuffix = ".usbdev";
inline constexpr size_t kMaxPacket = 65536 + 1;

// The device folder: ZVUSB_DEVICE_DIR or the default.
std::string DeviceDir();
// "0000A1B2.usbdev"
std::string SocketFileName(uint32_t deviceId);
// Device id from a socket file name; false for other names.
bool ParseSocketFileName(const std::string& fileName, uint32_t* deviceId);
// Info packet payload from key/value pairs ("Device-ID", "PCSC-Name", "Device-Name").
std::string BuildInfo(const std::map<std::string, std::string>& values);
std::map<std::string, std::string> ParseInfo(const uint8_t* data, size_t length);

}  // namespace usb

}  // namespace zv::wire
