#pragma once
// The bootloader terminal of the readers whose RF controller is updated through it: host
// command 0x55 starts the bootloader, which then speaks plain text on the same line (the
// serial port or the USB raw channel) instead of the host protocol:
//   a carriage return         "\r\n>" (the prompt)
//   typed characters          echoed
//   FLASHALL                  the RF controller's flash erased, a text, then 'C': the
//                             bootloader waits for an XMODEM-CRC upload
//   backspace (0x08)          the last character typed is taken back
//   XMODEM-CRC blocks         ACK (0x06) when number, complement and CRC are right, NAK (0x15)
//                             otherwise; the block before again is acknowledged and dropped
//   EOT (0x04)                ACK; the blocks received, filler included, are the new image;
//                             NAK after no block at all, and the flash stays erased
//   CAN (0x18) from the host  the upload is abandoned, the bootloader back at its prompt
//   RESET                     the bootloader ends; the new image runs after the next reset
// A command ends with a carriage return; a packet that holds a whole command by itself (the
// USB raw channel carries what the host sent at once) counts as typed and ended.
// While it runs, the reader's firmware does not: frames of the host protocol get no answer.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/firmware/dispatch.h"
#include "simulator/simulated_reader.h"

namespace zv::sim::fw {

// What a terminal went through, for a test to look at.
struct TerminalRecord {
    mutable std::mutex mutex;
    std::vector<std::string> commands;   // lines run: "", "FLASHALL", "RESET", ...
    std::vector<uint32_t> acknowledged;  // block numbers acknowledged (from 1, not wrapped)
    uint32_t naks = 0;
    uint32_t hostCancels = 0;  // CAN bytes from the host during an upload
    uint32_t eots = 0;
    bool erased = false;  // FLASHALL ran
};

// How the terminal behaves; the defaults are a good bootloader.
struct TerminalOptions {
    uint32_t promptAfterCrs = 1;  // carriage returns answered with a bare "\r\n" before the prompt
    std::string flashAllText = "\r\nErasing flash... done\r\nStart XMODEM-CRC upload now\r\n";
    bool silentAfterFlashAll = false;  // FLASHALL answers nothing at all
    std::string errorText;             // not empty: FLASHALL answers this line and the prompt
    uint32_t nakBlock = 0;             // this block is refused `nakTimes` times first
    uint32_t nakTimes = 0;
    uint32_t cancelBlock = 0;      // the bootloader cancels its first upload at this block
    bool dropsBackspaces = false;  // a terminal that drops control characters typed at it
    // A loader start answered late: the bootloader takes the line only as that answer goes
    // out. What the host typed on the USB raw channel before is lost (nothing read it); on a
    // serial line it waits in the reader's input.
    bool startsWithItsAnswer = false;
    std::string flashText = "\r\nProgramming flash... done\r\n>";
    // Said on its own `flashTextAfterMs` (program ms) after the flash text (USB: a packet of its
    // own, read apart from it); empty: nothing. The serial line does not say it.
    std::string flashTextAfter;
    uint32_t flashTextAfterMs = 0;
    // false: the blocks received are not programmed (the flash stays erased), whatever flashText says.
    bool programsFlash = true;
    // Each answer goes out this long later in real time, whatever the clock: a terminal slow to
    // answer, or a busy host.
    uint32_t answerDelayRealMs = 0;
    std::shared_ptr<TerminalRecord> record;
};

// Host command 0x55 for readers whose row has the XMODEM procedure (a registered installer).
void InstallBootloaderTerminal(SimulatedReader& reader, const std::vector<Procedure>& row);
// The same with other options (a test's faults).
void SetBootloaderTerminal(SimulatedReader& reader, TerminalOptions options);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no final XOR) of `size` bytes.
uint16_t TerminalCrc16(const uint8_t* data, size_t size);

}  // namespace zv::sim::fw
