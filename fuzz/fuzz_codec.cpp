// Base64 decode and encode on any bytes and output sizes: never a write past the output, and
// what decodes re-encodes to the same text. The streaming decoder of the firmware read, fed the
// text in pieces as the first byte cuts it, gives what the whole decode gives for the text's
// alphabet characters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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
    std::string alphabet;
    for (int i = 0; i < textLength; ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '/')
            alphabet += c;
    }
    std::vector<unsigned char> whole(alphabet.size() + 4);
    whole.resize(static_cast<size_t>(Base64Decode(
        alphabet.data(), whole.data(), static_cast<int>(alphabet.size()), static_cast<int>(whole.size()))));
    std::vector<uint8_t> streamed;
    Base64StreamDecoder decoder(streamed);
    const size_t piece = static_cast<size_t>(outSize % 17) + 1;
    for (size_t at = 0; at < static_cast<size_t>(textLength); at += piece)
        decoder.Feed(text + at, std::min(piece, static_cast<size_t>(textLength) - at));
    decoder.Finish();
    if (streamed != whole) std::abort();

    (void)CalcCrc16(0xFFFF, data, size);
    return 0;
}
