#include "game/LoadingMenu.h"

#include "ui/GameApp.h"

void LoadingMenu::Update() {
    MarkDirty();  // the progress moves while loading runs
    if (m_closed || !IsLoadingFinished()) return;
    m_closed = true;
    GameApp* app = GetGameApp();
    app->RemoveDialog(this);
    app->LoadingScreenFinished();
}
