/*
 * Reads a file the user named into memory, refusing what is not a regular file or is over a given
 * size. The path is judged first by its name and then through the open descriptor, and the read
 * itself checks the bound once more. InputFileProblem also serves alone, as main's check of option
 * values.
 */
#include "cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/files.h"

namespace zv::cli {
namespace {

// What a file of this kind is, for a message.
std::string KindProblem(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "is a folder, not a regular file";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a regular file";
    if (S_ISSOCK(st.st_mode)) return "is a socket, not a regular file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return {};
}

// A size equal to maxBytes still fits. The sign is tested before the cast, and a negative size
// counts as too large.
std::string SizeProblem(const struct stat& st, size_t maxBytes) {
    if (st.st_size >= 0 && static_cast<unsigned long long>(st.st_size) <= maxBytes) return {};
    return "is larger than " + std::to_string(maxBytes) + " bytes";
}

}  // namespace

std::string InputFileProblem(const std::string& path, size_t maxBytes) {
    struct stat st {};
    // stat follows symbolic links, so a link is judged by the file it leads to.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "does not exist" : std::strerror(errno);
    if (std::string kind = KindProblem(st); !kind.empty()) return kind;
    return SizeProblem(st, maxBytes);
}

int ReadInputFile(const std::string& what, const std::string& path, size_t maxBytes, std::string& text,
                  std::string* error) {
    const auto refuse = [&](const std::string& why) {
        if (error != nullptr) *error = what + " " + path + " " + why;
        return -1;
    };
    // Looked at first by its name, so that nothing but a regular file is even opened (the open
    // of a device may do something of its own).
    if (std::string problem = InputFileProblem(path, maxBytes); !problem.empty()) return refuse(problem);
    const int fd = zv::os::OpenRegularFileForReading(path);
    if (fd < 0) {
        // Copied at once, since later calls may change errno.
        const int e = errno;
        if (e == EISDIR) return refuse("is a folder, not a regular file");
        if (e == EINVAL) return refuse("is not a regular file");
        return refuse(std::string("cannot be read: ") + std::strerror(e));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !SizeProblem(st, maxBytes).empty()) {
        ::close(fd);
        return refuse("is larger than " + std::to_string(maxBytes) + " bytes");
    }
    // One byte more than the bound shows a file that grew after the look.
    text.assign(maxBytes + 1, '\0');
    size_t got = 0;
    int readError = 0;
    // read may return less than asked for, so it is repeated until the end of the file (0), an
    // error or a full buffer; an interrupted call is tried again.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    if (readError != 0) {
        // The caller gets no half-read text along with a failure.
        text.clear();
        return refuse(std::string("cannot be read: ") + std::strerror(readError));
    }
    if (got > maxBytes) {
        text.clear();
        return refuse("is larger than " + std::to_string(maxBytes) + " bytes");
    }
    return 0;
}

}  // namespace zv::cli
