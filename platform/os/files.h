#pragma once
// Opening named files for reading and for writing.
//
// Every reader of a file the user names (XML documents, firmware update files, the reader
// master database, the settings file) opens through here. The open itself never blocks (a FIFO
// without a writer would otherwise hang the reader for good), and only a regular file is taken:
// a FIFO, a device, a socket or a folder is refused like a file that cannot be opened.
//
// The logs the program and its host libraries write (the update log, the protocol and port
// traces) live under predictable names in folders others may share, so they are opened for
// writing through here too: a symbolic link, a second name (hard link) or another user's file
// planted under a log's name must not send the log into the file behind it, a FIFO must not
// block the writer, and a log the program writes is readable by the user alone. The settings
// file, which the user may keep behind links of their own, is read and written in place by a
// walk that follows the user's own links only.
#include <cstdio>
#include <string>

namespace zv::os {

// A descriptor for reading (blocking reads, close-on-exec), or -1 with errno set: EINVAL for
// anything but a regular file, EISDIR for a folder, or the open's own error.
int OpenRegularFileForReading(const std::string& path);
// The same as a stdio stream for reading ("r" or "rb"); nullptr with errno set.
std::FILE* OpenRegularFileStream(const std::string& path, const char* mode = "rb");

// How a file is opened for writing: appended to, emptied first, or created new (a name that
// is taken is never opened).
enum class WriteMode { Append, Truncate, CreateNew };
// A descriptor for writing (close-on-exec; every write appends in WriteMode::Append), or -1
// with errno set: ELOOP when the name is a symbolic link, EMLINK when the file has another
// name as well, EINVAL (EISDIR for a folder) for anything but a regular file, EPERM when the
// file belongs to another user, or the open's own error. With WriteMode::CreateNew a regular
// file already there, of whichever owner, gives EEXIST (the name is taken; nothing else is
// told about it). A file it creates has mode 0600; a file of the user's own that others may
// read or write loses those bits before anything is written. Nothing is emptied before the
// file passed these checks.
int OpenOwnFileForWriting(const std::string& path, WriteMode mode);
// A descriptor for rewriting in place a file the user keeps under a name of their choice (the
// settings file), or -1 with errno set. The name is walked part by part: every symbolic link
// on the way (the name's own, a link its target names in turn, a link of a folder on the way)
// is followed only when it is the user's own, so the links stay and the file they lead to is
// written; a link of another user anywhere on the way is refused with EPERM (as the system
// itself refuses to follow one in a shared sticky folder), more than 40 links with ELOOP. The
// file reached must pass the rule of OpenOwnFileForWriting (a regular file of the user's own
// with no other name), with its errors, and keeps the mode the user gave it. A missing file,
// or the missing file at the end of own links, is created with mode 0600 when `create` is set
// (else ENOENT). A file that another program's save replaces while it is opened is neither
// missing nor a second name: the one that took its name is opened instead (EBUSY only when
// that goes on without end). The descriptor reads and writes; nothing is emptied: the caller reads the old
// text, writes the new one from the start and cuts the file to its length.
int OpenOwnFileInPlace(const std::string& path, bool create);
// The same file by the same rule, for reading only (a file the user made read-only is read
// all the same); it is never created.
int OpenOwnFileInPlaceForReading(const std::string& path);

// Where a file opened by OpenOwnFileToReplace stands: a descriptor of its folder (O_PATH) and
// its name there, once every link on the way was followed by the rule above.
struct OwnFilePlace {
    OwnFilePlace() = default;
    ~OwnFilePlace();
    OwnFilePlace(const OwnFilePlace&) = delete;
    OwnFilePlace& operator=(const OwnFilePlace&) = delete;
    void Reset(int folderFd, std::string fileName);
    int folder = -1;
    std::string name;
};
// The name of a file being written beside `name` before it takes that name:
// "<name>.zvtmp-<unique>", a part that no other writer of this or another process picks at
// the same moment. Every file the program replaces whole is written under such a name.
std::string TemporaryNameBeside(const std::string& name);
// OpenOwnFileInPlace, with where the file stands, for a file replaced whole (ReplaceOwnFile)
// rather than written in place.
int OpenOwnFileToReplace(const std::string& path, bool create, OwnFilePlace& place);
// Whether the name in its folder still names the open file (another program may have
// replaced it since it was opened).
bool StillInPlace(int fd, const OwnFilePlace& place);
// Puts `text` in place of the open file fd, whole or not at all: a new file beside it, in the
// same folder, with its mode (and its group where the user may give it), its extended
// attributes and its access ACL (the user's own must arrive; those the system keeps arrive
// where it lets them), flushed to the disk, then renamed over its name. Links on the way stay
// links; the file they lead to is replaced. 0, or the errno of the step that failed; the file
// is then as it was and nothing is left beside it.
int ReplaceOwnFile(int fd, const OwnFilePlace& place, const std::string& text);
// Why OpenOwnFileForWriting refused a name, from its errno, for a message to the user.
std::string WriteRefusalText(int error);

// Whether the name holds what OpenOwnFileForWriting would write into: 0 for a regular file of
// the user's own with no other name, else the errno it would refuse it with (ENOENT when
// nothing is there). The name is not followed.
int CheckOwnFile(const std::string& path);
// Renames an own file (CheckOwnFile) to a name that is free: what stands under `to`, whatever
// it is, is never replaced. 0, or errno: EEXIST when `to` is taken, CheckOwnFile's refusal of
// `from`, or the rename's own error.
int RenameOwnFile(const std::string& from, const std::string& to);
// Removes the name only when it holds an own file (CheckOwnFile); anything else is left
// alone. 0, or the errno of the refusal or of the removal.
int RemoveOwnFile(const std::string& path);

}  // namespace zv::os
