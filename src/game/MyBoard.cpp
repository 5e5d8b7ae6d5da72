/*
 * Chooses the screen to show: without a player state the profiles, on a player's first visit the
 * intro, and afterwards the map.
 */
#include "game/MyBoard.h"

#include "game/MainMenu.h"
#include "game/MapMenus.h"
#include "game/ProfileMenu.h"
#include "gamedata/BasicPlayerState.h"

void MyBoard::ShowMainMenu() { Menu::Show(new MainMenu()); }

void MyBoard::ShowMap() {
    if (!gPlayerState) {
        Menu::Show(new ProfileMenu());
        return;
    }
    if (!gPlayerState->started) {
        gPlayerState->started = true;
        Menu::Show(new IntroMenu());
        return;
    }
    Menu::Show(new MapMenu());
}
