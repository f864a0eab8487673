#pragma once
// The bootloader's text terminal: the serial line in raw mode, or the USB raw channel, after the
// flash loader start of the XMODEM procedure. Its bytes are no frames: nothing of it is probed for
// or logged in, but every send takes the road every request takes (a run that stopped sending
// sends nothing; a cancel is looked at before every write and cuts a wait the cancel's way), and
// the run's record learns what was typed and what the terminal said.
#include <cstddef>
#include <cstdint>

#include "update/procedures/session/reader_road.h"

// The engine's part for the bootloader's text terminal: it owns the raw bytes' sends and reads
// and their notes in the run's record. It must not frame them (XMODEM is update/xmodem_frame.h)
// nor go around the road's rules.
class BootloaderTerminal {
  public:
    // Sends on `road`, which outlives it.
    explicit BootloaderTerminal(ReaderRoad& road) : road_(road) {}
    BootloaderTerminal(const BootloaderTerminal&) = delete;
    BootloaderTerminal& operator=(const BootloaderTerminal&) = delete;

    // Reads what came within the port's "Timeout" into into[room]: bytes, or an error.
    int TerminalReceive(uint8_t* into, int room);
    // Sends `bytes` and reads the answer: bytes, or an error. After a cancel nothing is sent
    // (-417; the procedure has ended the cancel's way).
    int TerminalTransceive(const uint8_t* bytes, int count, uint8_t* into, int room);
    // Sends `bytes` without waiting for an answer; false when a cancel took effect instead.
    // Within a HoldCancel (a way back), or while the stop rule holds (a flash being finished), it
    // always sends.
    bool TerminalSend(const uint8_t* bytes, int count);
    // A serial line's baud rate and character frame ("38400", "8N1"); other ports: nothing.
    void ReadLine(char* baud, size_t baudSize, char* frame, size_t frameSize);
    void SetLine(const char* baud, const char* frame);

  private:
    ReaderRoad& road_;
};
