#pragma once
#include "ui/LoadingScreen.h"

// The game's loading screen: once loading is over it closes and hands over to the game.
class LoadingMenu : public LoadingScreen {
public:
    void Update() override;

private:
    bool m_closed = false;
};
