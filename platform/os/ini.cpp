#include "platform/os/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/time.h"

namespace zv::os {
namespace {

// How often a wait for the file's lock looks again (program milliseconds).
constexpr uint32_t kLockPollMs = 1;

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

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The whole text of the open file; 0 or the read's errno.
int ReadAll(int fd, std::string& text) {
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// The files whose lock was found held for longer than the wait, under FileMutex: until the
// lock is had again, an access there only tries it once, so the holder costs one wait, not one
// per key. A file is told by its device, inode and change time together: a save replaces the
// file, and the inode number of a file gone is soon another file's, whose lock is its own.
using FileInstance = std::tuple<dev_t, ino_t, time_t, long>;
std::set<FileInstance>& StuckLocks() {
    static std::set<FileInstance> files;
    return files;
}

FileInstance InstanceOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// Takes the lock, waiting for another holder at most kProfileLockWaitMs. A file system that
// keeps no such locks (a network share without its lock service) still has its settings read
// and saved, only without the turn-taking: so a failure here is not an error. Nor is a holder
// that keeps the lock for longer than any save takes (a program stopped while it saved): the
// access goes on without the lock, as there, and says so in `access`.
void Lock(int fd, int how, ProfileAccess* access) {
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const FileInstance file = InstanceOf(st);
    const bool stuck = known && StuckLocks().count(file) != 0;
    const Deadline deadline(stuck ? 0 : kProfileLockWaitMs);
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) {
            if (stuck) StuckLocks().erase(file);
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return;  // no locks kept here
        if (deadline.Expired()) break;
        SleepMs(kLockPollMs);
    }
    if (known) StuckLocks().insert(file);
    if (access != nullptr) access->lockWaitedOut = true;
}

// A file that cannot be opened, or that the rule for the settings file refuses, reads as an
// empty one. A save replaces the file whole, so the text read is one whole version of it; the
// shared lock also keeps a program of ours that wrote in place from being read half done.
std::vector<std::string> ReadLines(const std::string& file, ProfileAccess* access) {
    const int fd = OpenOwnFileInPlaceForReading(file);
    if (fd < 0) return {};
    Lock(fd, LOCK_SH, access);
    std::string text;
    const int error = ReadAll(fd, text);
    ::close(fd);
    return error == 0 ? SplitLines(text) : std::vector<std::string>{};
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

// The text of the lines as the file holds them.
std::string TextOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    return text;
}

// The text with the key set (or, without a value, removed); nothing when a removal finds no
// such key, so nothing is written.
std::optional<std::string> ChangedText(std::vector<std::string> lines, const std::string& sec,
                                       const std::string& k, const char* value) {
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
        if (keyLine == lines.size()) return std::nullopt;
        lines.erase(lines.begin() + static_cast<long>(keyLine));
        return TextOf(lines);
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
    return TextOf(lines);
}

// How often a save opens the file again when another program replaced it while this one
// waited for its lock. Each time another save was made meanwhile, so it is no wait for a
// holder that does not come back; the bound only ends a loop that something outside the rule
// (a program replacing the file without its lock, over and over) could keep going.
constexpr int kReplacedWhileWaiting = 1000;

}  // namespace

std::optional<std::string> ReadProfileValue(const std::string& section, const std::string& key,
                                            const std::string& file, ProfileAccess* access) {
    std::lock_guard<std::mutex> lock(FileMutex());
    return Lookup(ReadLines(file, access), section, key);
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const std::string& file) {
    std::string def = defaultValue ? Trim(defaultValue) : std::string();
    if (!section || !key) return CopyOut(def, out, size);
    auto value = ReadProfileValue(section, key, file);
    return CopyOut(value ? *value : def, out, size);
}

int WriteProfileValue(const char* section, const char* key, const char* value, const std::string& file,
                      ProfileAccess* access) {
    if (!section || !key) return EINVAL;
    std::lock_guard<std::mutex> lock(FileMutex());
    // The file is replaced whole, never rewritten in place: the new text goes into a new file
    // beside it, in the folder it stands in (after the user's own links on the way, which stay
    // links), with its mode, flushed to the disk, and takes its name by a rename. A save that
    // fails midway (a full disk, a size limit) leaves the file as it was, every other key
    // with it. The read, change and replacement hold an exclusive lock on the file, so two
    // programs saving at once take turns and the second changes what the first wrote; since
    // the first one's rename gives the name to a new file, the second, once it has the lock,
    // makes sure its file still has the name, or opens the new one. A removal never creates
    // the file. Closing the descriptor releases the lock.
    // The text read is never that of a file that lost its name: a save from it would undo the
    // save that replaced it.
    for (int attempt = 0;; ++attempt) {
        OwnFilePlace place;
        const int fd = OpenOwnFileToReplace(file, value != nullptr, place);
        if (fd < 0) return value == nullptr && errno == ENOENT ? 0 : errno;
        Lock(fd, LOCK_EX, access);
        if (!StillInPlace(fd, place)) {
            ::close(fd);
            if (attempt + 1 >= kReplacedWhileWaiting) return EBUSY;
            continue;
        }
        std::string text;
        int error = ReadAll(fd, text);
        if (error == 0) {
            if (const std::optional<std::string> changed = ChangedText(SplitLines(text), section, key, value))
                error = ReplaceOwnFile(fd, place, *changed);
        }
        if (::close(fd) != 0 && error == 0) error = errno;
        return error;
    }
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file) {
    const int error = WriteProfileValue(section, key, value, file);
    if (error != 0) errno = error;
    return error == 0;
}

}  // namespace zv::os
