#pragma once
#include <string>

// The front-end screens' pictures: the loading screen's backdrop, bar and groove, the name entry's
// panel, the menus' backdrop and the level map.
bool WriteFrontImages(const std::string& imagesFolder);
