// The bootloader terminal's texts as the XMODEM procedure reads them: any bytes, delivered in
// any pieces, stay within the receive buffer, and the prompt and 'C' decisions hold to their
// rules (a 'C' starts the transfer only alone or at the end of the text, an ERROR text never
// does).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/procedures/xmodem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte cuts the rest into reads of at most that many bytes.
    const size_t piece = data[0] == 0 ? 1 : data[0];
    TerminalBuffer buffer;
    buffer.Clear();
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        const int room = buffer.Room();
        const int take = static_cast<int>(std::min<size_t>(n, static_cast<size_t>(room)));
        for (int i = 0; i < take; ++i) buffer.Tail()[i] = data[at + static_cast<size_t>(i)];
        buffer.Took(static_cast<int>(n));  // a read may claim more than there was room for
    }
    if (buffer.Count() > TerminalBuffer::kCapacity) std::abort();
    const std::string text = buffer.Text();
    if (text.size() > buffer.Count()) std::abort();
    if (buffer.Text(2).size() + std::min<size_t>(2, text.size()) != text.size()) std::abort();
    if (CancelText(buffer).size() > text.size()) std::abort();

    const CrcRequest request = JudgeCrcRequestRead(buffer);
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (request == CrcRequest::Start) {
        const bool alone = buffer.Count() == 1 && buffer.First() == 'C';
        if (!alone && (text.empty() || text.back() != 'C' || upper.find("ERROR") != std::string::npos))
            std::abort();
    }
    if (request == CrcRequest::Error && upper.find("ERROR") == std::string::npos) std::abort();
    if (HasPrompt(buffer) !=
        (std::string(reinterpret_cast<const char*>(buffer.Bytes().data()), buffer.Count()).find('>') !=
         std::string::npos))
        std::abort();

    // Blocks of the bytes as an image: number, complement and the filler behind the image.
    const std::span<const uint8_t> image(data + 1, size - 1);
    const size_t blocks = XmodemBlockCount(image.size());
    for (size_t n = 1; n <= blocks + 1; ++n) {
        const XmodemFrame block = BuildXmodemBlock(image, n);
        if (block[0] != kXmodemSoh || static_cast<uint8_t>(block[1] + block[2]) != 0xFF) std::abort();
        for (size_t i = 0; i < kXmodemBlockSize; ++i) {
            const size_t at = (n - 1) * kXmodemBlockSize + i;
            if (block[3 + i] != (at < image.size() ? image[at] : kXmodemFiller)) std::abort();
        }
    }
    return 0;
}
