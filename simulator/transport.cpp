#include "simulator/transport.h"

#include <pthread.h>

#include <algorithm>

#include "platform/os/time.h"

namespace zv::sim {

Transport::~Transport() {
    // Derived classes stop in their own destructors; this only catches a forgotten Stop().
    if (thread_.joinable()) {
        stopping_ = true;
        thread_.join();
    }
}

int Transport::Start(std::string* error) {
    if (started_) return 0;
    stopping_ = false;
    const int rc = Open(error);
    if (rc != 0) return rc;
    started_ = true;
    thread_ = std::thread([this] {
        // Named, so that a profile or top tells the reader's work from its host's.
        pthread_setname_np(pthread_self(), "zv-sim-reader");
        Run();
    });
    return 0;
}

void Transport::Stop() {
    if (!started_) return;
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    Close();
    started_ = false;
}

int64_t LineTimeUs(size_t requestBytes, size_t answerBytes, uint32_t baud, uint32_t turnaroundUs) {
    if (baud == 0) return turnaroundUs;
    const uint64_t bits = 10u * (static_cast<uint64_t>(requestBytes) + answerBytes);
    return static_cast<int64_t>((bits * 1000000u + baud - 1) / baud) + turnaroundUs;
}

bool Transport::Pause(uint32_t programMs) {
    os::Deadline deadline(programMs);
    while (!deadline.Expired()) {
        if (stopping_) return false;
        os::SleepMs(
            static_cast<uint32_t>(std::min<int64_t>(deadline.RemainingMs(), os::ToProgramMs(10) + 1)));
    }
    return !stopping_;
}

}  // namespace zv::sim
