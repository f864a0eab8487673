/*
 * Answers host command 0x55 by attaching a raw session, after which incoming bytes drive a small
 * state machine. OnBytes feeds each byte either to the prompt, where a carriage return makes
 * RunLine execute the collected line, or, after FLASHALL, to Receive, which gathers whole XMODEM
 * blocks for JudgeBlock. Accepted data piles up in one image, which an EOT normally writes to the
 * flash that FLASHALL emptied. The result text is held back until the next carriage return, so the
 * host has to send one to read it.
 */
#include "simulator/firmware/bootloader_terminal.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace zv::sim::fw {

namespace {

constexpr uint8_t kCmdStartFlashLoader = 0x55;
constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBackspace = 0x08;
constexpr size_t kBlockData = 128;
// 133 bytes: SOH, number, complement, 128 data bytes, then the CRC with its high byte first, at
// indexes 131 and 132.
constexpr size_t kBlockFrame = 3 + kBlockData + 2;
constexpr const char* kEmptyTransferText = "\r\nNo data received, flash not programmed\r\n>";

class BootloaderTerminal : public RawSession {
  public:
    BootloaderTerminal(SimulatedReader& reader, const TerminalOptions& options)
        : reader_(reader), options_(options) {}

    // A change of mode takes effect within the packet: bytes behind FLASHALL's carriage return
    // already count as upload, and bytes behind RESET's are not consumed.
    std::vector<uint8_t> OnBytes(const uint8_t* data, size_t size) override {
        std::vector<uint8_t> out;
        bool sawCr = false;
        std::string typedNow;  // the characters this packet added to the line
        size_t i = 0;
        for (; i < size && !finished_; ++i) {
            if (receiving_) {
                Receive(data[i], out);
                continue;
            }
            if (data[i] == kCr) {
                sawCr = true;
                RunLine(out);
            } else if (data[i] == kBackspace) {  // takes back the last character typed
                if (options_.dropsBackspaces) continue;
                if (!line_.empty()) {
                    line_.pop_back();
                    out.insert(out.end(), {kBackspace, ' ', kBackspace});
                }
            } else if (data[i] != kLf && data[i] != kCan) {  // a cancel at the prompt is dropped
                out.push_back(data[i]);                      // echo
                line_.push_back(static_cast<char>(data[i]));
                typedNow.push_back(static_cast<char>(data[i]));
            }
        }
        // The loop stops after the byte that finished the session, so for "RESET\r" and three more
        // bytes this is 6, which tells the caller where the rest begins.
        taken_ = i;
        // A whole command in one packet of its own, without its carriage return (the USB raw
        // channel); characters typed one at a time wait for theirs.
        if (!receiving_ && !sawCr && typedNow.size() > 1 && typedNow == line_ &&
            (line_ == "FLASHALL" || line_ == "RESET"))
            RunLine(out);
        if (!out.empty() && options_.answerDelayRealMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.answerDelayRealMs));
        return out;
    }

    bool Finished() const override { return finished_; }
    size_t Taken() const override { return taken_; }

    std::vector<uint8_t> TakeFollowing(uint32_t& delayMs) override {
        delayMs = options_.flashTextAfterMs;
        std::vector<uint8_t> out(following_.begin(), following_.end());
        following_.clear();
        return out;
    }
    bool StartsWithItsAnswer() const override { return options_.startsWithItsAnswer; }

  private:
    // The lock lets a test read the record from another thread; without a record the change is not
    // run.
    void Note(const std::function<void(TerminalRecord&)>& change) {
        if (!options_.record) return;
        std::lock_guard lock(options_.record->mutex);
        change(*options_.record);
    }

    static void Put(std::vector<uint8_t>& out, const std::string& text) {
        out.insert(out.end(), text.begin(), text.end());
    }

    void RunLine(std::vector<uint8_t>& out) {
        const std::string line = line_;
        line_.clear();
        Note([&](TerminalRecord& r) { r.commands.push_back(line); });
        if (line.empty()) {
            // Pending results go before the prompt and do not count in crs_, which is never reset:
            // with promptAfterCrs 3, the first two plain returns get "\r\n", the third and later
            // ones the prompt.
            if (flashed_) {
                flashed_ = false;
                Put(out, options_.flashText);
                following_ = options_.flashTextAfter;
            } else if (emptyTransfer_) {
                emptyTransfer_ = false;
                Put(out, kEmptyTransferText);
            } else if (++crs_ >= options_.promptAfterCrs) {
                Put(out, "\r\n>");
            } else {
                Put(out, "\r\n");
            }
        } else if (line == "FLASHALL") {
            // Refused before the erase, so the flash keeps its image and the session stays at the
            // prompt.
            if (!options_.errorText.empty()) {
                Put(out, "\r\n" + options_.errorText + "\r\n>");
            } else {
                // The bootloader erases the RF controller's flash before it asks for the image:
                // from here the reader has no firmware to run until an image is flashed.
                reader_.WriteFlashLocked(Controller::Rfc, {});
                Note([](TerminalRecord& r) { r.erased = true; });
                // The flash is already erased here, yet receiving_ stays false: what the host
                // sends next is read as typed text.
                if (options_.silentAfterFlashAll) return;
                Put(out, options_.flashAllText);
                // 'C' is how an XMODEM receiver asks for CRC blocks rather than checksum ones.
                out.push_back('C');
                receiving_ = true;
                expected_ = 1;
                image_.clear();
                block_.clear();
            }
        } else if (line == "RESET") {
            Put(out, "\r\n");
            finished_ = true;
        } else {
            Put(out, "\r\nUnknown command\r\n>");
        }
    }

    // Control bytes have a meaning only between blocks. Once SOH has opened one, the next 132
    // bytes are taken as they come, so a 0x04 or 0x18 in the data ends nothing.
    void Receive(uint8_t byte, std::vector<uint8_t>& out) {
        if (block_.empty()) {
            if (byte == kSoh) {
                block_.push_back(byte);
            } else if (byte == kEot) {
                Note([](TerminalRecord& r) { ++r.eots; });
                receiving_ = false;
                if (image_.empty()) {
                    // A transfer without a block is no image: nothing is programmed.
                    out.push_back(kNak);
                    emptyTransfer_ = true;
                    return;
                }
                out.push_back(kAck);
                if (options_.programsFlash) reader_.WriteFlashLocked(Controller::Rfc, image_);
                // Set even when programsFlash is false, so the host still reads flashText.
                flashed_ = true;
            } else if (byte == kCan) {
                Note([](TerminalRecord& r) { ++r.hostCancels; });
                receiving_ = false;
            }
            return;  // anything else between blocks is line noise
        }
        block_.push_back(byte);
        if (block_.size() < kBlockFrame) return;
        JudgeBlock(out);
        block_.clear();
    }

    void JudgeBlock(std::vector<uint8_t>& out) {
        const uint8_t number = block_[1];
        const bool whole = block_[2] == static_cast<uint8_t>(255 - number) &&
                           TerminalCrc16(block_.data() + 3, kBlockData) == (block_[131] << 8 | block_[132]);
        // Tested before the block's own validity, so a damaged block at this position cancels too.
        if (options_.cancelBlock != 0 && expected_ == options_.cancelBlock && !cancelled_) {
            cancelled_ = true;  // once: an upload started again goes through
            out.insert(out.end(), {kCan, kCan});
            Put(out, "\r\nUpload canceled by the bootloader\r\n>");
            receiving_ = false;
            return;
        }
        // The number wraps in a byte while expected_ does not: waiting for 257, number 0 is block
        // 256 again. Without the test for expected_ > 1, a number 0 sent as the very first block
        // would be acknowledged as a repeat.
        if (whole && number == static_cast<uint8_t>(expected_ - 1) && expected_ > 1) {
            out.push_back(kAck);  // the block before again: its ACK was lost
            return;
        }
        // With nakBlock 5 and nakTimes 2, block 5 gets two NAKs and passes on the third try. The
        // count outlives an upload, so once used up it does not refuse a restarted one.
        const bool refused = expected_ == options_.nakBlock && naksGiven_ < options_.nakTimes;
        if (!whole || number != static_cast<uint8_t>(expected_) || refused) {
            if (refused) ++naksGiven_;
            Note([](TerminalRecord& r) { ++r.naks; });
            out.push_back(kNak);
            return;
        }
        image_.insert(image_.end(), block_.begin() + 3, block_.begin() + 3 + kBlockData);
        Note([&](TerminalRecord& r) { r.acknowledged.push_back(expected_); });
        ++expected_;
        out.push_back(kAck);
    }

    SimulatedReader& reader_;
    TerminalOptions options_;
    std::string line_;
    uint32_t crs_ = 0;
    bool receiving_ = false;
    bool flashed_ = false;        // the next carriage return gets the flash text
    bool emptyTransfer_ = false;  // ... or the text of a transfer without a block
    bool finished_ = false;
    size_t taken_ = 0;       // of the last OnBytes
    std::string following_;  // said on its own after the answer (TakeFollowing)
    uint32_t expected_ = 1;
    uint32_t naksGiven_ = 0;
    bool cancelled_ = false;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> image_;
};

}  // namespace

// Works from the top bit down: the single byte 0x01 starts as 0x0100, reaches 0x8000 in seven
// shifts, and the eighth drops the top bit and leaves 0x1021.
uint16_t TerminalCrc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

void SetBootloaderTerminal(SimulatedReader& reader, TerminalOptions options) {
    // The options are copied into the handler, and each start builds a new terminal with its
    // counters at zero; a record, being shared, keeps collecting over all of them.
    reader.SetCommandHandler(kCmdStartFlashLoader, [options](CommandContext& ctx) -> HostReply {
        if (!ctx.request.data.empty()) return Status(kStatusLengthError);
        ctx.rawSession = std::make_unique<BootloaderTerminal>(ctx.reader, options);
        return Status(kStatusOk);
    });
}

void InstallBootloaderTerminal(SimulatedReader& reader, const std::vector<Procedure>& row) {
    if (std::find(row.begin(), row.end(), Procedure::RfcXmodem) == row.end()) return;
    SetBootloaderTerminal(reader, TerminalOptions{});
}

}  // namespace zv::sim::fw
