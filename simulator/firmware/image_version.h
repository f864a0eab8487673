#pragma once
// How a firmware image tells the simulated reader its version.
//
// A controller that boots from a newly written flash reports the version its image names:
// the last "ZVFW-VERSION=X.Y.Z" text in the image (decimal numbers of 0 to 255, ended by
// any byte that is neither a digit nor a dot). Real firmware carries its version inside
// the image too, so the bytes the host sent stay exactly the bytes in the flash. An image
// without the text leaves the version the controller reported before.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/reader_profile.h"

namespace zv::sim::fw {

inline constexpr char kVersionMarker[] = "ZVFW-VERSION=";

// The version the image names, or nothing.
std::optional<Version> FindImageVersion(const uint8_t* image, size_t size);
inline std::optional<Version> FindImageVersion(const std::vector<uint8_t>& image) {
    return FindImageVersion(image.data(), image.size());
}

// A test image of `size` bytes: reproducible pseudo-random bytes from `seed`, ending with
// the version text and a zero byte. An image too small for the text carries none.
std::vector<uint8_t> MakeTestImage(size_t size, const Version& version, uint32_t seed = 1);

}  // namespace zv::sim::fw
