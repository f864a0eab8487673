#pragma once
// The receiving side of a Kermit file transfer as the WLAN module of the simulated reader
// runs it: one sender packet in, one answer packet out (Y, N or E), the file kept.
//
// It takes what a sender with single-character checks, the control prefix '#' and no
// 8th-bit prefix or repeat counts sends: normal packets and, for data, extended-length
// packets. A packet with a wrong check is answered N; one out of order, of an unknown type
// or with an encoding that does not decode is answered E and ends the transfer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::sim::fw {

// Decodes the data field of a packet: '#' followed by '#' is '#', '#' followed by c is
// c XOR 0x40, every other byte stands for itself. Nothing for a '#' at the end.
std::optional<std::vector<uint8_t>> KermitDecode(const uint8_t* data, size_t size);

class KermitReceiver {
  public:
    // One packet from MARK through EOL; the answer packet from MARK through EOL.
    std::vector<uint8_t> Take(const uint8_t* packet, size_t size);

    bool Complete() const { return state_ == State::Done; }
    const std::string& FileName() const { return fileName_; }
    const std::vector<uint8_t>& File() const { return file_; }

  private:
    enum class State : uint8_t { WaitInit, WaitFile, Data, WaitBreak, Done, Failed };
    std::vector<uint8_t> Answer(uint8_t sequence, uint8_t type, const std::string& text = {});
    std::vector<uint8_t> Error(uint8_t sequence, const std::string& text);

    State state_ = State::WaitInit;
    uint8_t expected_ = 0;  // sequence number of the next packet, mod 64
    std::string fileName_;
    std::vector<uint8_t> file_;
};

}  // namespace zv::sim::fw
