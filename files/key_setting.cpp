#include "files/key_setting.h"

#include <cstdlib>
#include <cstring>

#include "library/base/errors.h"
#include "library/base/hex_conversions.h"

int ReadKeySetting(const char* name, const KeySetting& defaultKey, KeySetting& key) {
    if (name == nullptr) return ZVDM_ERR_NULL_POINTER;
    const char* setting = std::getenv(name);
    if (setting == nullptr || setting[0] == '\0') {
        key = defaultKey;
        return 0;
    }
    // Checked whole before anything is taken, so a wrong setting leaves the key as it was.
    if (std::strlen(setting) != 2 * kKeySettingLength || !IsHexString(setting)) return ZVDM_ERR_PARAMETER;
    for (size_t i = 0; i < kKeySettingLength; ++i)
        key[i] = HexCharsToByte(setting[2 * i], setting[2 * i + 1]);
    return 0;
}
