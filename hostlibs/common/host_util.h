#pragma once
// Small helpers shared by the host-side libraries (internal; not part of their interface).
#include <sys/time.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

namespace zv::hostlib {

inline bool EqualsNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// name equals one of names, without regard to case.
inline bool IsOneOf(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (EqualsNoCase(name, n)) return true;
    return false;
}

inline std::string ToUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Copies text with its terminator into out[size]. Returns 0, errNull for a null buffer,
// errTooSmall when it does not fit (out then holds an empty text when size > 0).
inline int CopyText(const std::string& text, char* out, size_t size, int errNull, int errTooSmall) {
    if (!out) return errNull;
    if (size == 0) return errTooSmall;
    if (text.size() + 1 > size) {
        out[0] = '\0';
        return errTooSmall;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

// Decimal integer in [min, max], the whole text (surrounding blanks allowed).
inline bool ParseLong(const char* text, long min, long max, long* value) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    if (v < min || v > max) return false;
    *value = v;
    return true;
}

// "HH:MM:SS.mmm" of the wall clock, for trace lines.
inline std::string TimeStamp() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    localtime_r(&tv.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    return text;
}

// Appends line to the file at path, creating it (mode 0600: traces are the user's own). The
// file is opened for every line, so a log that was renamed or deleted meanwhile is simply
// started again under its name. Only a regular file with no other name is written: a symbolic
// link, a hard link, a FIFO or a device under the log's name is refused. A file that cannot be
// written loses the line (false): logging never stops the exchange it records.
bool AppendLine(const std::string& path, const std::string& line);

}  // namespace zv::hostlib
