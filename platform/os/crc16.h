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
// Folded by carry-less multiplication where the processor has it, else by table.
uint32_t Crc16(uint32_t preset, const uint8_t* data, size_t length);

// The table form alone, as Crc16 runs on a processor without carry-less multiplication: for
// the tests, which hold each form to the definition.
uint32_t Crc16Table(uint32_t preset, const uint8_t* data, size_t length);

}  // namespace zv::os
