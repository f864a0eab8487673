#pragma once
// Manual-reset event with timed waits, in program time (see time.h).
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os/time.h"

namespace zv::os {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event is (or becomes) set within timeoutMs program milliseconds;
    // kInfinite waits for ever. A set event stays set for every waiter.
    bool Wait(uint32_t timeoutMs = kInfinite) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool set_;
};

}  // namespace zv::os
