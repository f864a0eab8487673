#pragma once
// Files of another user, as one planted in a shared folder would be: made by the test and
// handed to the user "nobody" (65534). Only root can hand a file over, so a test that needs one
// skips, saying why, where it runs as another user.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>

namespace foreign_file {

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// Why a file of another user cannot be planted here, or "" when it can.
inline std::string CannotPlant() {
    return ::geteuid() == 0 ? std::string()
                            : std::string(
                                  "a file of another user can be made only as root; this test runs as "
                                  "user ") +
                                  std::to_string(::geteuid());
}

// Writes the bytes to path, gives the file to the other user with the mode (0666 by default:
// everyone may read and write it, as a planted file would allow). False when it cannot.
inline bool Plant(const std::string& path, std::string_view bytes, mode_t mode = 0666) {
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return ::chown(path.c_str(), kOtherUser, kOtherGroup) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// A folder everyone may write to, with the sticky bit, as /tmp is: what the log folder of the
// planted-file case is.
inline bool MakeSharedFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), 01777) == 0;
}

// Owner and permission bits of the name (not followed); owner -1 when there is nothing.
struct Stat {
    long owner = -1;
    unsigned mode = 0;
};
inline Stat StatOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {static_cast<long>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777)};
}

}  // namespace foreign_file
