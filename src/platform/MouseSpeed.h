#pragma once

namespace platform {

// The desktop's mouse speed (1..20, 10 by default). It is stored and reported only: changing the
// pointer speed of the whole desktop is not a game's business.
int GetSystemMouseSpeed();
void SetSystemMouseSpeed(int speed);  // kept within 1..20

}  // namespace platform
