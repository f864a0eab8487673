#pragma once
// Clock, sleep and the time scale.
//
// Every wait in the program, the host-side libraries and the simulated reader is written in
// "program milliseconds" and goes through this header. ZV_TIME_SCALE (a positive factor,
// default 1) maps program time to real time: with 0.01 a 30 s reboot wait takes 0.3 s, and
// NowMs() advances 100 program milliseconds per real millisecond, so loops that compare
// NowMs() against a timeout see the same program time as the sleeps they make.
#include <cstdint>

namespace zv::os {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

double TimeScale();
// Overrides ZV_TIME_SCALE for this process (tests). Values <= 0 are ignored.
void SetTimeScale(double scale);

// Program milliseconds -> real milliseconds (rounded up; a nonzero wait never becomes 0).
int64_t ToRealMs(int64_t programMs);
// Real milliseconds -> program milliseconds.
int64_t ToProgramMs(int64_t realMs);

// Monotonic program time in milliseconds.
int64_t NowMs();
// 32-bit tick count in program milliseconds (wraps like the Windows tick count).
uint32_t TickCount();

void SleepMs(uint32_t programMs);

// A point in program time; Remaining() is never negative.
class Deadline {
public:
    explicit Deadline(int64_t programMs) : end_(NowMs() + programMs) {}
    bool Expired() const { return NowMs() >= end_; }
    int64_t RemainingMs() const;
    // Remaining time as real milliseconds, for poll() and condition waits.
    int RemainingRealMs() const;

private:
    int64_t end_;
};

}  // namespace zv::os
