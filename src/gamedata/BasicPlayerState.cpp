/*
 * Keeps gPlayerState and the scripts' symbol table pointing at the same player state, clearing
 * both when that state is destroyed.
 */
#include "gamedata/BasicPlayerState.h"

#include "data/ScriptServices.h"

BasicPlayerState* gPlayerState = nullptr;

BasicPlayerState::~BasicPlayerState() {
    if (gPlayerState == this) {
        gPlayerState = nullptr;
        SetCurrentPlayerSymbols(nullptr);
    }
}

void BasicPlayerState::MakeCurrent() {
    gPlayerState = this;
    SetCurrentPlayerSymbols(&symbols);
}
