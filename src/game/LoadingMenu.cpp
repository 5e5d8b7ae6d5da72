#include "game/LoadingMenu.h"

#include "ui/StartupSequence.h"

void LoadingMenu::Update() {
    RequestRedraw();  // the progress moves while loading runs
    if (m_closed || !IsLoadingFinished()) return;
    m_closed = true;
    StartupSequence* sequence = GetStartupSequence();
    sequence->RemoveDialog(this);
    sequence->LoadingScreenFinished();
}
