#pragma once
// The files a user names for a run (the list of readers, the key file): a regular file only, of
// bounded size, read without ever blocking. A FIFO without a writer would hold the open for
// good, and the interrupts are blocked in every thread while the options are read, so nothing
// could end it; a device such as /dev/zero never ends; a folder cannot be read at all.
#include <cstddef>
#include <string>

namespace zv::cli {

// The largest list of readers read: some 30,000 addresses with a comment each, far more than a
// host updates in one run.
constexpr size_t kMaxReaderListBytes = 1024 * 1024;

// What is wrong with `path` as an input file of at most `maxBytes` (a look at its name alone,
// which opens nothing): "" when it is a regular file within the bound, else the reason
// ("is a FIFO, not a regular file", "is larger than 1048576 bytes", "does not exist").
std::string InputFileProblem(const std::string& path, size_t maxBytes);

// Reads the whole of a regular file of at most `maxBytes`: the file is opened without blocking
// and looked at again through the open descriptor (a name may change between the look and the
// open), and never more than the bound is read. 0, or -1 with the reason in *error
// ("the list of readers hall.txt is a FIFO, not a regular file"); `what` names the file
// ("the list of readers").
int ReadInputFile(const std::string& what, const std::string& path, size_t maxBytes, std::string& text,
                  std::string* error);

}  // namespace zv::cli
