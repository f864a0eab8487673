#include "platform/os/crc16.h"

#include <array>

namespace zv::os {

namespace {

// kTables[0][b] is the CRC step of byte b from 0; kTables[k][b] the same step followed by k
// zero bytes. Eight bytes then take one lookup each and no dependency between them, instead of
// a chain of eight dependent lookups: frames of 32 KB and images of megabytes are checked at
// several times the speed of the byte-wise table.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1u) ? (crc >> 1) ^ 0x8408u : crc >> 1;
        t[0][b] = static_cast<uint16_t>(crc);
    }
    for (size_t k = 1; k < t.size(); ++k) {
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t prev = t[k - 1][b];
            t[k][b] = static_cast<uint16_t>((prev >> 8) ^ t[0][prev & 0xFFu]);
        }
    }
    return t;
}
constexpr Tables kTables = MakeTables();

inline uint32_t Step(uint32_t crc, uint8_t byte) {
    return (crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFFu];
}

}  // namespace

uint32_t Crc16(uint32_t preset, const uint8_t* data, size_t length) {
    uint32_t crc = preset;
    if (data == nullptr) return crc;
    const uint8_t* p = data;
    const uint8_t* const end = data + length;
    // Bits above the sixteenth leave after two bytes; the eight-byte step keeps 16 bits only.
    while (p != end && crc > 0xFFFFu) crc = Step(crc, *p++);
    while (end - p >= 8) {
        const uint32_t low = crc ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
        crc = kTables[7][low & 0xFFu] ^ kTables[6][low >> 8] ^ kTables[5][p[2]] ^ kTables[4][p[3]] ^
              kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
    }
    while (p != end) crc = Step(crc, *p++);
    return crc;
}

}  // namespace zv::os
