// The pieces of the host-side libraries that are not templates.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "hostlibs/common/host_util.h"
#include "hostlibs/common/results.h"
#include "hostlibs/common/stream_io.h"
#include "hostlibs/wire/wire.h"

namespace zv::hostlib {

namespace {
constexpr int kIdleGapProgramMs = 20;
constexpr int kIdleGapMinRealMs = 10;
}  // namespace

std::string ErrorMessage(const char* library, int code, const char* text) {
    std::string prefix = std::string(library) + ": ";
    if (code == 0) return prefix + "OK";
    if (text) return prefix + text;
    return prefix + "unknown error code (" + std::to_string(code) + ")";
}

void AppendLine(const std::string& path, const std::string& line) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

int IdleGapRealMs() {
    return std::max(static_cast<int>(zv::os::ToRealMs(kIdleGapProgramMs)), kIdleGapMinRealMs);
}

int NextReadLength(const uint8_t* buffer, int got, int size, bool frames) {
    int want = size - got;
    if (frames) {
        int expected = zv::wire::ExpectedFrameLength(buffer, static_cast<size_t>(got));
        if (expected < 0) return 0;
        if (expected > 0) {
            if (expected > size) return kFrameTooLarge;
            if (got >= expected) return 0;
            want = expected - got;
        } else {
            want = (got == 0) ? 1 : 3 - got;
        }
    }
    return want > 0 ? want : 0;
}

}  // namespace zv::hostlib
