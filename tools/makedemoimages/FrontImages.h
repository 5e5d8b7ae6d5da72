#pragma once
#include <string>

// The front-end screens' pictures: the backdrops of the loading screen, the main menu, the profile
// screen, the credits, the story screens and the map; the loading bar and its groove; the name
// entry's panel.
bool WriteFrontImages(const std::string& imagesFolder);
