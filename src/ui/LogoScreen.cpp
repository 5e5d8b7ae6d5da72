#include "ui/LogoScreen.h"

#include "ui/StartupSequence.h"

void LogoScreen::Update() {
    if (m_done || ++m_ticks < kShowTicks) return;
    m_done = true;
    m_sequence.RemoveDialog(this);
    m_sequence.ShowNextSplashScreen();
}
