#include "ui/DistributorScreen.h"

#include "ui/GameApp.h"

void DistributorScreen::Update() {
    if (m_done) return;
    if (m_hasImage && ++m_ticks < kShowTicks) return;
    m_done = true;
    GameApp* app = GetGameApp();
    app->RemoveDialog(this);
    app->ShowNextSplashScreen();
}
