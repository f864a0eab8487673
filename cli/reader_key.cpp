/*
 * Fetches the authentication key from a file or the environment and keeps it as upper-case
 * hexadecimal with its type. ReadReaderKey gets the text and checks the file's owner and mode;
 * TakeReaderKey alone decides whether the text is a key. The working copy of the text is
 * overwritten on success and on refusal. An unset or empty variable is no error: the result is 0
 * with `given` false, so a caller has to look at both.
 */
#include "cli/reader_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/input_file.h"
#include "update/fwupd_settings.h"

namespace zv::cli {
namespace {

void Wipe(std::string& text) {
    // Writing through volatile keeps the compiler from dropping stores to text that is not read
    // again.
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

int Refuse(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return -1;
}

}  // namespace

bool TakeReaderKey(const std::string& text, ReaderKey& key) {
    size_t first = 0, last = text.size();
    // An editor may begin the file with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) first = 3;
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    // Blanks between digits are counted here and then refused by the digit check below.
    const size_t digits = last - first;
    if (digits != 32 && digits != 48 && digits != 64) return false;
    for (size_t i = first; i < last; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    // Reached only once the text has passed, so a refused one leaves `key` untouched.
    Wipe(key.hex);
    key.hex.assign(text, first, digits);
    for (char& c : key.hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // 32 digits are 16 bytes and give 0, 48 give (24 - 16) / 8 = 1, and 64 give 2.
    key.type = static_cast<uint8_t>((digits / 2 - 16) / 8);
    key.given = true;
    return true;
}

ReaderKey::~ReaderKey() {
    Wipe(hex);
}

int ReadReaderKey(const std::string& file, ReaderKey& key, std::string* error) {
    key = ReaderKey();
    if (file.empty()) {
        const char* value = std::getenv(kAuthenticationKeySetting);
        if (value == nullptr || *value == '\0') return 0;
        std::string text = value;
        const bool ok = TakeReaderKey(text, key);
        Wipe(text);
        if (!ok)
            return Refuse(error, std::string(kAuthenticationKeySetting) +
                                     " is not a key: it must be 32, 48 or 64 hexadecimal digits");
        return 0;
    }
    // Looked at by its name first: a FIFO or a device is never opened.
    if (const std::string problem = InputFileProblem(file, kMaxKeyFileBytes); !problem.empty())
        return Refuse(error, "the key file " + file + " " + problem);
    // The name may have come to mean something else since it was looked at: O_NOFOLLOW fails on a
    // symbolic link with ELOOP, and O_NONBLOCK keeps a FIFO from blocking the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Refuse(error, "the key file " + file + " cannot be opened: " + std::strerror(errno) +
                                 (errno == ELOOP ? " (a symbolic link is not taken)" : ""));
    struct stat st {};
    // Asked of the open descriptor, so these checks concern the very file that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refuse(error, "the key file " + file + " is not a regular file");
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        return Refuse(error, "the key file " + file + " belongs to another user: it must be your own");
    }
    // Any group or other bit refuses the file: 0640 fails, 0600 and 0400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return Refuse(error, "the key file " + file + " can be read or changed by other users (mode " + mode +
                                 "): it is not used; make it yours alone with: chmod 600 " + file);
    }
    // One byte more than allowed, so that a file which grew past the limit shows as `got` of 4097
    // and is refused, not cut short.
    std::string text(kMaxKeyFileBytes + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A signal interrupted the read before any byte came; it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    const bool ok = got <= kMaxKeyFileBytes && TakeReaderKey(text, key);
    Wipe(text);
    if (!ok) return Refuse(error, "the key file " + file + " holds no key: 32, 48 or 64 hexadecimal digits");
    return 0;
}

}  // namespace zv::cli
