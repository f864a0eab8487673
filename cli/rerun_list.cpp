#include "cli/rerun_list.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/files.h"

namespace zv::cli {

RerunList::~RerunList() {
    if (fd_ >= 0) ::close(fd_);
}

int RerunList::Open(const std::string& path, std::string* error) {
    const int fd = zv::os::OpenOwnFileForWriting(path, zv::os::WriteMode::Truncate);
    if (fd < 0) {
        if (error != nullptr)
            *error = "the rerun list " + path + " cannot be written: " + zv::os::WriteRefusalText(errno);
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    path_ = path;
    return 0;
}

void RerunList::Add(const ReaderResult& result) {
    if (!NeedsRerun(result)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || failed_) return;
    // Straight to the file: no buffer of the program's own holds a line back.
    const std::string line = result.reader + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            std::fprintf(stderr, "zv-update: the rerun list %s cannot be written: %s\n", path_.c_str(),
                         std::strerror(n < 0 ? errno : ENOSPC));
            return;
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace zv::cli
