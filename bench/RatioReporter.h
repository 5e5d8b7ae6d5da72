#pragma once
// Keeps each benchmark's time per iteration while printing as usual, so that a program can print its
// ratios to the peer at the end. A benchmark is known by its name and arguments ("T1/ours",
// "OursHeldEach/3"); with repetitions its median stands for it, also when only the aggregates are
// reported (--benchmark_report_aggregates_only).
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // In the benchmark's own time unit: ratios between benchmarks of one unit.
    std::map<std::string, double> nsPerIteration;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                m_fromMedian.insert(name);
            } else if (run.iterations == 0 || m_fromMedian.count(name)) {
                continue;
            }
            nsPerIteration[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 for a benchmark that did not run (filtered out).
    double Median(const std::string& name) const {
        const auto it = nsPerIteration.find(name);
        return it == nsPerIteration.end() ? 0.0 : it->second;
    }

private:
    std::set<std::string> m_fromMedian;
};
