/*
 * Names the desktop's opener and sounds beeps; while a BeepRecorder lives, a process-wide pointer
 * sends beeps into its list instead of to the terminal.
 */
#include "platform/os/shell.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/os/time.h"

namespace zv::os {

std::string ShellOpenCommand() {
    const char* opener = std::getenv("ZV_OPEN_COMMAND");
    return opener != nullptr && *opener != '\0' ? opener : "xdg-open";
}

namespace {

std::atomic<BeepRecorder*> g_beeps{nullptr};

}  // namespace

void Beep(uint32_t frequencyHz, uint32_t durationMs) {
    if (BeepRecorder* recorder = g_beeps.load()) {
        const std::lock_guard<std::mutex> lock(recorder->mutex_);
        recorder->beeps_.emplace_back(frequencyHz, durationMs);
        return;
    }
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
    SleepMs(durationMs);
}

// The displaced recorder is kept so that the destructor can put it back; nested recorders must
// therefore end in the reverse order of their creation.
BeepRecorder::BeepRecorder() : previous_(g_beeps.exchange(this)) {}

BeepRecorder::~BeepRecorder() {
    g_beeps.store(previous_);
}

std::vector<std::pair<uint32_t, uint32_t>> BeepRecorder::Beeps() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return beeps_;
}

}  // namespace zv::os
