#pragma once
// The desktop's opener and beeps.
#include <cstdint>
#include <string>

namespace zv::os {

// The program that opens a file, folder or address with the desktop's handler: xdg-open, or
// the one ZV_OPEN_COMMAND names (tests). Callers start it with the target as its one argument,
// never through a shell, so no text in the target can run a command.
std::string ShellOpenCommand();

// A beep of the given frequency and length: rings the terminal bell and waits the length
// (program time).
void Beep(uint32_t frequencyHz, uint32_t durationMs);

}  // namespace zv::os
