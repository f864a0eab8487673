#pragma once
// Time in tests that run the program clock faster (docs/time-scaling.md says when to use
// which helper).
//
// A scaled wait is safe where nothing has to happen in it: a sleep, the deadline of a reader
// that never comes back, the timeout of a request nobody answers. Where a peer (the simulated
// reader, a fake device, another thread of the test) has to do something inside the window,
// the window keeps kPeerRealMs of real time, or the test waits on the event itself.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "platform/os/time.h"

namespace zvtest {

// Real time a peer is given to act: an answer, a reconnection, a thread that has to run.
// Long on purpose; a window that ends with the event costs nothing more.
inline constexpr int kPeerRealMs = 1000;

// The host libraries take timeouts up to this many program milliseconds.
inline constexpr int kMaxLibraryTimeoutMs = 99999;

// Program milliseconds that last `realMs` of real time at the current time scale.
inline int64_t ProgramMsFor(int64_t realMs) {
    return static_cast<int64_t>(std::ceil(static_cast<double>(realMs) / zv::os::TimeScale()));
}

// A library "Timeout" for a request the peer must answer: kPeerRealMs of real time, capped
// at what the libraries take, so never below one second real at a time scale of 0.01.
inline int AnswerTimeoutMs() {
    return static_cast<int>(std::min<int64_t>(ProgramMsFor(kPeerRealMs), kMaxLibraryTimeoutMs));
}

// Polls `done` every few real milliseconds until it holds or `realMs` of real time have
// passed; true when it held. The deadline is real time, so it does not shrink under a small
// time scale: it bounds a failure, the event ends the wait.
template <class Done>
bool WaitUntil(Done done, int64_t realMs = 10 * kPeerRealMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sets the time scale for one test and puts the previous one back, so a test binary run by
// hand (all tests in one process) does not hand its scale to the next test.
class ScopedTimeScale {
  public:
    explicit ScopedTimeScale(double scale) : previous_(zv::os::TimeScale()) { zv::os::SetTimeScale(scale); }
    ~ScopedTimeScale() { zv::os::SetTimeScale(previous_); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

  private:
    double previous_;
};

}  // namespace zvtest
