#pragma once
// The one CRC-16 of the program: the check of every host-protocol frame (the protocol library
// and the simulated reader), the image checksums and the keyed checksums of the firmware files
// and the master database. Reflected polynomial 0x8408 (0x1021 reflected), bytes taken least
// significant bit first, no final XOR; the preset is the caller's, so passing a result back in
// continues the CRC over the next bytes. With 0xFFFF it is CRC-16/MCRF4XX ("123456789" gives
// 0x6F91).
#include <cstddef>
#include <cstdint>

namespace zv::os {

// The CRC after the last of `length` bytes, from `preset`. A preset wider than 16 bits has its
// upper bits shifted down into the CRC as the bitwise definition would shift them; after two
// bytes the result is within 16 bits. No bytes (or none given) return the preset.
// Folded by carry-less multiplication where the processor has it (wide where it can), else by
// table.
uint32_t Crc16(uint32_t preset, const uint8_t* data, size_t length);

// The forms Crc16 chooses from, for the tests, which hold each to the definition: the table
// alone, as on a processor without carry-less multiplication; folded in 128-bit lanes; folded
// two lanes at a time in 256-bit registers where the processor has VPCLMULQDQ. A form the
// processor cannot run falls back to the one before it.
uint32_t Crc16Table(uint32_t preset, const uint8_t* data, size_t length);
uint32_t Crc16Folded(uint32_t preset, const uint8_t* data, size_t length);
uint32_t Crc16FoldedWide(uint32_t preset, const uint8_t* data, size_t length);

}  // namespace zv::os
