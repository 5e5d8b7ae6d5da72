#pragma once
#include "ui/Board.h"

// The game's board: the main menu, and the map with the intro before it once per player.
class MyBoard : public Board {
public:
    void ShowMainMenu() override;
    // Without a player state (every profile slot taken when a name was asked for) there is no map
    // to show: the profile screen lets the player pick or free one.
    void ShowMap() override;
};
