#pragma once
#include <cstdint>

namespace platform {

// The program's time source: a 64-bit monotonic millisecond clock and a sleeper. Tests replace it
// to drive timing code without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

Clock& GetClock();
void SetClock(Clock* clock);  // nullptr restores the system clock

inline int64_t TickCountMs() { return GetClock().NowMs(); }
inline void SleepMs(int ms) { GetClock().SleepMs(ms); }

// The high-resolution counter (nanoseconds) and its frequency, never replaced.
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();
// The processor's cycle counter where it has one, else the performance counter.
uint64_t CycleCounter();

}  // namespace platform
