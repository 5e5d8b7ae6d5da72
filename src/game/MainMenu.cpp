/*
 * Builds the title menu and the outro, and carries out the title menu's choices. Each menu plays a
 * named layout animation from its constructor, and the title menu gets its choices back as action
 * names in HandleAction. Play goes on through the board held as the app's script root, while the
 * other choices show their menus directly. The outro leads to the credits when its animation ends.
 */
#include "game/MainMenu.h"

#include "app/ToviAppBase.h"
#include "game/GamePlayedNames.h"
#include "game/GameTexts.h"
#include "game/MapMenus.h"
#include "game/OptionsMenu.h"
#include "game/ProfileMenu.h"
#include "gamedata/ProfileManager.h"
#include "ui/Board.h"
#include "ui/GameApp.h"
#include "ui/PopupMenu.h"

MainMenu::MainMenu() : Menu(nullptr, false, false) {
    m_useTransition = true;
    SetPauseWithPopups(false);
    // Before the script runs: its labels read the name.
    const std::wstring name = gProfileManager ? gProfileManager->GetProfileName(gProfileManager->GetSelected()) : L"";
    SetVariable(L"player_name", PropertyValue(name));
    PlayAnimationByName(game_names::Animation(L"main_menu"));
}

// Options and quit leave this menu in place and show theirs over it; the other actions remove it
// before the next screen is shown. An unknown action does nothing.
void MainMenu::HandleAction(const std::wstring& action, const std::wstring&, const PropertyValue&) {
    GameApp* app = GetGameApp();
    Board* board = app ? app->GetScriptRoot() : nullptr;
    if (action == L"play") {
        RemoveSelf();
        if (board) board->ShowMap();
    } else if (action == L"profile") {
        RemoveSelf();
        Show(new ProfileMenu());
    } else if (action == L"options") {
        Show(new OptionsMenu(L"main_menu"));
    } else if (action == L"credits") {
        RemoveSelf();
        Show(new CreditsMenu());
    } else if (action == L"quit") {
        // The usual question says the progress is saved: not while saves fail.
        if (gProfileManager && gProfileManager->LastSaveFailed()) {
            Show(new ConfirmQuitMenu(LocalizedOrEmpty(game_names::Text(L"quit_unsaved_text"))));
        } else {
            Show(new ConfirmQuitMenu());
        }
    } else if (action == L"show_outro") {
        RemoveSelf();
        Show(new OutroMenu());
    }
}

OutroMenu::OutroMenu() : Menu(nullptr, false, false) {
    m_useTransition = true;
    PlayAnimationByName(game_names::Animation(L"outro_menu"));
}

void OutroMenu::OnAnimationFinished() {
    RemoveSelf();
    Show(new CreditsMenu());
}

// A null menu, or no app yet, leaves just the transition with no dialog added.
ScreenTransition::ScreenTransition(Menu* menu) : Transition(game_names::Animation(L"transition"), nullptr, false) {
    if (menu && gAppBase) gAppBase->AddDialog(menu);
}
