/*
 * Turns requests and answers into host-protocol frames, reads such frames back, prints bytes as
 * hex for traces, and handles the names and info text of simulated USB devices. Building goes from
 * FrameLength through BuildFrame to StoreCheck, which must come last because the check covers
 * every byte before it. Reading goes the other way: ExpectedFrameLength tells from the first bytes
 * how long the frame is, and ParseFrame accepts it once it is whole and its check matches. Nothing
 * is kept between calls, and a parsed Frame points into the caller's bytes, so those must outlive
 * it.
 */
#include "hostlibs/wire/wire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/crc16.h"

namespace zv::wire {

// ToHexMasked relies on this list alone: a command that is not in it has its body printed in full.
bool IsKeyCommand(uint8_t command) {
    switch (command) {
        case 0xA0:  // login with password
        case 0xA1:  // login with user and password
        case 0xA2:  // MIFARE keys
        case 0xA3:  // DES/AES keys
        case 0xA4:  // reader password set-up
        case 0xAD:  // reader authentication key
        case 0xAE:  // reader authentication
            return true;
        default:
            return false;
    }
}

uint16_t Crc16(const uint8_t* data, size_t length, uint16_t preset) {
    return static_cast<uint16_t>(zv::os::Crc16(preset, data, length));
}

size_t FrameLength(FrameKind kind, size_t bodyLength) {
    return (kind == FrameKind::Advanced ? kAdvancedHeader : kStandardHeader) + bodyLength + kCheckSize;
}

// length counts the check itself and must be at least kCheckSize, or the subtraction wraps round.
void StoreCheck(uint8_t* frame, size_t length) {
    uint16_t crc = Crc16(frame, length - kCheckSize);
    frame[length - 2] = static_cast<uint8_t>(crc & 0xFF);
    frame[length - 1] = static_cast<uint8_t>(crc >> 8);
}

int BuildFrame(FrameKind kind, uint8_t busAddress, uint8_t command, const uint8_t* body, size_t bodyLength,
               uint8_t* out, size_t outSize) {
    size_t length = FrameLength(kind, bodyLength);
    size_t max = kind == FrameKind::Advanced ? kAdvancedMaxLength : kStandardMaxLength;
    // Tested before the buffer, so a body that is too long is reported as such even with a null
    // out. A Standard body holds at most 250 bytes (3 + 250 + 2 = 255), and the limits also keep
    // the length casts below from losing bits.
    if (length > max) return kErrFrameTooLong;
    if (!out || outSize < length) return kErrBufferTooSmall;
    size_t header = kind == FrameKind::Advanced ? kAdvancedHeader : kStandardHeader;
    // Body first (memmove): callers may build in place over their request buffer.
    if (bodyLength) std::memmove(out + header, body, bodyLength);
    size_t pos = 0;
    if (kind == FrameKind::Advanced) {
        out[pos++] = kAdvancedStart;
        // The length goes high byte first, unlike the check: 300 (0x012C) is sent as 01 2C.
        out[pos++] = static_cast<uint8_t>(length >> 8);
        out[pos++] = static_cast<uint8_t>(length & 0xFF);
    } else {
        out[pos++] = static_cast<uint8_t>(length);
    }
    out[pos++] = busAddress;
    out[pos++] = command;
    StoreCheck(out, length);
    return static_cast<int>(length);
}

std::vector<uint8_t> BuildFrame(FrameKind kind, uint8_t busAddress, uint8_t command,
                                const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(FrameLength(kind, body.size()));
    int n = BuildFrame(kind, busAddress, command, body.data(), body.size(), out.data(), out.size());
    // out has exactly the frame's length, so only a body too long for the kind fails here.
    if (n < 0) return {};
    return out;
}

// The status takes one byte of the body, which leaves 249 data bytes for a Standard answer; more
// gives an empty vector.
std::vector<uint8_t> BuildAnswer(FrameKind kind, uint8_t busAddress, uint8_t command, uint8_t status,
                                 const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body;
    body.reserve(data.size() + 1);
    body.push_back(status);
    body.insert(body.end(), data.begin(), data.end());
    return BuildFrame(kind, busAddress, command, body);
}

int ExpectedFrameLength(const uint8_t* data, size_t have) {
    if (have == 0) return 0;
    // The first byte settles the kind without doubt: 0x02 is below the shortest Standard length,
    // 5, so it cannot be a Standard LEN.
    if (data[0] == kAdvancedStart) {
        if (have < 3) return 0;
        size_t length = (static_cast<size_t>(data[1]) << 8) | data[2];
        if (length < kAdvancedMinLength) return kErrFrame;
        return static_cast<int>(length);
    }
    if (data[0] < kStandardMinLength) return kErrFrame;
    return data[0];
}

// out is filled only when the frame is whole and its check matches; it may be null when the caller
// wants just the verdict.
int ParseFrame(const uint8_t* data, size_t have, Frame* out) {
    int expected = ExpectedFrameLength(data, have);
    if (expected <= 0) return expected;
    size_t length = static_cast<size_t>(expected);
    if (have < length) return 0;
    uint16_t crc = Crc16(data, length - kCheckSize);
    if (data[length - 2] != (crc & 0xFF) || data[length - 1] != (crc >> 8)) return kErrCrc;
    if (out) {
        bool advanced = data[0] == kAdvancedStart;
        size_t header = advanced ? kAdvancedHeader : kStandardHeader;
        out->kind = advanced ? FrameKind::Advanced : FrameKind::Standard;
        // Address and command end the header in both kinds: indexes 1 and 2 in a Standard frame, 3
        // and 4 in an Advanced one.
        out->busAddress = data[header - 2];
        out->command = data[header - 1];
        out->body = data + header;
        out->bodyLength = length - header - kCheckSize;
        out->length = length;
    }
    return static_cast<int>(length);
}

std::string ToHex(const uint8_t* data, size_t length, bool spaced) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        if (spaced && i) text += ' ';
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
    }
    return text;
}

std::string ToHexMasked(const uint8_t* data, size_t length, bool spaced) {
    Frame frame;
    // A key command's body never reaches a trace in the clear, and neither does its check: with
    // a short key, the check and a few known bytes narrow the key down to a handful of
    // candidates and tell a right key from a wrong one. Everything after the header is masked,
    // in broken frames of a key command too; only bytes after a whole frame are shown.
    int expected = ExpectedFrameLength(data, length);
    bool advanced = length > 0 && data[0] == kAdvancedStart;
    size_t header = advanced ? kAdvancedHeader : kStandardHeader;
    // The length test must stay ahead of the read of data[header - 1], which would otherwise go
    // past short input.
    if (expected <= 0 || length < header || !IsKeyCommand(data[header - 1])) {
        return ToHex(data, length, spaced);
    }
    // Masking runs to the last byte unless a valid frame proves where it ends. With 10 bytes that
    // begin with a valid Standard frame of 8, indexes 3 to 7 are masked and 8 and 9 shown.
    size_t maskEnd = length;
    if (ParseFrame(data, length, &frame) > 0) maskEnd = frame.length;
    std::string text = ToHex(data, header, spaced);
    for (size_t i = header; i < length; ++i) {
        if (spaced) text += ' ';
        if (i < maskEnd) {
            text += "**";
        } else {
            text += ToHex(data + i, 1, false);
        }
    }
    return text;
}

namespace usb {

std::string DeviceDir() {
    // A variable that is set but empty counts as not set.
    const char* dir = std::getenv(kDeviceDirEnv);
    if (dir && *dir) return dir;
    return kDefaultDeviceDir;
}

std::string SocketFileName(uint32_t deviceId) {
    char name[32];
    std::snprintf(name, sizeof name, "%08X%s", deviceId, kSocketSuffix);
    return name;
}

bool ParseSocketFileName(const std::string& fileName, uint32_t* deviceId) {
    const std::string suffix = kSocketSuffix;
    // The exact size keeps the compare and the loop over eight digits within the name.
    if (fileName.size() != 8 + suffix.size()) return false;
    if (fileName.compare(8, suffix.size(), suffix) != 0) return false;
    uint32_t id = 0;
    for (size_t i = 0; i < 8; ++i) {
        char c = fileName[i];
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else {
            return false;
        }
        // Eight digits of four bits fill the 32 bits exactly, so no digit is shifted out.
        id = (id << 4) | static_cast<uint32_t>(v);
    }
    if (deviceId) *deviceId = id;
    return true;
}

// Nothing is escaped: for ParseInfo to return the same pairs, a key must be non-empty without '='
// or a newline, and a value without a newline.
std::string BuildInfo(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [key, value] : values) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    }
    return text;
}

std::map<std::string, std::string> ParseInfo(const uint8_t* data, size_t length) {
    std::map<std::string, std::string> values;
    std::string text(reinterpret_cast<const char*>(data), length);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        size_t eq = line.find('=');
        // Only the first '=' splits, so a value may contain more of them. Lines without a key or
        // without '=' are skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos && eq > 0) values[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    return values;
}

}  // namespace usb

}  // namespace zv::wire
