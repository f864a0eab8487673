#pragma once
// Whole-process runs for the benchmarks that compare with outside programs the way a user
// would time them (/usr/bin/time style): wall time and minor page faults of a fresh process,
// and medians over rounds in which the runs being compared alternate, so a change of load on a
// shared machine falls on both alike.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/common/run_program.h"

struct ProcessRun {
    bool ok = false;
    double ms = 0;
    long minorFaults = 0;
};

// Runs argv[0] with the arguments, its output to /dev/null, and waits for it.
inline ProcessRun TimeProcess(std::vector<std::string> args) {
    struct rusage usage {};
    const auto start = std::chrono::steady_clock::now();
    ProcessRun run;
    run.ok = RunProgram(std::move(args), &usage) == 0;
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
