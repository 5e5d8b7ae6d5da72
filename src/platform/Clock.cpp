/*
 * Serves time from the steady clock, so setting the wall clock never moves it back. The
 * millisecond clock is reached through one process-wide pointer that can be swapped; the
 * performance and cycle counters bypass it.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    int64_t NowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(int ms) override {
        if (ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else {
            // A zero or negative wait still offers the processor to other threads, which keeps
            // polling loops polite.
            std::this_thread::yield();
        }
    }
};

SystemClock gSystemClock;
Clock* gClock = &gSystemClock;

}  // namespace

Clock& GetClock() { return *gClock; }
// Ownership stays with the caller, so the clock must live until it is replaced.
void SetClock(Clock* clock) { gClock = clock ? clock : &gSystemClock; }

uint64_t PerformanceCounter() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t PerformanceFrequency() { return 1000000000ull; }

uint64_t CycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return PerformanceCounter();
#endif
}

}  // namespace platform
