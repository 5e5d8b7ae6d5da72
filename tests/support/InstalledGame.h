#pragma once
// The game wired as the program's start-up wires it, for the checks that run the game: the
// application is the hosts' and its stores are the game's.
#include "game/GameServices.h"
#include "game/MyGameApp.h"

class InstalledGame {
public:
    explicit InstalledGame(MyGameApp& app) { InstallGame(app); }
};
