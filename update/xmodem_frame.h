#pragma once
// The XMODEM-CRC framing, the one place that knows it: the update's XMODEM transfer builds its
// blocks by it (update/procedures/xmodem.*), and the run's record of outcomes reads the bytes that
// went to the bootloader terminal by it (update/flash_record.cpp), so both agree on what a block,
// its end and its answers are.
//
// Block: SOH, block number modulo 256, its complement, 128 image bytes (the last block filled up
// with kXmodemFiller, the XMODEM convention for "no data"), CRC-16/XMODEM of the 128 bytes high
// byte first. The receiver answers ACK, NAK (send it again) or CAN (it gives up).
#include <cstddef>
#include <cstdint>

#include "update/xmodem_crc.h"

inline constexpr size_t kXmodemFrameSize = 3 + kXmodemBlockSize + 2;
inline constexpr uint8_t kXmodemSoh = 0x01;
inline constexpr uint8_t kXmodemEot = 0x04;
inline constexpr uint8_t kXmodemAck = 0x06;
inline constexpr uint8_t kXmodemNak = 0x15;
inline constexpr uint8_t kXmodemCan = 0x18;
inline constexpr uint8_t kXmodemCrcRequest = 'C';  // the receiver asks for a transfer with CRC
inline constexpr uint8_t kXmodemFiller = 0x1A;
