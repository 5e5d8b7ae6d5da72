#include "ui/DistributorScreen.h"

#include "ui/StartupSequence.h"

void DistributorScreen::Update() {
    if (m_done) return;
    if (m_hasImage && ++m_ticks < kShowTicks) return;
    m_done = true;
    m_sequence.RemoveDialog(this);
    m_sequence.ShowNextSplashScreen();
}
