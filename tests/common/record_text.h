#pragma once
// Writes Motorola S-record and Intel HEX text with correct byte counts and checksums, for the
// tests, the fuzz target and the benchmark of the image converters.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

namespace record_text {

inline void AppendHexByte(std::string& out, unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[(value >> 4) & 0x0F]);
    out.push_back(kDigits[value & 0x0F]);
}

// One S-record line of the given type ('0' to '9') with an address of addressBytes bytes,
// followed by LF.
inline std::string SRecordLine(char type, int addressBytes, uint32_t address, std::span<const uint8_t> data) {
    std::string line = {'S', type};
    const unsigned count = static_cast<unsigned>(addressBytes) + static_cast<unsigned>(data.size()) + 1;
    unsigned sum = count;
    AppendHexByte(line, count);
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFFu;
        sum += b;
        AppendHexByte(line, b);
    }
    for (const uint8_t b : data) {
        sum += b;
        AppendHexByte(line, b);
    }
    AppendHexByte(line, ~sum & 0xFFu);
    line.push_back('\n');
    return line;
}
inline std::string S2(uint32_t address, std::span<const uint8_t> data) {
    return SRecordLine('2', 3, address, data);
}
inline std::string S3(uint32_t address, std::span<const uint8_t> data) {
    return SRecordLine('3', 4, address, data);
}

// One Intel HEX line of the given record type, followed by LF.
inline std::string IntelHexLine(unsigned type, uint16_t address, std::span<const uint8_t> data) {
    std::string line = ":";
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFFu) + type;
    AppendHexByte(line, static_cast<unsigned>(data.size()));
    AppendHexByte(line, address >> 8);
    AppendHexByte(line, address & 0xFFu);
    AppendHexByte(line, type);
    for (const uint8_t b : data) {
        sum += b;
        AppendHexByte(line, b);
    }
    AppendHexByte(line, (0x100u - (sum & 0xFFu)) & 0xFFu);
    line.push_back('\n');
    return line;
}
inline std::string HexData(uint16_t address, std::span<const uint8_t> data) {
    return IntelHexLine(0, address, data);
}
inline std::string HexExtendedLinear(uint16_t upper) {
    const uint8_t b[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
    return IntelHexLine(4, 0, b);
}
inline std::string HexEnd() {
    return IntelHexLine(1, 0, {});
}

// A whole image as S2 (3-byte addresses, S8 end) or S3 records (4-byte addresses, S7 end)
// from address base, lineBytes data bytes per line.
inline std::string SRecordText(std::span<const uint8_t> image, size_t lineBytes, uint32_t base, bool s3) {
    const char dataType = s3 ? '3' : '2';
    const int addressBytes = s3 ? 4 : 3;
    std::string text;
    text.reserve(image.size() / lineBytes * (lineBytes * 2 + 16) + 64);
    for (size_t i = 0; i < image.size(); i += lineBytes) {
        text += SRecordLine(dataType, addressBytes, base + static_cast<uint32_t>(i),
                            image.subspan(i, std::min(lineBytes, image.size() - i)));
    }
    text += SRecordLine(s3 ? '7' : '8', addressBytes, base, {});
    return text;
}

// A whole image as S3 records from address 0, lineBytes data bytes per line, with an S7 end.
inline std::string S3Text(std::span<const uint8_t> image, size_t lineBytes) {
    return SRecordText(image, lineBytes, 0, true);
}

// A whole image as Intel HEX the way firmware files carry it: an extended linear address
// record for every 64 KiB page from `base`, lineBytes data bytes per line (a divisor of
// 65536), and an end record.
inline std::string IntelHexText(std::span<const uint8_t> image, size_t lineBytes, uint32_t base) {
    std::string text;
    text.reserve(image.size() / lineBytes * (lineBytes * 2 + 12) + 64);
    for (size_t i = 0; i < image.size(); i += lineBytes) {
        const uint32_t address = base + static_cast<uint32_t>(i);
        if (i == 0 || (address & 0xFFFFu) == 0)
            text += HexExtendedLinear(static_cast<uint16_t>(address >> 16));
        text +=
            HexData(static_cast<uint16_t>(address), image.subspan(i, std::min(lineBytes, image.size() - i)));
    }
    text += HexEnd();
    return text;
}

}  // namespace record_text
