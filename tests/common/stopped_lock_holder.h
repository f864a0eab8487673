#pragma once
// A program that was stopped while it held a file's lock: a child process takes the file's
// exclusive lock (flock) and stops itself with SIGSTOP. It is killed, which lets the lock go,
// by Release or at the end of the holder's scope.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class StoppedLockHolder {
  public:
    explicit StoppedLockHolder(const std::string& path) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork of a threaded process, up to the end.
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &locked, 1) != 1 || locked == 0) ::_exit(1);
            ::raise(SIGSTOP);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char locked = 0;
        if (pid_ > 0 && ::read(ready[0], &locked, 1) == 1 && locked == 1) {
            int status = 0;
            holding_ = ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
        }
        ::close(ready[0]);
    }
    ~StoppedLockHolder() { Release(); }
    StoppedLockHolder(const StoppedLockHolder&) = delete;
    StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

    // The child holds the lock and is stopped.
    bool Holding() const { return holding_; }

    void Release() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        holding_ = false;
    }

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};
