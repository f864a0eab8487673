#pragma once
// CRC-16/XMODEM of one XMODEM block: polynomial 0x1021, initial value 0, most significant bit
// first, no final XOR. The procedures send it high byte first behind the 128 data bytes.
#include <cstddef>
#include <cstdint>
#include <span>

constexpr size_t kXmodemBlockSize = 128;

// The CRC of exactly 128 bytes.
int CalcXmodemCrc16(std::span<const uint8_t, kXmodemBlockSize> block);
// The same from a pointer to 128 bytes; -121 for null.
int CalcXmodemCrc16(const unsigned char* block);
