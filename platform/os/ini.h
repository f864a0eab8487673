#pragma once
// Initialisation files ("[Section]" lines and "key=value" lines) read and written key by key,
// with the semantics the settings file relies on:
// - section and key names match without regard to case; values keep their case;
// - a read copies at most size-1 characters and a terminating zero and returns the count
//   copied; a missing key (or section, or file) gives the default, cut the same way;
// - a write creates the file, the section and the key, or replaces the key's value, leaving
//   every other line as it was;
// - a null value removes the key.
// Lines may end in LF or CRLF; the file is written with LF, replaced whole (see
// WriteProfileValue).
//
// The file is read and written only when it is the user's own and every symbolic link on the
// way to it is too (OpenOwnFileInPlace, platform/os/files.h); anything else reads as a missing
// file and is not written. A read holds a shared lock on the file and a write an exclusive
// one, so a save of another process is never interleaved with this one; a save puts a whole
// new file in place with a rename, so a read never sees one half done.
// Another holder of the lock is waited for kProfileLockWaitMs at most: one that holds it longer
// (a program stopped while it saved) is passed by, and the access goes on without the lock,
// as on a file system that keeps no locks; until the lock is had again, later accesses to the
// file only try it once instead of waiting again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zv::os {

// How long a read or a write waits for another holder of the file's lock (program
// milliseconds): far longer than any save takes.
inline constexpr uint32_t kProfileLockWaitMs = 2000;

// What became of an access besides its result.
struct ProfileAccess {
    // The file's lock was held by another for longer than the wait (now or at an earlier
    // access that found it so), and the access went on without it.
    bool lockWaitedOut = false;
};

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const std::string& file);
// Writes the key: true, or false with errno set (see WriteProfileValue).
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file);
// The same with the reason: 0, or an errno: EINVAL for a null section or key, the refusal
// of OpenOwnFileInPlace (platform/os/files.h), EBUSY when other programs replaced the file
// without end while this one waited for it, or the read's or the write's own error. The
// file is saved whole or not at all (ReplaceOwnFile, platform/os/files.h): the new text is
// written beside it, flushed and renamed over it, so a save that fails (also when the old
// text cannot be read) leaves the file as it was, and no other key is lost. The user's own
// symbolic links stay and the file they lead to is replaced, with the mode it had (0600 when
// the write creates it), its extended attributes and its ACL; another user's file or link, or a file with a
// second name, is never written or replaced.
int WriteProfileValue(const char* section, const char* key, const char* value, const std::string& file,
                      ProfileAccess* access = nullptr);

// Convenience for C++ callers: the value of a key, or nothing when it is missing.
std::optional<std::string> ReadProfileValue(const std::string& section, const std::string& key,
                                            const std::string& file, ProfileAccess* access = nullptr);

}  // namespace zv::os
