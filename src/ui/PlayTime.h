#pragma once
#include <string>

// The player's play time: hours, minutes and ticks (100 a second). It belongs to the player state;
// the board advances it once per update while one exists.
struct PlayTime {
    int hours = 0;
    int minutes = 0;
    int ticks = 0;

    void Tick() {
        ++ticks;
        if (ticks > 5999) {
            ++minutes;
            ticks -= 6000;
            if (minutes > 59) {
                ++hours;
                minutes -= 60;
            }
        }
    }
    // "Total play time: h:mm:ss", as the log shows it.
    std::wstring LogLine() const;
};
