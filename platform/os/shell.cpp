#include "platform/os/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/time.h"

extern char** environ;

namespace zv::os {

bool ShellOpen(const std::string& target) {
    if (target.empty()) return false;
    const char* opener = std::getenv("ZV_OPEN_COMMAND");
    std::string cmd = (opener && *opener) ? opener : "xdg-open";
    char* argv[] = {cmd.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, cmd.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // The opener hands the target to the desktop and exits; reap it so no zombie stays.
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Beep(uint32_t /*frequencyHz*/, uint32_t durationMs) {
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
    SleepMs(durationMs);
}

}  // namespace zv::os
