// Base64 decode and encode on any bytes and output sizes: never a write past the output, and
// what decodes re-encodes to the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "files/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int outSize = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int textLength = static_cast<int>(size - 1);

    // Exactly outSize bytes, so the sanitizer sees any overrun.
    std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<size_t>(outSize)]);
    const int n = Base64Decode(text, out.get(), textLength, outSize);
    if (n > outSize) std::abort();

    std::unique_ptr<char[]> encoded(new char[static_cast<size_t>(outSize)]);
    const int m =
        Base64Encode(reinterpret_cast<const unsigned char*>(text), encoded.get(), textLength, outSize);
    if (m > 0 && m >= outSize) std::abort();

    // A text of whole groups from the alphabet decodes and encodes back to itself.
    if (n > 0 && textLength % 4 == 0 && n == textLength / 4 * 3) {
        std::vector<char> again(static_cast<size_t>(textLength) + 1);
        const int k = Base64Encode(out.get(), again.data(), n, static_cast<int>(again.size()));
        if (k != textLength || std::memcmp(again.data(), text, static_cast<size_t>(textLength)) != 0)
            std::abort();
    }
    (void)CalcCrc16(0xFFFF, data, size);
    return 0;
}
