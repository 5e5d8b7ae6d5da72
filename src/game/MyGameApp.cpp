#include "game/MyGameApp.h"

#include "core/StringUtil.h"
#include "data/Localization.h"
#include "game/GameScriptCommands.h"
#include "game/LoadingMenu.h"
#include "game/ProfileMenu.h"
#include "gamedata/BasicPlayerState.h"
#include "ui/Board.h"
#include "ui/script/ScriptCommand.h"
#include "ui/Transition.h"
#include "ui/widgets/WidgetManager.h"
#include "world/TaskCommands.h"

MyGameApp::MyGameApp() : GameApp(kProductName, kVersion, 1024, 768) {
    // Before the animation library loads: it reports the command names no vocabulary knows.
    GetScriptVocabularies().Register(GameScriptVocabulary());
    GetScriptVocabularies().Register(TaskScriptVocabulary());
    GetScriptVocabularies().Register(ProfileMenuScriptVocabulary());
}

MyGameApp::~MyGameApp() {
    // The game's data is saved here once it exists, only while GameApp's save-on-exit flag is set.
}

void MyGameApp::LoadResources() {
    GameApp::LoadResources();
    // The game's stats, items, levels and profiles come with the game's data layer; their steps
    // are counted already.
    for (int step = 0; step < GetExtraLoadingSteps() - 1; ++step) AdvanceLoadingProgress();
    // The game's texts with the base reader until the game's own reader (with its people names)
    // takes its place. A screen saver shows no texts.
    if (!IsScreenSaverMode()) Localization().LoadPropertiesFile("localization.xml");
    AdvanceLoadingProgress();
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
    // The sign, for a check watching from outside, that the start-up screens are over.
    OutputDebugText("Board shown\r\n");
}

Widget* MyGameApp::WrapScreenChange(Widget* screen) {
    auto* menu = dynamic_cast<Menu*>(screen);
    if (!menu) return screen;
    return new Transition(L"transition", menu, false);
}

int MyGameApp::HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) {
    const ScriptVocabulary& game = GameScriptVocabulary();
    if (widget && game.Find(command.GetName())) return game.Answer(*widget, command);
    return GameApp::HandleScriptCommand(command, widget);
}

PlayTime* MyGameApp::GetPlayTime() { return gPlayerState ? &gPlayerState->playTime : nullptr; }

PropertyValue MyGameApp::GetSystemValue(const std::wstring& name) {
    if (name == L"survey") return PropertyValue(false);
    return GameApp::GetSystemValue(name);
}
