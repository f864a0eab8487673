#pragma once
// Initialisation files ("[Section]" lines and "key=value" lines) read and written key by key,
// with the semantics the settings file relies on:
// - section and key names match without regard to case; values keep their case;
// - a read copies at most size-1 characters and a terminating zero and returns the count
//   copied; a missing key (or section, or file) gives the default, cut the same way;
// - a write creates the file, the section and the key, or replaces the key's value in
//   place, leaving every other line as it was;
// - a null value removes the key.
// Lines may end in LF or CRLF; the file is written with LF.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zv::os {

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const std::string& file);
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file);

// Convenience for C++ callers: the value of a key, or nothing when it is missing.
std::optional<std::string> ReadProfileValue(const std::string& section, const std::string& key,
                                            const std::string& file);

}  // namespace zv::os
