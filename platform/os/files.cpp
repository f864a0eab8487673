#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

namespace {

// What the rule for written files says of a file of this kind, owner and link count: 0 to
// write into it, else the errno of the refusal.
int JudgeWrittenFile(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (st.st_nlink != 1) return EMLINK;
    // Compared explicitly: root would pass any permission check on another user's file.
    if (st.st_uid != ::geteuid()) return EPERM;
    return 0;
}

// The descriptor of a file just opened for writing when the file passes the rule (its mode
// narrowed to the user's alone, emptied when asked), else -1 with errno set and the
// descriptor closed.
int KeepIfOwn(int fd, bool truncate) {
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if ((error = JudgeWrittenFile(st)) != 0) {
        // refused as it is
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0) {
        error = errno;
    } else if (truncate && ::ftruncate(fd, 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

int CheckOwnFile(const std::string& path) {
    if (path.empty()) return ENOENT;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    return JudgeWrittenFile(st);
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
    if (mode == WriteMode::CreateNew) flags |= O_EXCL;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        int error = errno;
        // A taken name, or one the system would not open: say what stands there, as the
        // checks below would have (another user's file in a shared sticky folder is refused by
        // the system itself where it protects such files).
        if (error == EEXIST || error == EACCES || error == EPERM) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0) {
                const int judged = JudgeWrittenFile(st);
                if (mode == WriteMode::CreateNew && S_ISREG(st.st_mode) && st.st_nlink == 1) {
                    error = EEXIST;
                } else if (judged != 0) {
                    error = judged;
                } else if (error == EPERM) {
                    error = EACCES;  // an own file the system keeps from writing (immutable)
                }
            }
        }
        errno = error;
        return -1;
    }
    return KeepIfOwn(fd, mode == WriteMode::Truncate);
}

int OpenOwnFileInPlace(const std::string& path, bool create) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0);
    struct stat name {};
    const bool link = ::lstat(path.c_str(), &name) == 0 && S_ISLNK(name.st_mode);
    if (link && name.st_uid != ::geteuid()) {
        errno = EPERM;
        return -1;
    }
    // What was no link when looked at is not followed, should a link take its place now.
    if (!link) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        int error = errno;
        // Say what stands there, as the checks below would have.
        if (error == EACCES || error == EPERM) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) {
                if (const int judged = JudgeWrittenFile(st); judged != 0)
                    error = judged;
                else if (error == EPERM)
                    error = EACCES;
            }
        }
        errno = error;
        return -1;
    }
    return KeepIfOwn(fd, false);
}

int RenameOwnFile(const std::string& from, const std::string& to) {
    if (const int refused = CheckOwnFile(from); refused != 0) return refused;
    if (to.empty()) return ENOENT;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a second name fails just as well when the
    // name is taken, and the first name goes after it.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

int RemoveOwnFile(const std::string& path) {
    if (const int refused = CheckOwnFile(path); refused != 0) return refused;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::string WriteRefusalText(int error) {
    switch (error) {
        case ELOOP:
            return "the name is a symbolic link";
        case EMLINK:
            return "the name is a second name of another file";
        case EPERM:
            return "the name is taken by a file of another user";
        case EINVAL:
        case ENXIO:  // a FIFO nobody reads
        case EISDIR:
            return "the name is taken by something other than a regular file";
        default:
            return std::strerror(error);
    }
}

}  // namespace zv::os
