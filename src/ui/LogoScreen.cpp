#include "ui/LogoScreen.h"

#include "ui/GameApp.h"

void LogoScreen::Update() {
    if (m_done || ++m_ticks < kShowTicks) return;
    m_done = true;
    GameApp* app = GetGameApp();
    app->RemoveDialog(this);
    app->ShowNextSplashScreen();
}
