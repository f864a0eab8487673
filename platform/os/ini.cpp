#include "platform/os/ini.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

#include "platform/os/files.h"

namespace zv::os {
namespace {

std::mutex& FileMutex() {
    static std::mutex m;
    return m;
}

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A file that cannot be opened, or is not a regular file, reads as an empty one.
std::vector<std::string> ReadLines(const std::string& file) {
    std::vector<std::string> lines;
    std::FILE* in = OpenRegularFileStream(file);
    if (in == nullptr) return lines;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" -> name; otherwise nothing.
std::optional<std::string> SectionName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

struct KeyLine {
    std::string key;
    std::string value;
};

std::optional<KeyLine> ParseKeyLine(const std::string& line) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return KeyLine{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

std::optional<std::string> Lookup(const std::vector<std::string>& lines, const std::string& section,
                                  const std::string& key) {
    bool inSection = false;
    for (const auto& line : lines) {
        if (auto name = SectionName(line)) {
            inSection = EqualNoCase(*name, section);
            continue;
        }
        if (!inSection) continue;
        if (auto kv = ParseKeyLine(line); kv && EqualNoCase(kv->key, key)) return Unquote(kv->value);
    }
    return std::nullopt;
}

uint32_t CopyOut(const std::string& value, char* out, uint32_t size) {
    if (!out || size == 0) return 0;
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<uint32_t>(n);
}

bool WriteLines(const std::string& file, const std::vector<std::string>& lines) {
    // Write a sibling file and rename it, so a failed write never leaves half a settings file.
    // The sibling is made with O_EXCL under a name nobody can guess: a file or link planted
    // under a predictable name would otherwise be written through. Like every file the program
    // writes, it is readable by the user alone.
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    std::string tmp;
    int fd = -1;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp.%d.%08x", static_cast<int>(::getpid()), random());
        tmp = file + suffix;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // On the disk before the name moves to it, so a power cut leaves the old file or the new one.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadProfileValue(const std::string& section, const std::string& key,
                                            const std::string& file) {
    std::lock_guard<std::mutex> lock(FileMutex());
    return Lookup(ReadLines(file), section, key);
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const std::string& file) {
    std::string def = defaultValue ? Trim(defaultValue) : std::string();
    if (!section || !key) return CopyOut(def, out, size);
    auto value = ReadProfileValue(section, key, file);
    return CopyOut(value ? *value : def, out, size);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file) {
    if (!section || !key) return false;
    std::lock_guard<std::mutex> lock(FileMutex());
    std::vector<std::string> lines = ReadLines(file);
    const std::string sec = section, k = key;
    // Find the section and, inside it, the key.
    size_t secLine = lines.size(), keyLine = lines.size(), insertAt = lines.size();
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = SectionName(lines[i])) {
            if (inSection) break;
            inSection = EqualNoCase(*name, sec);
            if (inSection) {
                secLine = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (!Trim(lines[i]).empty()) insertAt = i + 1;
        if (auto kv = ParseKeyLine(lines[i]); kv && EqualNoCase(kv->key, k)) {
            keyLine = i;
            break;
        }
    }
    if (!value) {
        if (keyLine == lines.size()) return true;
        lines.erase(lines.begin() + static_cast<long>(keyLine));
        return WriteLines(file, lines);
    }
    std::string entry = k + "=" + value;
    if (keyLine < lines.size()) {
        // Keep the key's spelling as the file has it.
        auto kv = ParseKeyLine(lines[keyLine]);
        lines[keyLine] = kv->key + "=" + value;
    } else if (secLine < lines.size()) {
        lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + sec + "]");
        lines.push_back(entry);
    }
    return WriteLines(file, lines);
}

}  // namespace zv::os
