/*
 * Points the two hosts and the game's globals at objects the application owns; it takes no
 * ownership itself.
 */
#include "game/GameServices.h"

#include "game/MyGameApp.h"

void InstallGame(MyGameApp& app) {
    SetUiHost(&app);
    SetScriptHost(&app);
    gClothing = &app.GetGameStats().GetClothingTable();
    gOutfits = &app.GetGameStats().GetOutfitTable();
    gItemStats = &app.GetItemStats();
    gLevelStats = &app.GetLevelStats();
    gProfileManager = &app.GetProfileManager();
}
