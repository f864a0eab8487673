#pragma once
// The desktop's opener and beeps.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zv::os {

// The program that opens a file, folder or address with the desktop's handler: xdg-open, or
// the one ZV_OPEN_COMMAND names (tests). Callers start it with the target as its one argument,
// never through a shell, so no text in the target can run a command.
std::string ShellOpenCommand();

// A beep of the given frequency and length: rings the terminal bell and waits the length
// (program time).
void Beep(uint32_t frequencyHz, uint32_t durationMs);

// Records every beep (frequency, length) in place of the bell and its wait while it lives.
class BeepRecorder {
  public:
    BeepRecorder();
    ~BeepRecorder();
    BeepRecorder(const BeepRecorder&) = delete;
    BeepRecorder& operator=(const BeepRecorder&) = delete;

    std::vector<std::pair<uint32_t, uint32_t>> Beeps() const;

  private:
    friend void Beep(uint32_t frequencyHz, uint32_t durationMs);
    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, uint32_t>> beeps_;
    BeepRecorder* previous_ = nullptr;
};

}  // namespace zv::os
