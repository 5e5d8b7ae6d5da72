#pragma once
#include <algorithm>
#include <limits>
#include <string>

// The player's play time: hours, minutes and ticks (100 a second). It belongs to the player state;
// the board advances it once per update while one exists.
struct PlayTime {
    static constexpr int kTicksPerMinute = 6000;
    static constexpr int kMinutesPerHour = 60;

    int hours = 0;
    int minutes = 0;
    int ticks = 0;

    // A time as a file gives it: each part within its range, so that counting on can neither wrap
    // nor show a negative time.
    static PlayTime Clamped(int hours, int minutes, int ticks) {
        return {std::max(hours, 0), std::clamp(minutes, 0, kMinutesPerHour - 1),
                std::clamp(ticks, 0, kTicksPerMinute - 1)};
    }

    // At the largest number of hours the clock stops instead of wrapping.
    void Tick() {
        if (ticks < kTicksPerMinute - 1) {
            ++ticks;
        } else if (minutes < kMinutesPerHour - 1) {
            ticks = 0;
            ++minutes;
        } else if (hours < std::numeric_limits<int>::max()) {
            ticks = 0;
            minutes = 0;
            ++hours;
        }
    }
    // "Total play time: h:mm:ss", as the log shows it.
    std::wstring LogLine() const;
};
