#pragma once
#include <cstdint>

#include "platform/Messages.h"
#include "platform/Window.h"

namespace platform {

// What the desktop does with a message the window procedure passes on: Alt+F4 asks for the
// system close command, the system close command asks for WM_CLOSE (both posted, so the window
// procedure sees each in turn), a minimised window may be restored; everything else is ignored.
int64_t DefaultWindowProc(Window& window, const Message& message);

}  // namespace platform
