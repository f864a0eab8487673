#pragma once
// A console reporter that also keeps the real time per iteration of every benchmark, so that
// main can print goals as ratios between benchmarks of the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // "BM_Name/min_time:2.000/real_time" -> "BM_Name"; "BM_Name/8000" keeps its argument.
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (!r.error_occurred) times[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of `name` divided by that of `base`; negative when either did not run.
    double Ratio(const std::string& name, const std::string& base) const {
        const auto n = times.find(name);
        const auto b = times.find(base);
        if (n == times.end() || b == times.end() || b->second <= 0) return -1;
        return n->second / b->second;
    }
    std::map<std::string, double> times;
};

// Prints "ratio <what> = <name / base> (<goal>)" when both benchmarks ran.
inline void PrintRatio(const RatioReporter& reporter, const std::string& name, const std::string& base,
                       const char* what, const char* goal) {
    if (const double ratio = reporter.Ratio(name, base); ratio > 0)
        std::printf("ratio %s = %.2f (%s)\n", what, ratio, goal);
}
