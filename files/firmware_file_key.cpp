#include "files/firmware_file_key.h"

namespace {

// The one place the default key lives.
constexpr FirmwareFileKey kDefaultFirmwareFileKey = {0x3B, 0x91, 0xC4, 0x07, 0xE2, 0x5D, 0xA8, 0x16};

}  // namespace

int GetFirmwareFileKey(FirmwareFileKey& key) {
    return ReadKeySetting(kFirmwareFileKeySetting, kDefaultFirmwareFileKey, key);
}

FirmwareFileKey DefaultFirmwareFileKey() {
    return kDefaultFirmwareFileKey;
}
