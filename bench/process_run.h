#pragma once
// Whole-process runs for the benchmarks that compare with outside programs the way a user
// would time them (/usr/bin/time style): wall time and minor page faults of a fresh process, and medians over
// rounds in which the runs being compared alternate, so a change of load on a shared machine falls on both
// alike.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

struct ProcessRun {
    bool ok = false;
    double ms = 0;
    long minorFaults = 0;
};

// Runs argv[0] with the arguments, its output to /dev/null, and waits for it.
inline ProcessRun TimeProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.minorFaults = usage.ru_minflt;
    return run;
}

template <class T>
T Median(std::vector<T> values) {
    if (values.empty()) return T{};
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Medians of several alternating runs of one program.
struct ProcessMedians {
    bool ok = true;
    std::vector<double> ms;
    std::vector<long> faults;
    void Add(const ProcessRun& r) {
        ok = ok && r.ok;
        ms.push_back(r.ms);
        faults.push_back(r.minorFaults);
    }
};
