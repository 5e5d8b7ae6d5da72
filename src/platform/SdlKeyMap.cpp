/*
 * Translates SDL keycodes into Windows virtual-key codes, so that the rest of the program can work
 * with one set of key numbers. Runs of consecutive codes are shifted by arithmetic, and the
 * remaining keys go through a switch. The function keeps no state.
 */
#include <SDL.h>

#include "platform/KeyMap.h"
#include "platform/Messages.h"

namespace platform {

int VirtualKeyFromSdlKeycode(int32_t keycode) {
    // SDL names letter keys by their lower-case character, Windows by the capital: 'c' is 99, and
    // 99 - 97 + 65 gives 67, 'C'.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return keycode - SDLK_a + 'A';
    // Digits have their ASCII value in both sets.
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return keycode;
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return VK_F1 + (keycode - SDLK_F1);
    // SDL numbers the keypad 1 to 9 and puts 0 after them, while Windows starts at 0. Keypad 5
    // becomes VK_NUMPAD0 + 1 + 4, and keypad 0 has its own case below.
    if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (keycode - SDLK_KP_1);
    switch (keycode) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return VK_RETURN;
        // Left and right Shift, Control and Alt fold into the side-neutral codes, so the side is
        // lost here. The Windows keys further down keep theirs.
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LGUI: return VK_LWIN;
        case SDLK_RGUI: return VK_RWIN;
        case SDLK_APPLICATION: return VK_APPS;
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_PERIOD: return VK_DECIMAL;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        // The numbered OEM codes stand for punctuation keys by their place on a US keyboard;
        // VK_OEM_1, for one, is the semicolon key there.
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_BACKSLASH: return VK_OEM_5;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        case SDLK_QUOTE: return VK_OEM_7;
        // Zero is no virtual key, so it marks a key without a counterpart.
        default: return 0;
    }
}

}  // namespace platform
