#pragma once
#include "ui/Widget.h"

// The first screen of a normal start. When its time is up it hands over to the next splash screen
// and leaves.
class LogoScreen : public Widget {
public:
    static constexpr int kShowTicks = 100;

    void Update() override;

private:
    int m_ticks = 0;
    bool m_done = false;
};
