/*
 * Runs the intro, the level map and the credits, and moves between them and the board. The intro
 * hands over to the map when its animation ends, and the map's actions lead to the main menu, a
 * level or an unlock question. The map clears the current level on entry and sets it again only
 * when a level is played, so other code can tell from it whether play is going on.
 */
#include "game/MapMenus.h"

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "data/LocalizedText.h"
#include "game/ConfirmMenus.h"
#include "game/GamePlayedNames.h"
#include "game/PlayMenu.h"
#include "gamedata/PlayerState.h"
#include "gamedata/ProfileManager.h"
#include "ui/Board.h"
#include "ui/GameApp.h"

namespace {

// True asks the board for the map, false for the main menu. Without an app or a board the call
// does nothing.
void ShowBoardScreen(bool map) {
    GameApp* app = GetGameApp();
    Board* board = app ? app->GetScriptRoot() : nullptr;
    if (!board) return;
    if (map) {
        board->ShowMap();
    } else {
        board->ShowMainMenu();
    }
}

}  // namespace

IntroMenu::IntroMenu() : Menu(nullptr, false, false) {
    m_useTransition = true;
    PlayAnimationByName(game_names::Animation(L"intro_menu"));
}

void IntroMenu::OnAnimationFinished() {
    RemoveSelf();
    ShowBoardScreen(true);
}

MapMenu::MapMenu() : Menu(nullptr, false, false) {
    m_useTransition = true;
    CorvanePlayerState* state = CurrentPlayerState();
    // Cleared before the animation starts, so the map's script begins with no level current.
    if (state) state->SetCurrentLevel(L"");
    // A null state stays null through the cast, so the variable is set either way.
    SetVariable(L"player", PropertyValue(static_cast<ExtendedPropertyInterface*>(state)));
    PlayAnimationByName(game_names::Animation(L"map_menu"));
}

void MapMenu::HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue&) {
    if (action == L"main") {
        RemoveSelf();
        ShowBoardScreen(false);
    } else if (action == L"play") {
        CorvanePlayerState* state = CurrentPlayerState();
        // A button naming a level the player does not have would make nothing current.
        if (!state || !state->GetLevel(parameter)) {
            WriteLogLine(L"The map cannot play the level '" + parameter + L"': the player has no such level", true);
            return;
        }
        // The save comes before the level is made current, so it is taken while the current level
        // name is still the empty one set by the constructor.
        if (gProfileManager) gProfileManager->Save();
        state->SetCurrentLevel(parameter);
        WriteLogLine(L"Level '" + parameter + L"' is current", true);
        Show(new PlayMenu());
        RemoveSelf();
    } else if (action == L"unlock") {
        // The confirmation's answer runs "on_confirm_unlock_level" here, which reads the name.
        SetVariable(L"level_name", PropertyValue(parameter));
        Show(new ConfirmUnlockLevelMenu(parameter, this));
    }
}

CreditsMenu::CreditsMenu() : Menu(nullptr, false, false) {
    m_useTransition = true;
    int hours = 0, minutes = 0;
    if (gPlayerState) {
        hours = gPlayerState->playTime.hours;
        minutes = gPlayerState->playTime.minutes;
    }
    // Both figures are widened to 64 bits for the formatter; without a player state they are 0 and
    // 0.
    const FormatArg args[] = {int64_t{hours}, int64_t{minutes}};
    SetVariable(L"time", PropertyValue(SafeFormat(gLocalizedText.Get(game_names::Text(L"elapsed_time")), args)));
    GameApp* app = GetGameApp();
    SetVariable(L"version", PropertyValue(NarrowToWide(app ? app->GetVersion() : std::string())));
    PlayAnimationByName(game_names::Animation(L"credits_menu"));
}

void CreditsMenu::HandleAction(const std::wstring& action, const std::wstring&, const PropertyValue&) {
    if (action != L"main") return;
    RemoveSelf();
    ShowBoardScreen(false);
}
