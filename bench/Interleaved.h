#pragma once
// Starts the benchmark library with the peers taking turns within the repetitions, so that load
// from elsewhere on the machine hits all alike.
#include <benchmark/benchmark.h>

#include <vector>

inline void InitializeInterleaved(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}
