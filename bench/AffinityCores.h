#pragma once
// The CPUs this process may run on: taskset's choice, not the machine's count, so that a bench
// pinned to one CPU does not start a band thread for every CPU of the machine.
#include <sched.h>

#include <algorithm>
#include <thread>

inline int AffinityCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return int(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}
