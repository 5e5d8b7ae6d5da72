#include "game/MyGameApp.h"

#include <initializer_list>

#include "core/StringUtil.h"
#include "game/GamePlayedNames.h"
#include "game/GameScriptCommands.h"
#include "game/LoadingMenu.h"
#include "game/MainMenu.h"
#include "game/MyBoard.h"
#include "game/ProfileMenu.h"
#include "gamedata/BasicPlayerState.h"
#include "gamedata/PlayerState.h"
#include "ui/script/ScriptCommand.h"
#include "ui/widgets/WidgetManager.h"
#include "world/grid/GridTaskCommands.h"
#include "world/grid/TaskCommands.h"
#include "world/shop/CorvaneGridTaskCommands.h"

MyGameApp::MyGameApp() : GameApp(kProductName, kVersion, 1024, 768) {
    // Before the animation library loads: it reports the command names no vocabulary knows.
    GetScriptVocabularies().Register(GameScriptVocabulary());
    GetScriptVocabularies().Register(TaskScriptVocabulary());
    GetScriptVocabularies().Register(GridTaskScriptVocabulary());
    GetScriptVocabularies().Register(CorvaneGridTaskScriptVocabulary());
    if (WidgetManager* manager = GetWidgetManager()) manager->SetLeftButtonOnly(true);
    GetScriptVocabularies().Register(ProfileMenuScriptVocabulary());
    m_profileManager.SetSaveFailureListener(&m_saveFailureNotices);
}

MyGameApp::~MyGameApp() {
    // The loading thread may still be filling the profiles: saving half of them would lose the rest.
    WaitForLoadingThread();
    if (WidgetManager* manager = GetWidgetManager()) manager->RemoveAllWidgets(true, false);
    FlushDeferredDeletes();
    // No screen is left to show a failed save on; stderr still tells of it.
    m_profileManager.SetSaveFailureListener(nullptr);
    // A manager that never loaded (closed early, or a damaged file) holds nothing worth writing.
    if (IsSaveOnExit() && m_profileManager.IsLoaded()) m_profileManager.Save();
}

void MyGameApp::LoadResources() {
    // A damaged file may take long to read: an end asked for meanwhile does not wait for it.
    for (Parser* reader : std::initializer_list<Parser*>{&m_gameStats, &m_itemStats, &m_levelStats, &m_profileManager,
                                                         &m_localization})
        reader->StopWhen(&GetShuttingDownFlag());
    GameApp::LoadResources();
    m_gameStats.Load();
    AdvanceLoadingProgress();
    m_itemStats.Load();
    AdvanceLoadingProgress();
    m_levelStats.Load();
    AdvanceLoadingProgress();
    m_profilesDamaged = !m_profileManager.Load();
    AdvanceLoadingProgress();
    // A screen saver shows no texts; the step counts all the same.
    if (!IsScreenSaverMode()) m_localization.Load();
    AdvanceLoadingProgress();
}

void MyGameApp::OnLoadingCompleted() {
    if (m_profilesDamaged) {
        ShutdownWithCode(kExitDamagedProfiles);
        return;
    }
    GameApp::OnLoadingCompleted();
}

void MyGameApp::HandleTypedCode(const std::wstring& text) {
    if (!gPlayerState) return;
    if (text == L"wexlinhe") {
        PlaySoundEffectByName(game_names::Sound(L"ding"));
        m_profileManager.Save();
    } else if (text == L"wexlingu") {
        // A level is current only while a play screen is (the map clears it), and the play
        // screen points into the state a reset replaces.
        CorvanePlayerState* state = CurrentPlayerState();
        if (m_profileManager.GetSelected() < 0 || (state && !state->GetCurrentLevelName().empty())) return;
        m_profileManager.ResetProfile(m_profileManager.GetSelected());
        m_profileManager.Save();
    } else if (text == L"wexlindy") {
        m_localization.Clear();
        m_localization.Load();
    } else if (text == L"wexlinzo" || text == L"wexlinpi" || text == L"wexlinku") {
        CORVANE_LEVEL* level = CurrentShopLevel();
        if (!level) return;
        if (text == L"wexlinzo") level->money += 1000;
        if (text == L"wexlinpi") level->hints += 10;
        if (text == L"wexlinku") level->day += 1;
    } else if (text == L"wexlinme") {
        CorvanePlayerState* state = CurrentPlayerState();
        if (!state) return;
        for (auto& entry : state->GetLevels()) entry.second->metric[L"stars"] = 5;
    } else {
        GameApp::HandleTypedCode(text);
    }
}

TitleScreen* MyGameApp::CreateLoadingScreen() { return new LoadingMenu(); }

void MyGameApp::LoadingScreenFinished() {
    GameApp::LoadingScreenFinished();
    // The board lies under every menu from here on; the pause count pauses it.
    WidgetManager* manager = GetWidgetManager();
    if (!manager) return;
    auto* board = new MyBoard();
    manager->AddWidget(board);
    SetScriptRoot(board);
    // The sign, for a check watching from outside, that the start-up screens are over.
    OutputDebugText("Board shown\r\n");
}

Widget* MyGameApp::WrapScreenChange(Widget* screen) {
    auto* menu = dynamic_cast<Menu*>(screen);
    if (!menu) return screen;
    return new ScreenTransition(menu);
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
