/*
 * Publishes the most recently built screen through gTitleScreen; a destroyed screen clears the
 * pointer only if no newer one has replaced it.
 */
#include "ui/TitleScreen.h"

#include "ui/GameApp.h"

TitleScreen* gTitleScreen = nullptr;

TitleScreen::TitleScreen(Image* image) : Menu(image, false, false) { gTitleScreen = this; }

TitleScreen::~TitleScreen() {
    if (gTitleScreen == this) gTitleScreen = nullptr;
}

void TitleScreen::Finish() {
    if (m_finished) return;
    m_finished = true;
    if (GameApp* app = GetGameApp()) app->LoadingScreenFinished();
    RemoveSelf();
}
