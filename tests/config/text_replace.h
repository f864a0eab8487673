#pragma once
// Replaces the first `from` in `text` by `to` (the test's own fixture texts always hold it).
#include <cstdlib>
#include <string>

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) std::abort();
    return text.replace(at, from.size(), to);
}
