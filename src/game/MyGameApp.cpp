#include "game/MyGameApp.h"

#include "game/LoadingMenu.h"
#include "ui/Board.h"
#include "ui/Transition.h"
#include "ui/WidgetManager.h"

MyGameApp::MyGameApp() : GameApp(kProductName, kVersion, 1024, 768) {}

MyGameApp::~MyGameApp() {
    // The game's data is saved here once it exists, only while GameApp's save-on-exit flag is set.
}

void MyGameApp::LoadResources() {
    GameApp::LoadResources();
    // The five steps of the game's own loading; its data files come with the game's data layer.
    for (int step = 0; step < GetExtraLoadingSteps(); ++step) AdvanceLoadingProgress();
}

TitleScreen* MyGameApp::CreateLoadingScreen() { return new LoadingMenu(); }

void MyGameApp::LoadingScreenFinished() {
    GameApp::LoadingScreenFinished();
    // The board lies under every menu from here on; the pause count pauses it.
    WidgetManager* manager = GetWidgetManager();
    if (!manager) return;
    auto* board = new Board();
    manager->AddWidget(board);
    SetScriptRoot(board);
}

Widget* MyGameApp::WrapScreenChange(Widget* screen) {
    auto* menu = dynamic_cast<Menu*>(screen);
    if (!menu) return screen;
    return new Transition(L"transition", menu, false);
}

PropertyValue MyGameApp::GetSystemValue(const std::wstring& name) {
    if (name == L"survey") return PropertyValue(false);
    return GameApp::GetSystemValue(name);
}
