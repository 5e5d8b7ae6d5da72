#pragma once
#include <cstdint>
#include <string>

namespace platform {

// One event of the desktop's input, in our own terms: the SDL adapter fills it, the translator
// turns it into message records. Tests build these directly.
struct InputEvent {
    enum class Kind {
        KeyDown, KeyUp, Text,
        MouseMove, ButtonDown, ButtonUp, Wheel,
        Close, Moved, Resized, Minimized, Maximized, Restored,
        FocusGained, FocusLost, Exposed, DisplayChanged,
        SessionEnd,  // the desktop asks the program to end (a termination signal)
    };
    enum Modifier : uint32_t { kShift = 1, kControl = 2, kAlt = 4 };
    enum class Button { Left, Right, Middle };

    Kind kind = Kind::MouseMove;
    uint32_t modifiers = 0;  // KeyDown, KeyUp: Modifier bits held once the key went down or up
    int key = 0;             // KeyDown, KeyUp: virtual-key code
    bool repeat = false;     // KeyDown: auto-repeat
    std::string text;        // Text: UTF-8
    int x = 0, y = 0;        // mouse events: client position; Moved: position; Resized..Restored: client size
    Button button = Button::Left;
    int clicks = 1;          // ButtonDown: 1, 2, 3... for presses in quick succession
    float wheel = 0.0f;      // Wheel: notches, positive away from the user
};

}  // namespace platform
