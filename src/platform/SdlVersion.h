#pragma once
#include <string>

namespace platform {

// The version of the SDL library the program runs with (window, input and sound): "2.26.5".
std::string SdlVersionText();

}  // namespace platform
