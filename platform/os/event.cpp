/*
 * A flag under a mutex, paired with a condition variable that wakes all waiters.
 */
#include "platform/os/event.h"

#include <chrono>

namespace zv::os {

void ManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

bool ManualResetEvent::Wait(uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeoutMs == kInfinite) {
        // A Reset that comes before a woken waiter retakes the lock sends it back to waiting.
        cv_.wait(lock, [this] { return set_; });
        return true;
    }
    // One fixed deadline, so spurious wakeups do not lengthen the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ToRealMs(timeoutMs));
    return cv_.wait_until(lock, until, [this] { return set_; });
}

}  // namespace zv::os
