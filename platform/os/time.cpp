/*
 * Real time is program time multiplied by one process-wide factor, read from the environment on
 * first use. The clock divides by it and sleeps multiply by it, so the two agree. Deadlines are
 * kept in program time and converted only for real waits.
 */
#include "platform/os/time.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace zv::os {
namespace {

double ScaleFromEnvironment() {
    const char* text = std::getenv("ZV_TIME_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // No number at the start leaves end at text; trailing characters are ignored, so "0.5x" gives
    // 0.5.
    if (end == text || !std::isfinite(v) || v <= 0) return 1.0;
    return v;
}

std::atomic<double>& Scale() {
    static std::atomic<double> scale{ScaleFromEnvironment()};
    return scale;
}

int64_t RealNowMicros() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

}  // namespace

double TimeScale() { return Scale().load(); }

void SetTimeScale(double scale) {
    if (scale > 0 && std::isfinite(scale)) Scale().store(scale);
}

int64_t ToRealMs(int64_t programMs) {
    if (programMs <= 0) return 0;
    // Rounded up so that a short wait is not lost: 30 ms at scale 0.01 is 0.3, which becomes 1.
    double real = std::ceil(static_cast<double>(programMs) * TimeScale());
    if (real < 1) real = 1;
    if (real > 9.0e15) real = 9.0e15;
    return static_cast<int64_t>(real);
}

int64_t ToProgramMs(int64_t realMs) {
    return static_cast<int64_t>(static_cast<double>(realMs) / TimeScale());
}

int64_t NowMs() {
    return static_cast<int64_t>(static_cast<double>(RealNowMicros()) / 1000.0 / TimeScale());
}

uint32_t TickCount() { return static_cast<uint32_t>(NowMs()); }

void SleepMs(uint32_t programMs) {
    if (programMs == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ToRealMs(programMs)));
}

int64_t Deadline::RemainingMs() const {
    int64_t r = end_ - NowMs();
    return r > 0 ? r : 0;
}

int Deadline::RemainingRealMs() const {
    // Capped at the largest int, about 24.8 days, because a longer wait would not fit the result.
    int64_t r = ToRealMs(RemainingMs());
    return r > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(r);
}

}  // namespace zv::os
