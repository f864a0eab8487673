#pragma once
// Opening a named file for reading.
//
// Every reader of a file the user names (XML documents, firmware update files, the reader
// master database, the settings file) opens through here. The open itself never blocks (a FIFO
// without a writer would otherwise hang the reader for good), and only a regular file is taken:
// a FIFO, a device, a socket or a folder is refused like a file that cannot be opened.
#include <cstdio>
#include <string>

namespace zv::os {

// A descriptor for reading (blocking reads, close-on-exec), or -1 with errno set: EINVAL for
// anything but a regular file, EISDIR for a folder, or the open's own error.
int OpenRegularFileForReading(const std::string& path);
// The same as a stdio stream for reading ("r" or "rb"); nullptr with errno set.
std::FILE* OpenRegularFileStream(const std::string& path, const char* mode = "rb");

}  // namespace zv::os
