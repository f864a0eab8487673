// The pieces of the host-side libraries that are not templates.
#include <unistd.h>

#include <algorithm>

#include "hostlibs/common/host_util.h"
#include "hostlibs/common/results.h"
#include "hostlibs/common/stream_io.h"
#include "hostlibs/wire/wire.h"
#include "platform/os/files.h"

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

bool AppendLine(const std::string& path, const std::string& line) {
    // Logs live under names in the current folder, which others may share: what the program's
    // one rule for the files it writes refuses (a link, a second name, a FIFO) loses the
    // line, as a log that cannot be written does.
    const int fd = zv::os::OpenOwnFileForWriting(path, zv::os::WriteMode::Append);
    if (fd < 0) return false;
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    return written == static_cast<ssize_t>(line.size());
}

int IdleGapRealMs() {
    return std::max(static_cast<int>(zv::os::ToRealMs(kIdleGapProgramMs)), kIdleGapMinRealMs);
}

namespace {
// The check belongs to the thread that set it: a run sets it on the thread it runs on, so a
// cancel given to one run never ends a wait of another run of the same process (two modules
// updating two readers), and only that run removes it.
thread_local ZvHostWaitCancel t_waitCancel = nullptr;
thread_local void* t_waitCancelUser = nullptr;
}  // namespace

void SetWaitCancel(ZvHostWaitCancel check, void* user) {
    t_waitCancel = check;
    t_waitCancelUser = check != nullptr ? user : nullptr;
}

bool WaitCancelled() {
    const ZvHostWaitCancel check = t_waitCancel;
    return check != nullptr && check(t_waitCancelUser) != 0;
}

int PollWaiting(struct pollfd* fds, nfds_t count, int timeoutRealMs) {
    // Without a check the wait is one poll, as long as it is.
    const ZvHostWaitCancel check = t_waitCancel;
    if (check == nullptr) return ::poll(fds, count, timeoutRealMs);
    void* const user = t_waitCancelUser;
    int left = std::max(timeoutRealMs, 0);
    for (;;) {
        if (check(user) != 0) return kPollCancelled;
        const int slice = std::min(left, kWaitCancelLookRealMs);
        const int ready = ::poll(fds, count, slice);
        if (ready != 0 || left <= slice) return ready;
        left -= slice;
    }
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
            // As many bytes as the shortest frame of the kind has: no read goes past the end
            // of the frame it is in, and the first read brings the whole header of either kind.
            const int shortest =
                static_cast<int>(got == 0 ? zv::wire::kStandardMinLength : zv::wire::kAdvancedMinLength);
            want = std::min(want, shortest - got);
        }
    }
    return want > 0 ? want : 0;
}

int FrameWiseLength(const uint8_t* buffer, int got, int size) {
    // The reads a frame-wise receive makes, over bytes that are all there.
    int taken = 0;
    for (;;) {
        const int want = NextReadLength(buffer, taken, size, true);
        if (want <= 0 || taken + want > got) return want <= 0 ? taken : got;
        taken += want;
    }
}

}  // namespace zv::hostlib
