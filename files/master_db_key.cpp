#include "files/master_db_key.h"

#include <cstdlib>
#include <cstring>

#include "library/base/errors.h"

namespace {

// The one place the default key lives.
constexpr MasterDbFileKey kDefaultMasterDbFileKey = {0xA7, 0x2E, 0x59, 0xD0, 0x3C, 0x84, 0x1B, 0xF6};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

MasterDbFileKey DefaultMasterDbFileKey() {
    return kDefaultMasterDbFileKey;
}

int GetMasterDbFileKey(MasterDbFileKey& key) {
    const char* setting = std::getenv(kMasterDbFileKeySetting);
    if (setting == nullptr || setting[0] == '\0') {
        key = kDefaultMasterDbFileKey;
        return 0;
    }
    if (std::strlen(setting) != 2 * kMasterDbFileKeyLength) return ZVDM_ERR_PARAMETER;
    MasterDbFileKey parsed{};
    for (size_t i = 0; i < kMasterDbFileKeyLength; ++i) {
        const int hi = HexDigit(setting[2 * i]);
        const int lo = HexDigit(setting[2 * i + 1]);
        if (hi < 0 || lo < 0) return ZVDM_ERR_PARAMETER;
        parsed[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    key = parsed;
    return 0;
}
