/*
 * Reads a version out of a firmware image and builds images that carry one. The search visits each
 * marker and hands the bytes behind it to the parser, which rejects malformed text. The test image
 * puts its text at the very end, so it wins over any marker the random bytes might form.
 */
#include "simulator/firmware/image_version.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace zv::sim::fw {

namespace {

// "X.Y.Z" at p (up to end): three numbers of 0 to 255; nothing when the text is not one.
std::optional<Version> ParseAt(const uint8_t* p, const uint8_t* end) {
    unsigned fields[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        int digits = 0;
        // Four digits at most keep the sum at 9999 or below, so it can't overflow, yet let "1234"
        // reach the range check and fail.
        while (p != end && *p >= '0' && *p <= '9' && digits < 4) {
            fields[i] = fields[i] * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || fields[i] > 255) return std::nullopt;
    }
    if (p != end && ((*p >= '0' && *p <= '9') || *p == '.')) return std::nullopt;
    return Version{static_cast<uint8_t>(fields[0]), static_cast<uint8_t>(fields[1]),
                   static_cast<uint8_t>(fields[2])};
}

}  // namespace

std::optional<Version> FindImageVersion(const uint8_t* image, size_t size) {
    if (!image || size == 0) return std::nullopt;
    const size_t markerSize = std::strlen(kVersionMarker);
    const auto* marker = reinterpret_cast<const uint8_t*>(kVersionMarker);
    const uint8_t* end = image + size;
    const std::boyer_moore_horspool_searcher searcher(marker, marker + markerSize);
    std::optional<Version> found;
    for (const uint8_t* from = image;;) {
        const uint8_t* hit = std::search(from, end, searcher);
        if (hit == end) break;
        // A later marker with unreadable text leaves the earlier version standing.
        if (auto v = ParseAt(hit + markerSize, end)) found = v;
        from = hit + 1;
    }
    return found;
}

std::vector<uint8_t> MakeTestImage(size_t size, const Version& version, uint32_t seed) {
    std::vector<uint8_t> image(size);
    // Xorshift never leaves a zero state, so seed 0 would give only zero bytes; it yields the same
    // image as seed 1.
    uint32_t x = seed ? seed : 1;
    for (auto& b : image) {
        // xorshift32: cheap, reproducible, and no runs a converter could compress away
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    const std::string text = kVersionMarker + FormatVersion(version);
    if (size >= text.size() + 1) {
        std::copy(text.begin(), text.end(), image.end() - static_cast<long>(text.size()) - 1);
        image.back() = 0;
    }
    return image;
}

}  // namespace zv::sim::fw
