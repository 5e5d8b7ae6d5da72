#include "game/MyGameApp.h"

#include "game/LoadingMenu.h"

MyGameApp::MyGameApp() : GameApp(kProductName, kVersion, 1024, 768) {}

MyGameApp::~MyGameApp() {
    // The game's data is saved here once it exists, only while GameApp's save-on-exit flag is set.
}

void MyGameApp::LoadResources() {
    GameApp::LoadResources();
    // The five steps of the game's own loading; its data files come with the game's data layer.
    for (int step = 0; step < GetExtraLoadingSteps(); ++step) AdvanceLoadingProgress();
}

LoadingScreen* MyGameApp::CreateLoadingScreen() { return new LoadingMenu(); }

void MyGameApp::LoadingScreenFinished() {
    GameApp::LoadingScreenFinished();
    // The game's board is created here once the widget layer has one.
}

Widget* MyGameApp::WrapScreenChange(Widget* screen) { return screen; }

bool MyGameApp::GetSystemValue(const std::wstring& name) {
    if (name == L"survey") return false;
    return GameApp::GetSystemValue(name);
}
