#pragma once
// Initialisation files ("[Section]" lines and "key=value" lines) read and written key by key,
// with the semantics the settings file relies on:
// - section and key names match without regard to case; values keep their case;
// - a read copies at most size-1 characters and a terminating zero and returns the count
//   copied; a missing key (or section, or file) gives the default, cut the same way;
// - a write creates the file, the section and the key, or replaces the key's value in
//   place, leaving every other line as it was;
// - a null value removes the key.
// Lines may end in LF or CRLF; the file is written with LF, in place (see WriteProfileValue).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zv::os {

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const std::string& file);
// Writes the key: true, or false with errno set (see WriteProfileValue).
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file);
// The same with the reason: 0, or an errno: EINVAL for a null section or key, the refusal
// of OpenOwnFileInPlace (platform/os/files.h), or the read's or the write's own error
// (nothing is written when the old text cannot be read, so no other key is lost). The file
// is written in place: a symbolic link of the user's own stays and the file it names gets
// the text; another user's file, or a file with a second name, is never written.
int WriteProfileValue(const char* section, const char* key, const char* value, const std::string& file);

// Convenience for C++ callers: the value of a key, or nothing when it is missing.
std::optional<std::string> ReadProfileValue(const std::string& section, const std::string& key,
                                            const std::string& file);

}  // namespace zv::os
