#pragma once
// XMODEM-CRC blocks and the texts of the bootloader terminal, as UpdateRfcXmodem sends and
// reads them. Pure functions: no port, no clock.
// The framing itself: update/xmodem_frame.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "update/xmodem_frame.h"

inline constexpr char kTerminalPrompt = '>';

using XmodemFrame = std::array<uint8_t, kXmodemFrameSize>;

// Blocks of 128 bytes an image of `size` bytes takes.
size_t XmodemBlockCount(size_t size);
// Block `number` (from 1) of `image`.
XmodemFrame BuildXmodemBlock(std::span<const uint8_t> image, size_t number);

// The terminal's receive buffer: at most kCapacity bytes and always a terminating zero, so
// its text is read within it whatever the port delivered.
class TerminalBuffer {
  public:
    static constexpr size_t kCapacity = 256;

    void Clear();
    // Where a read puts its bytes, and how many it may put there.
    uint8_t* Tail() { return bytes_.data() + count_; }
    int Room() const { return static_cast<int>(kCapacity - count_); }
    // A read's result: the bytes it put at Tail() (results <= 0 add nothing).
    void Took(int result);
    // For tests and the fuzz target: the bytes as if a port had delivered them.
    void Assign(std::span<const uint8_t> bytes);

    std::span<const uint8_t> Bytes() const { return {bytes_.data(), count_}; }
    size_t Count() const { return count_; }
    bool Full() const { return count_ == kCapacity; }
    uint8_t First() const { return bytes_[0]; }
    // The bytes up to the first zero byte as a text; `from` skips that many characters.
    std::string Text(size_t from = 0) const;

  private:
    std::array<uint8_t, kCapacity + 1> bytes_{};
    size_t count_ = 0;
};

// A '>' among the received bytes.
bool HasPrompt(const TerminalBuffer& received);

// What one read while waiting for the receiver's 'C' says.
enum class CrcRequest : uint8_t {
    None,   // nothing that starts the transfer: read again
    Start,  // a lone 'C', or a text that ends with 'C'
    Error,  // a text with "ERROR" in any case: the bootloader refused
};
CrcRequest JudgeCrcRequestRead(const TerminalBuffer& received);

// The text behind the CAN bytes of a receiver's cancel answer.
std::string CancelText(const TerminalBuffer& received);
