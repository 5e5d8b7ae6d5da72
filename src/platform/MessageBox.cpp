/*
 * Picks the kind of message box from the environment and settles which button answers when nobody
 * can choose.
 */
#include "platform/MessageBox.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool DisplayAvailable(const char* videoDriver, const char* x11Display, const char* waylandDisplay) {
    auto set = [](const char* v) { return v && *v; };
    // These SDL drivers show nothing on a screen, so they outweigh a display that is set.
    if (set(videoDriver) && (std::strcmp(videoDriver, "dummy") == 0 || std::strcmp(videoDriver, "offscreen") == 0)) {
        return false;
    }
    return set(x11Display) || set(waylandDisplay);
}

int ClampButton(int defaultButton, size_t buttonCount) {
    if (buttonCount == 0 || defaultButton < 0) return 0;
    // With 3 buttons, a default of 5 becomes 2 and a default of 1 stays.
    return static_cast<size_t>(defaultButton) < buttonCount ? defaultButton : static_cast<int>(buttonCount - 1);
}

std::unique_ptr<MessageBox> MakeMessageBox() {
    if (DisplayAvailable(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
        return MakeSdlMessageBox();
    }
    return MakeStderrMessageBox();
}

}  // namespace platform
