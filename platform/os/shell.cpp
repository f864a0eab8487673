#include "platform/os/shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/time.h"

namespace zv::os {

std::string ShellOpenCommand() {
    const char* opener = std::getenv("ZV_OPEN_COMMAND");
    return opener != nullptr && *opener != '\0' ? opener : "xdg-open";
}

void Beep(uint32_t /*frequencyHz*/, uint32_t durationMs) {
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
    SleepMs(durationMs);
}

}  // namespace zv::os
