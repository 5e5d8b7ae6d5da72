#pragma once
#include <cstdint>

namespace platform {

// The virtual-key code of an SDL key code (its public numeric value); 0 for keys the program
// has no code for. Letters follow the keyboard layout, as the original platform's do.
int VirtualKeyFromSdlKeycode(int32_t keycode);

}  // namespace platform
