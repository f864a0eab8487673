#pragma once
// Sending and receiving over a non-blocking stream descriptor (serial line, TCP socket):
// timeouts in program time through the OS clock, frame-wise receives that take exactly one
// host-protocol frame, raw receives that end at an idle gap.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "hostlibs/wire/wire.h"
#include "platform/os/time.h"
#include "platform/zvhost_common.h"

namespace zv::hostlib {

// A raw receive ends when the line has been quiet this long (real ms) after the first byte.
int IdleGapRealMs();

// The caller's check that ends a wait for bytes (the library's SetWaitCancel), one per thread:
// it applies to the waits of the thread that set it. A wait looks at it at least every
// kWaitCancelLookRealMs.
void SetWaitCancel(ZvHostWaitCancel check, void* user);
// Whether the calling thread's check now says to end its waits.
bool WaitCancelled();
inline constexpr int kWaitCancelLookRealMs = 100;
// poll() for a wait for bytes, in slices with a look at the check between them: poll's
// result, or kPollCancelled once the check ended the wait.
inline constexpr int kPollCancelled = -2;
int PollWaiting(struct pollfd* fds, nfds_t count, int timeoutRealMs);

inline constexpr int kFrameTooLarge = -1;

// How many bytes a receive into buffer[size] that holds `got` bytes reads next. Frame-wise
// it reads up to the end of the frame, so a frame that follows stays queued, and before the
// length is known no further than the shortest frame of the kind: the first read brings the
// header of either kind, the second the rest of the frame. 0: done (the frame is complete, the
// bytes cannot begin a frame and go to the caller as they are, or the buffer is full);
// kFrameTooLarge: the frame does not fit the buffer.
int NextReadLength(const uint8_t* buffer, int got, int size, bool frames);

// Of `got` bytes read ahead into buffer[size] (a receive whose reads were not held to the end of
// a frame), how many a frame-wise receive hands over: the frame they begin with, or as many of
// bytes that cannot begin one as its reads would have taken. The rest belongs to later receives.
int FrameWiseLength(const uint8_t* buffer, int got, int size);

// Writes data[length] to fd within max(timeoutMs, 1000) ms. write(data, n) works like
// ::write; failed(errno) gives the result for an error other than EAGAIN/EINTR. Returns
// length or a negative result (errTransmit when the time ran out).
template <typename Write, typename Failed>
int WriteAll(int fd, const uint8_t* data, int length, int timeoutMs, int errTransmit, Write&& write,
             Failed&& failed) {
    zv::os::Deadline deadline(std::max(timeoutMs, 1000));
    int sent = 0;
    while (sent < length) {
        ssize_t n = write(data + sent, static_cast<size_t>(length - sent));
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return failed(errno);
        if (deadline.Expired()) return errTransmit;
        struct pollfd pfd = {fd, POLLOUT, 0};
        ::poll(&pfd, 1, std::max(1, std::min(deadline.RemainingRealMs(), 100)));
    }
    return sent;
}

struct StreamReceive {
    int fd = -1;
    bool frames = true;  // one host-protocol frame; else raw bytes until an idle gap
    int timeoutMs = 0;   // program time
    int idleGapRealMs = 0;
    // A serial line whose other end is away (a pseudo-terminal without its master) reports
    // a hang-up or gives nothing on read; it may come back, so that is waited out until the
    // deadline. Without it every wake-up reads, and the read decides.
    bool waitOutHangup = false;
    // Bytes already in the buffer when the receive begins (read ahead by an earlier one).
    int have = 0;
    // Frame-wise reads take what has come up to the buffer's end, not only up to the end of the
    // frame: a frame that is there is read in one read. What followed it comes back with it
    // (FrameWiseLength tells the frame); the caller keeps it for the next receive.
    bool readAhead = false;
    int errReceive = 0;
    int errTimeout = 0;
    int errIncompleteFrame = 0;
    int errBufferTooSmall = 0;
    int errCancelled = 0;
};

// Receives into buffer[size]. read(dest, n) works like ::read. ended(n, error) is asked,
// without waitOutHangup, when a read gives 0 bytes or fails other than EAGAIN/EINTR: its
// result ends the receive, unless raw bytes came already (they are returned). Returns the
// byte count or a negative result. *endedAtMs (when given) gets the time a receive ended
// by a complete frame, an idle gap, a full buffer or a hang-up.
template <typename Read, typename Ended>
int ReceiveStream(const StreamReceive& s, uint8_t* buffer, int size, Read&& read, Ended&& ended,
                  int64_t* endedAtMs = nullptr) {
    zv::os::Deadline deadline(s.timeoutMs);
    int got = std::clamp(s.have, 0, size);
    // A frame's read that got all it asked for goes on reading without a poll first: the rest
    // of the frame has most likely come with it, and a read that finds nothing says so.
    bool readAgain = false;
    for (;;) {
        int want = NextReadLength(buffer, got, size, s.frames);
        if (want == kFrameTooLarge) return s.errBufferTooSmall;
        if (want == 0) break;
        if (s.readAhead) want = size - got;
        int waitMs = (!s.frames && got > 0) ? std::min(s.idleGapRealMs, deadline.RemainingRealMs())
                                            : deadline.RemainingRealMs();
        struct pollfd pfd = {s.fd, POLLIN, 0};
        int ready = 1;
        if (readAgain) {
            pfd.revents = POLLIN;
            readAgain = false;
        } else {
            ready = PollWaiting(&pfd, 1, waitMs);
        }
        if (ready == kPollCancelled) {
            // Raw bytes that came before the cancel are this request's answer: a caller that
            // goes on (a cancel the user declined) must not lose them. A part of a frame is none.
            if (got > 0 && !s.frames) break;
            return s.errCancelled;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            return s.errReceive;
        }
        if (ready > 0 && s.waitOutHangup && !(pfd.revents & POLLIN)) {
            if (pfd.revents & (POLLHUP | POLLERR)) {
                if (got > 0 && !s.frames) break;
                if (deadline.Expired()) break;
                zv::os::SleepMs(1);
                continue;
            }
            ready = 0;  // nothing to read: as a quiet line
        }
        if (ready == 0) {
            if (got == 0 && deadline.Expired()) return s.errTimeout;
            if (got == 0) continue;
            if (!s.frames) break;  // idle gap reached
            if (deadline.Expired()) return s.errIncompleteFrame;
            continue;
        }
        ssize_t n = read(buffer + got, static_cast<size_t>(want));
        if (n > 0) {
            got += static_cast<int>(n);
            // A full buffer ends the receive; read ahead, the frame's length decides first (a
            // frame longer than the buffer is refused as such).
            if (got >= size && !s.readAhead) break;
            readAgain = s.frames && n == want;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (s.waitOutHangup) {
            if (deadline.Expired()) break;
            zv::os::SleepMs(1);
            continue;
        }
        int result = ended(n, n < 0 ? errno : 0);
        if (got > 0 && !s.frames) break;
        return result;
    }
    if (endedAtMs) *endedAtMs = zv::os::NowMs();
    if (got == 0) return s.errTimeout;
    if (s.frames) {
        int expected = zv::wire::ExpectedFrameLength(buffer, static_cast<size_t>(got));
        if (expected > 0 && got < expected) return s.errIncompleteFrame;
    }
    return got;
}

}  // namespace zv::hostlib
