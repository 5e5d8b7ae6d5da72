#include "game/LoadingMenu.h"

void LoadingMenu::OnLoadingComplete() {
    TitleScreen::OnLoadingComplete();
    m_loadingComplete = true;
}

void LoadingMenu::Update() {
    TitleScreen::Update();
    RequestRedraw();  // the progress moves while loading runs
    if (m_loadingComplete) Finish();
}
