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
// writing through here too: a symbolic link or a second name (hard link) planted under a
// log's name must not send the log into the file behind it, a FIFO must not block the writer,
// and a log the program creates is readable by the user alone.
#include <cstdio>
#include <string>

namespace zv::os {

// A descriptor for reading (blocking reads, close-on-exec), or -1 with errno set: EINVAL for
// anything but a regular file, EISDIR for a folder, or the open's own error.
int OpenRegularFileForReading(const std::string& path);
// The same as a stdio stream for reading ("r" or "rb"); nullptr with errno set.
std::FILE* OpenRegularFileStream(const std::string& path, const char* mode = "rb");

// How a file is opened for writing: appended to, or emptied first.
enum class WriteMode { Append, Truncate };
// A descriptor for writing (close-on-exec; every write appends in WriteMode::Append), or -1
// with errno set: ELOOP when the name is a symbolic link, EMLINK when the file has another
// name as well, EINVAL for anything but a regular file, or the open's own error. A file it
// creates has mode 0600. Nothing is emptied before the file passed these checks.
int OpenOwnFileForWriting(const std::string& path, WriteMode mode);
// Why OpenOwnFileForWriting refused a name, from its errno, for a message to the user.
std::string WriteRefusalText(int error);

}  // namespace zv::os
