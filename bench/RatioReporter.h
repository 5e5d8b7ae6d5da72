#pragma once
// Keep each benchmark's time while printing as usual, so that a program can print its ratios to the
// peer at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerIteration;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0) nsPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// With repetitions: the median of each benchmark by its name, in the benchmark's time unit.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 for a benchmark that did not run (filtered out).
    double Median(const std::string& name) const {
        const auto it = medians.find(name);
        return it == medians.end() ? 0.0 : it->second;
    }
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
