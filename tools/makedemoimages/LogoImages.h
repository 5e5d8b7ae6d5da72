#pragma once
#include <string>

// The studio logo's pictures (the letters and their tilted forms, the ball's three cels, the trail
// and the trademark sign) into imagesFolder, and the two distributor pictures into splashFolder.
// Their layout follows the logo screen's motion: a letter's cap top sits 34 pixels into its
// picture and its baseline 138, which is where the ball's landing heights put them.
bool WriteLogoImages(const std::string& imagesFolder);
bool WriteSplashImages(const std::string& splashFolder);
