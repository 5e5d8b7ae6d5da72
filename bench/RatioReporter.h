#pragma once
// Keeps each benchmark's time per iteration while printing as usual, so that a program can print its
// ratios to the peer at the end. A benchmark is known by its name and arguments ("T1/ours",
// "OursHeldEach/3"); with repetitions its median stands for it, also when only the aggregates are
// reported (--benchmark_report_aggregates_only).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // In the benchmark's own time unit: ratios between benchmarks of one unit.
    std::map<std::string, double> nsPerIteration;
    // The same in CPU time: on a shared machine with the program pinned to one CPU, the time it
    // actually ran.
    std::map<std::string, double> cpuPerIteration;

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
            cpuPerIteration[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 for a benchmark that did not run (filtered out).
    double Median(const std::string& name) const {
        const auto it = nsPerIteration.find(name);
        return it == nsPerIteration.end() ? 0.0 : it->second;
    }
    double MedianCpu(const std::string& name) const {
        const auto it = cpuPerIteration.find(name);
        return it == cpuPerIteration.end() ? 0.0 : it->second;
    }

private:
    std::set<std::string> m_fromMedian;
};

// Every repetition's CPU time in seconds, by benchmark and repetition, for ratios taken
// repetition by repetition.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<int64_t, double>> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.run_name.function_name][r.repetition_index] = r.cpu_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    // Ours over the peer's, for every repetition both ran.
    std::vector<double> Ratios(const std::string& ours, const std::string& peer) {
        std::vector<double> ratios;
        const auto& other = seconds[peer];
        for (const auto& [repetition, t] : seconds[ours]) {
            const auto it = other.find(repetition);
            if (it != other.end() && it->second > 0) ratios.push_back(t / it->second);
        }
        return ratios;
    }
};

inline double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
