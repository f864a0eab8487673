#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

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

namespace {

// The most links one name may lead through, as the system counts them.
constexpr int kMaxLinksOnTheWay = 40;

// A descriptor that closes itself.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(-1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Puts the names of a path before those still to be walked (`names` holds the next one
// last). A path that ends in a folder ("dir/", "dir/.") ends in ".", so the file opened at the
// end is that folder, and refused as one.
void PushNames(std::vector<std::string>& names, const std::string& path) {
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(begin, end - begin);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        begin = end + 1;
    }
    const bool endsInFolder = path.back() == '/' || path == "." || path.ends_with("/.");
    if (endsInFolder || parts.empty()) parts.push_back(".");
    names.insert(names.end(), parts.rbegin(), parts.rend());
}

// What a symbolic link open as `link` (O_PATH | O_NOFOLLOW) names; false with errno set.
bool ReadLink(int link, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(link, "", buffer, sizeof buffer);
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (n == 0) {
        errno = ENOENT;
        return false;
    }
    target.assign(buffer, static_cast<size_t>(n));
    return true;
}

// Opens the file a name leads to with `access` (O_RDONLY or O_RDWR, with O_CREAT to make a
// missing file), walking the name one part at a time instead of letting the system follow
// links: every symbolic link on the way, of a folder or of the file, at the start of the name
// or inside a link's target, must be the user's own, or the walk stops with EPERM. Each part
// is looked at through a descriptor of the folder walked so far, and each link is read through
// the descriptor its owner was taken from, so a name swapped meanwhile is never followed
// unchecked. The file at the end is opened without following a link (ELOOP should one take
// its place now) and must pass the rule for written files, with its errors; its mode is left
// as it is, and a file made here has mode 0600.
//
// `gone` is set (errno EBUSY) when the file opened had lost its name by the time it was looked
// at (another program's save renamed its new file over it in between): the walk is then worth
// doing again.
int WalkOwnLinks(const std::string& path, int access, OwnFilePlace* place, bool& gone) {
    gone = false;
    std::vector<std::string> names;
    PushNames(names, path);
    Fd folder(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return -1;
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.back());
        names.pop_back();
        const bool last = names.empty();
        Fd part(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (part.Get() >= 0 && ::fstat(part.Get(), &st) != 0) return -1;
        if (part.Get() >= 0 && S_ISLNK(st.st_mode)) {
            // Compared explicitly: root follows any link the system lets it. A link of root's
            // (a system's /home -> var/home) is no other user's: nobody but root could plant it.
            if (st.st_uid != ::geteuid() && st.st_uid != 0) {
                errno = EPERM;
                return -1;
            }
            if (++links > kMaxLinksOnTheWay) {
                errno = ELOOP;
                return -1;
            }
            std::string target;
            if (!ReadLink(part.Get(), target)) return -1;
            if (target.front() == '/') {
                folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.Get() < 0) return -1;
            }
            PushNames(names, target);
            continue;
        }
        if (!last) {
            if (part.Get() < 0) return -1;
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return -1;
            }
            folder.Reset(part.Release());
            continue;
        }
        if (part.Get() < 0 && (errno != ENOENT || (access & O_CREAT) == 0)) return -1;
        // The file itself. O_NONBLOCK makes the open of a FIFO return at once (the check
        // below refuses it); on a regular file it changes nothing.
        const int fd = ::openat(folder.Get(), name.c_str(),
                                access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
        if (fd < 0) {
            int error = errno;
            // Say what stands there, as the checks below would have.
            if (error == EACCES || error == EPERM) {
                if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (const int judged = JudgeWrittenFile(st); judged != 0)
                        error = judged;
                    else if (error == EPERM)
                        error = EACCES;  // an own file the system keeps from writing (immutable)
                }
            }
            errno = error;
            return -1;
        }
        int error = 0;
        if (::fstat(fd, &st) != 0) {
            error = errno;
        } else if (st.st_nlink == 0 && S_ISREG(st.st_mode)) {
            // No name at all: opened, then another program's save renamed its new file over
            // the name. That file is no second name of another, and the name is not missing.
            gone = true;
            error = EBUSY;
        } else {
            error = JudgeWrittenFile(st);
        }
        if (error != 0) {
            ::close(fd);
            errno = error;
            return -1;
        }
        if (place != nullptr) {
            place->Reset(folder.Release(), name);
        }
        return fd;
    }
    errno = ENOENT;  // not reached: the last name always ends the walk
    return -1;
}

// How often the walk is done again when the file it opened lost its name at once: each time
// another program finished a save in the instant between the open and the look at the file.
constexpr int kWalksWhileReplaced = 64;

int OpenThroughOwnLinks(const std::string& path, int access, OwnFilePlace* place = nullptr) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // The name always leads to a whole file (a save renames its new file over it), so a file
    // that lost its name between the open and the look at it is no missing file, nor one of
    // a second name: its successor holds the name, and is opened instead.
    for (int walk = 0;; ++walk) {
        bool gone = false;
        const int fd = WalkOwnLinks(path, access, place, gone);
        if (fd >= 0 || !gone || walk + 1 >= kWalksWhileReplaced) return fd;
    }
}

}  // namespace

int OpenOwnFileInPlace(const std::string& path, bool create) {
    return OpenThroughOwnLinks(path, O_RDWR | (create ? O_CREAT : 0));
}

int OpenOwnFileInPlaceForReading(const std::string& path) {
    return OpenThroughOwnLinks(path, O_RDONLY);
}

OwnFilePlace::~OwnFilePlace() {
    Reset(-1, {});
}

void OwnFilePlace::Reset(int folderFd, std::string fileName) {
    if (folder >= 0) ::close(folder);
    folder = folderFd;
    name = std::move(fileName);
}

std::string TemporaryNameBeside(const std::string& name) {
    static std::atomic<uint64_t> counter{0};
    uint64_t v = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out = name + ".zvtmp-";
    for (int i = 0; i < 8; ++i) {
        out.push_back(kDigits[v % 36]);
        v /= 36;
    }
    return out;
}

int OpenOwnFileToReplace(const std::string& path, bool create, OwnFilePlace& place) {
    return OpenThroughOwnLinks(path, O_RDWR | (create ? O_CREAT : 0), &place);
}

namespace {

int WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The access ACL, which the system keeps as an attribute of the file.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// Whether an attribute is one the user gave the file (their own namespace, or an access ACL):
// those must arrive on the file that takes its place, or the save is not made.
bool UsersAttribute(std::string_view name) {
    return name.starts_with("user.") || name == kAccessAcl;
}

// Fills `out` by a size query and a read, as the attribute calls are made: `call` with an
// empty buffer gives the size, then the bytes; a value that grew in between is asked again.
// 0, or the errno.
template <typename Call>
int ReadSized(std::vector<char>& out, Call call) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) return errno;
        out.resize(static_cast<size_t>(size));
        if (size == 0) return 0;
        const ssize_t got = call(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    return ERANGE;
}

// Gives the new file `to` the extended attributes of the open file `from`, as an editor that
// writes a file beside its original does: the user's own attributes and the access ACL are
// copied, or the save is refused (0 or the errno); those the system keeps (security labels and
// the like) are copied where the system lets the user and otherwise left as the system made
// them for the new file. An ACL the new file took from its folder's default ACL, where the old
// file had none, is taken off again: the save changes who may read the file no more than its
// mode does.
int CopyAttributes(int from, int to) {
    std::vector<char> names;
    if (const int error =
            ReadSized(names, [&](char* buffer, size_t size) { return ::flistxattr(from, buffer, size); });
        error != 0) {
        // A file system without extended attributes: the old file had none.
        return error == ENOTSUP ? 0 : error;
    }
    bool hadAcl = false;
    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at, ::strnlen(names.data() + at, names.size() - at));
        at += name.size() + 1;
        if (name.empty()) continue;
        const bool users = UsersAttribute(name);
        hadAcl |= name == kAccessAcl;
        int error = ReadSized(
            value, [&](char* buffer, size_t size) { return ::fgetxattr(from, name.c_str(), buffer, size); });
        // Removed since the list was read: nothing to copy.
        if (error == ENODATA) continue;
        if (error == 0 && ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) error = errno;
        if (error != 0 && users) return error;
    }
    if (!hadAcl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
    return 0;
}

}  // namespace

bool StillInPlace(int fd, const OwnFilePlace& place) {
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) != 0 || place.folder < 0) return false;
    if (::fstatat(place.folder, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int ReplaceOwnFile(int fd, const OwnFilePlace& place, const std::string& text) {
    struct stat old {};
    if (::fstat(fd, &old) != 0) return errno;
    // Beside the file, in the folder it stands in: a rename within one folder is all or
    // nothing. The name is new (O_EXCL) and never a link (O_NOFOLLOW), whatever was planted.
    const std::string stem = place.name.substr(0, 200);
    int made = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 16 && made < 0; ++attempt) {
        temporary = TemporaryNameBeside(stem);
        made = ::openat(place.folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (made < 0 && errno != EEXIST) return errno;
    }
    if (made < 0) return EEXIST;
    // The user's own mode, and the group the file had where the user may give it.
    int error = ::fchmod(made, old.st_mode & 07777) == 0 ? 0 : errno;
    if (error == 0 && ::fchown(made, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // not a group of the user's: the new file keeps the user's own group
    }
    // After the mode: an access ACL sets the group bits of the mode to its mask, which the old
    // file's mode already shows.
    if (error == 0) error = CopyAttributes(fd, made);
    if (error == 0) error = WriteAll(made, text);
    // On the disk before it takes the name, or a power cut could leave an empty file there.
    if (error == 0 && ::fsync(made) != 0) error = errno;
    if (::close(made) != 0 && error == 0) error = errno;
    if (error == 0 && ::renameat(place.folder, temporary.c_str(), place.folder, place.name.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(place.folder, temporary.c_str(), 0);
        return error;
    }
    // The rename itself on the disk; the folder's own flush failing leaves the new file in place.
    if (const int dir = ::openat(place.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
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
        case EBUSY:
            return "other programs kept replacing the file while this one waited to save it";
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
