// Built into a stand-in for a library of the program that leaves a mark when it is loaded: its
// constructor appends a line to the file ZV_TEST_LIBRARY_MARK names. A test puts it on the
// library search path and checks that no program ever loads it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void LeaveMark() {
    const char* path = std::getenv("ZV_TEST_LIBRARY_MARK");
    if (path == nullptr || path[0] == '\0') return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char kLine[] = "marked library loaded\n";
    const ssize_t ignored = ::write(fd, kLine, std::strlen(kLine));
    (void)ignored;
    ::close(fd);
}

}  // namespace
