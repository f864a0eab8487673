#include "files/firmware_file_key.h"

#include <cstdlib>
#include <cstring>

#include "library/base/errors.h"

namespace {

// The one place the default key lives.
constexpr FirmwareFileKey kDefaultFirmwareFileKey = {0x3B, 0x91, 0xC4, 0x07, 0xE2, 0x5D, 0xA8, 0x16};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int GetFirmwareFileKey(FirmwareFileKey& key) {
    const char* setting = std::getenv(kFirmwareFileKeySetting);
    if (setting == nullptr || setting[0] == '\0') {
        key = kDefaultFirmwareFileKey;
        return 0;
    }
    if (std::strlen(setting) != 2 * kFirmwareFileKeyLength) return ZVDM_ERR_PARAMETER;
    FirmwareFileKey parsed{};
    for (size_t i = 0; i < kFirmwareFileKeyLength; ++i) {
        const int hi = HexDigit(setting[2 * i]);
        const int lo = HexDigit(setting[2 * i + 1]);
        if (hi < 0 || lo < 0) return ZVDM_ERR_PARAMETER;
        parsed[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    key = parsed;
    return 0;
}
