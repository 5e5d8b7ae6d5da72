#pragma once
#include "ui/Menu.h"

// The base of the loading screen: the application tells it when loading has finished, and Finish
// hands over to the application and removes it. It never pauses.
class TitleScreen : public Menu {
public:
    explicit TitleScreen(Image* image);
    ~TitleScreen() override;

    // Once the loading thread has finished.
    virtual void OnLoadingComplete() { RequestRedraw(); }
    // Runs once: a second call (a click while the hand-over is under way) must not start the game twice.
    void Finish();
    bool IsFinished() const { return m_finished; }
    bool IsPaused() const override { return false; }

private:
    bool m_finished = false;
};

// The title screen now shown; null when there is none.
extern TitleScreen* gTitleScreen;
