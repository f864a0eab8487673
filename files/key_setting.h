#pragma once
// The keys of the keyed file checksums (firmware update files, reader master database) are
// settings, not constants of the code: each is read from its own environment variable, with
// a built-in default when the variable is not set. Both are read here, the same way.
// A key is never written to a log, a trace or the screen.
#include <array>
#include <cstddef>

constexpr size_t kKeySettingLength = 8;
using KeySetting = std::array<unsigned char, kKeySettingLength>;

// Fills key from the environment variable `name` (16 hexadecimal digits of either case, the
// 8 key bytes in order), or with defaultKey when the variable is absent or empty.
// 0; -121 name null; -106 when the variable is present but not 16 hexadecimal digits (key
// left unchanged).
int ReadKeySetting(const char* name, const KeySetting& defaultKey, KeySetting& key);
