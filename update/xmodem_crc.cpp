/*
 * Computes the block checksum bit by bit, without a table; the pointer overload checks for null
 * and hands over to the span overload.
 */
#include "update/xmodem_crc.h"

#include "library/base/errors.h"

int CalcXmodemCrc16(std::span<const uint8_t, kXmodemBlockSize> block) {
    uint32_t crc = 0;
    for (const uint8_t byte : block) {
        crc ^= static_cast<uint32_t>(byte) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // The mask drops bits shifted beyond 16, as crc is a 32-bit variable.
            crc = (crc & 0x8000u) != 0 ? ((crc << 1) ^ 0x1021u) & 0xFFFFu : (crc << 1) & 0xFFFFu;
        }
    }
    // At most 0xFFFF, so a checksum cannot be mistaken for the negative error code.
    return static_cast<int>(crc);
}

int CalcXmodemCrc16(const unsigned char* block) {
    if (block == nullptr) return ZVDM_ERR_NULL_POINTER;
    return CalcXmodemCrc16(std::span<const uint8_t, kXmodemBlockSize>(block, kXmodemBlockSize));
}
