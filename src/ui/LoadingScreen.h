#pragma once
#include "ui/Widget.h"

class StartupSequence;

// What the frame expects of the game's loading screen: it is told when loading is over, takes
// redraw requests while loading advances, and reports to the start-up sequence that showed it
// when it closes.
class LoadingScreen : public Widget {
public:
    virtual void LoadingFinished() { m_loadingFinished = true; }
    bool IsLoadingFinished() const { return m_loadingFinished; }
    // Handed over when the screen is shown.
    void SetStartupSequence(StartupSequence* sequence) { m_sequence = sequence; }

protected:
    StartupSequence* GetStartupSequence() const { return m_sequence; }

private:
    bool m_loadingFinished = false;
    StartupSequence* m_sequence = nullptr;
};
