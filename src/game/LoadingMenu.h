#pragma once
#include "ui/TitleScreen.h"

// The game's loading screen: once loading is over it finishes, handing over to the game.
class LoadingMenu : public TitleScreen {
public:
    LoadingMenu() : TitleScreen(nullptr) {}
    void OnLoadingComplete() override;
    bool IsLoadingComplete() const { return m_loadingComplete; }
    void Update() override;

private:
    bool m_loadingComplete = false;
};
