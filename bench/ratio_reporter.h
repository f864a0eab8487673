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
            if (r.error_occurred) continue;
            // Of repeated runs the median counts (it is reported after the runs); other
            // aggregates are passed over.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            times[name] = r.GetAdjustedRealTime();
            for (const auto& [counter, value] : r.counters) counters[name][counter] = value;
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
    // A counter of a benchmark (its median when repeated); negative when it did not run.
    double Counter(const std::string& name, const std::string& counter) const {
        const auto n = counters.find(name);
        if (n == counters.end()) return -1;
        const auto c = n->second.find(counter);
        return c == n->second.end() ? -1 : c->second.value;
    }
    std::map<std::string, double> times;
    std::map<std::string, std::map<std::string, benchmark::Counter>> counters;
};

// Prints "ratio <what> = <name / base> (<goal>)" when both benchmarks ran.
inline void PrintRatio(const RatioReporter& reporter, const std::string& name, const std::string& base,
                       const char* what, const char* goal) {
    if (const double ratio = reporter.Ratio(name, base); ratio > 0)
        std::printf("ratio %s = %.2f (%s)\n", what, ratio, goal);
}
