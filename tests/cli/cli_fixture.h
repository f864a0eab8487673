#pragma once
// The program zv-update run as a user runs it, against simulated readers that the test starts
// in-process: its arguments, its environment (the test's time scale included), its standard
// output read line by line while it runs, signals, and its exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/time.h"
#include "simulator/reader_service.h"
#include "tests/common/real_time.h"

extern char** environ;

namespace clitest {

// The time scale of the runs: the updates' reboot waits and pauses shrink, while every request
// the reader must answer keeps about a second of real time (the module's 3000-ms time-outs).
inline constexpr double kTimeScale = 0.35;

inline std::string ProgramPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zv-update").string();
}

inline std::string Firmware(const std::string& name) {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/data/firmware/" + name;
}

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
    std::vector<nlohmann::json> lines;  // --json: every line of the output, parsed
    bool allLinesParse = true;

    // The result lines, by reader.
    std::vector<nlohmann::json> Results() const {
        std::vector<nlohmann::json> results;
        for (const auto& line : lines) {
            if (line.value("event", "") == "result") results.push_back(line);
        }
        return results;
    }
    nlohmann::json ResultOf(const std::string& reader) const {
        for (const auto& r : Results()) {
            if (r.value("reader", "") == reader) return r;
        }
        return nlohmann::json();
    }
};

// A running zv-update.
class Program {
  public:
    // `outputRead` false: nobody reads the standard output (a pipe whose reader went away).
    // `outputFile`: the standard output goes to this file (such as /dev/full) instead.
    // `outputHeld`: the standard output is a pipe of one page that is not read until
    // ReleaseOutput (a reader that stopped, a terminal held with Ctrl-S).
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            const std::string& folder = {}, bool outputRead = true, const std::string& outputFile = {},
            bool outputHeld = false)
        : outputHeld_(outputHeld) {
        std::vector<std::string> argv{ProgramPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        // The test's settings replace what the test itself inherited under the same names (the
        // first of two entries of a name is the one a program reads).
        std::vector<std::string> settings{"ZV_TIME_SCALE=" + std::to_string(zv::os::TimeScale())};
        settings.insert(settings.end(), env.begin(), env.end());
        std::vector<std::string> envp;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            const bool replaced = std::any_of(settings.begin(), settings.end(),
                                              [&](const std::string& s) { return s.rfind(name, 0) == 0; });
            if (!replaced) envp.push_back(entry);
        }
        envp.insert(envp.end(), settings.begin(), settings.end());
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        if (outputHeld) fcntl(out[0], F_SETPIPE_SZ, 4096);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outputFile.empty()) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : envp) e.push_back(s.data());
        e.push_back(nullptr);
        if (posix_spawn(&pid_, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        if (!outputRead) {
            close(out[0]);
            out[0] = -1;
        }
        reader_ = std::thread([this, o = out[0], r = err[0]] { Read(o, r); });
    }
    ~Program() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        outputHeld_ = false;
        if (reader_.joinable()) reader_.join();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }
    // The held output is read from now on.
    void ReleaseOutput() { outputHeld_ = false; }
    // The output is read from now on, at most `bytesPerSecond` (a reader that is slow).
    void ReadOutputAt(int bytesPerSecond) {
        outputRate_ = bytesPerSecond;
        outputHeld_ = false;
    }
    // Whether the program has ended (it is not waited for).
    bool Ended() {
        if (pid_ <= 0 || ended_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    void Signal(int signal) const {
        if (pid_ > 0 && !ended_) kill(pid_, signal);
    }

    // Waits (real time) until a line of the output (parsed, with --json) meets `want`; false
    // when the program ended first or the time ran out.
    bool WaitForJson(const std::function<bool(const nlohmann::json&)>& want, int64_t realMs = 60000) {
        const auto seen = [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const std::string& line : Lines(out_)) {
                const auto json = nlohmann::json::parse(line, nullptr, false);
                if (!json.is_discarded() && want(json)) return true;
            }
            return false;
        };
        zvtest::WaitUntil(
            [&] {
                if (seen()) return true;
                std::lock_guard<std::mutex> lock(mutex_);
                return closed_;
            },
            realMs);
        return seen();
    }

    // Waits for the end (killing the program after `realMs`); the outcome.
    Outcome Wait(int64_t realMs = 120000) {
        Outcome outcome;
        if (pid_ <= 0) return outcome;
        if (!ended_) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
            int status = 0;
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > end) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // What a program that ended left in a held pipe is read all the same.
        outputHeld_ = false;
        if (reader_.joinable()) reader_.join();
        outcome.exit = status_;
        std::lock_guard<std::mutex> lock(mutex_);
        outcome.out = out_;
        outcome.err = err_;
        for (const std::string& line : Lines(out_)) {
            auto json = nlohmann::json::parse(line, nullptr, false);
            if (json.is_discarded() || !json.is_object()) {
                outcome.allLinesParse = false;
            } else {
                outcome.lines.push_back(std::move(json));
            }
        }
        return outcome;
    }

  private:
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    void Read(int out, int err) {
        int fds[2] = {out, err};
        while (fds[0] >= 0 || fds[1] >= 0) {
            // A held output is not looked at: a negative descriptor is passed over by poll.
            const bool held = outputHeld_;
            pollfd polled[2] = {{held ? -1 : fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
            if (poll(polled, 2, held ? 20 : 1000) < 0) break;
            const int rate = outputRate_;
            for (int i = 0; i < 2; ++i) {
                if (polled[i].fd < 0 || polled[i].revents == 0) continue;
                char buffer[4096];
                // A slow reader takes a tenth of its second's bytes, then a tenth of a second.
                const size_t most =
                    i == 0 && rate > 0 ? std::min<size_t>(sizeof buffer, rate / 10 + 1) : sizeof buffer;
                const ssize_t n = read(fds[i], buffer, most);
                if (i == 0 && rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (n <= 0) {
                    close(fds[i]);
                    fds[i] = -1;
                    continue;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }

    std::atomic<bool> outputHeld_{false};
    std::atomic<int> outputRate_{0};  // bytes a second, 0: as fast as it comes
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string out_, err_;
    bool closed_ = false;
};

// Runs zv-update to its end.
inline Outcome RunUpdate(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                         const std::string& folder = {}) {
    Program program(args, env, folder);
    return program.Wait();
}

}  // namespace clitest
