/*
 * Builds platform input events and returns them by value, delivering none: Simple sets the kind
 * and position, and the other builders start from it, directly or through Key, and add their own
 * fields.
 */
#pragma once
#include <cstdint>

#include "platform/InputEvent.h"

// Desktop events as the window's translation receives them.
namespace input {

using Kind = platform::InputEvent::Kind;
using Button = platform::InputEvent::Button;

inline platform::InputEvent Simple(Kind kind, int x = 0, int y = 0) {
    platform::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    return e;
}
inline platform::InputEvent Key(Kind kind, int key, uint32_t modifiers = 0, bool repeat = false) {
    platform::InputEvent e = Simple(kind);
    e.key = key;
    e.modifiers = modifiers;
    e.repeat = repeat;
    return e;
}
inline platform::InputEvent KeyDown(int key, uint32_t modifiers = 0, bool repeat = false) {
    return Key(Kind::KeyDown, key, modifiers, repeat);
}
// Takes no repeat flag, so a release carries Key's default, false.
inline platform::InputEvent KeyUp(int key, uint32_t modifiers = 0) { return Key(Kind::KeyUp, key, modifiers); }
inline platform::InputEvent Text(const char* utf8) {
    platform::InputEvent e = Simple(Kind::Text);
    e.text = utf8;
    return e;
}
// Button and clicks are filled in whatever the kind: Left and 1 unless given.
inline platform::InputEvent Mouse(Kind kind, int x, int y, Button button = Button::Left, int clicks = 1) {
    platform::InputEvent e = Simple(kind, x, y);
    e.button = button;
    e.clicks = clicks;
    return e;
}
// The notches come before the position, so Wheel(-1) gives wheel -1 at 0, 0.
inline platform::InputEvent Wheel(float notches, int x = 0, int y = 0) {
    platform::InputEvent e = Simple(Kind::Wheel, x, y);
    e.wheel = notches;
    return e;
}

}  // namespace input
