#pragma once
#include <string>

// The controls the screens share: the menus' and dialogs' buttons (a cel per state), "Dialog"
// and its tail, the options' board, the title ribbon, the nine-slice boxes, the slider, the
// check box, the profile's name tag, the map's pin and locked sign, the play screen's panels and
// the custom cursors.
bool WriteWidgetImages(const std::string& imagesFolder);
