#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv::os {

int OpenRegularFileForReading(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK makes the open of a FIFO return at once; it is cleared again below, so reads
    // of the regular file behave as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, const char* mode) {
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, mode != nullptr ? mode : "rb");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

int OpenOwnFileForWriting(const std::string& path, WriteMode mode) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // No O_TRUNC here: it would empty the file behind a second name before the check below
    // could refuse it. O_NONBLOCK makes the open of a FIFO return at once (without a reader it
    // fails, with one the check refuses it); on a regular file it changes nothing, so it stays.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    if (mode == WriteMode::Append) flags |= O_APPEND;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (st.st_nlink != 1) {
        error = EMLINK;
    } else if (mode == WriteMode::Truncate && ::ftruncate(fd, 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string WriteRefusalText(int error) {
    switch (error) {
        case ELOOP:
            return "the name is a symbolic link";
        case EMLINK:
            return "the name is a second name of another file";
        case EINVAL:
        case ENXIO:  // a FIFO nobody reads
        case EISDIR:
            return "the name is taken by something other than a regular file";
        default:
            return std::strerror(error);
    }
}

}  // namespace zv::os
