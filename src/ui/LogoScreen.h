#pragma once
#include "ui/Widget.h"

class StartupSequence;

// The first screen of a normal start. When its time is up it hands over to the next splash screen
// and leaves.
class LogoScreen : public Widget {
public:
    static constexpr int kShowTicks = 100;

    explicit LogoScreen(StartupSequence& sequence) : m_sequence(sequence) {}
    void Update() override;

private:
    StartupSequence& m_sequence;
    int m_ticks = 0;
    bool m_done = false;
};
