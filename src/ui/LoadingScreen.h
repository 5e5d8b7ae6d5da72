#pragma once
#include "ui/Widget.h"

// What the frame expects of the game's loading screen: it is told when loading is over, takes
// redraw requests while loading advances, and calls GameApp::LoadingScreenFinished when it closes.
class LoadingScreen : public Widget {
public:
    virtual void LoadingFinished() { m_loadingFinished = true; }
    bool IsLoadingFinished() const { return m_loadingFinished; }

private:
    bool m_loadingFinished = false;
};
