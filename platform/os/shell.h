#pragma once
// Shell "open" and beeps.
#include <cstdint>
#include <string>

namespace zv::os {

// Opens a file, folder or address with the desktop's handler (xdg-open). The target is
// passed as one argument, never through a shell, so no text in it can run a command.
// Returns true when the opener was started. ZV_OPEN_COMMAND names another opener (tests).
bool ShellOpen(const std::string& target);

// A beep of the given frequency and length: rings the terminal bell and waits the length
// (program time).
void Beep(uint32_t frequencyHz, uint32_t durationMs);

}  // namespace zv::os
