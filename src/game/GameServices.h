#pragma once

class MyGameApp;

// The game's one wiring place. The application becomes the host the widgets and the interpreter
// ask, and the stores it owns become the ones the folders below reach through their globals (the
// clothing and outfits, the item catalogue, the level data, the profiles), before anything is
// loaded into them. main calls it once the application is made, as do the checks that run the
// whole game; the application's end and each store's take their entries down again.
void InstallGame(MyGameApp& app);
