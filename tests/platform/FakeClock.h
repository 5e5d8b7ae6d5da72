#pragma once
#include "platform/Clock.h"

namespace platform {

// Time that moves only when told to; sleeping advances it. Installs itself while it lives.
class FakeClock final : public Clock {
public:
    explicit FakeClock(int64_t startMs = 1000) : now(startMs) { SetClock(this); }
    ~FakeClock() override { SetClock(nullptr); }

    int64_t now;
    int64_t slept = 0;  // total ms asked to sleep

    int64_t NowMs() override { return now; }
    void SleepMs(int ms) override {
        if (ms > 0) {
            now += ms;
            slept += ms;
        }
    }
};

}  // namespace platform
