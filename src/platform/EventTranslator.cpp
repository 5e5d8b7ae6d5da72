#include "platform/EventTranslator.h"

#include <algorithm>
#include <cmath>

#include "platform/Utf8.h"

namespace platform {

bool IsSystemKeyCombination(uint32_t modifiers) {
    return (modifiers & InputEvent::kAlt) && !(modifiers & InputEvent::kControl);
}

int ControlCharacterForKey(int key, uint32_t modifiers) {
    const bool ctrl = modifiers & InputEvent::kControl;
    if (ctrl && (modifiers & InputEvent::kAlt)) return 0;
    if (key >= 'A' && key <= 'Z') return ctrl ? key - 'A' + 1 : 0;
    switch (key) {
        case VK_BACK: return ctrl ? 0x7F : 0x08;
        case VK_TAB: return ctrl ? 0 : 0x09;
        case VK_RETURN: return ctrl ? 0x0A : 0x0D;
        case VK_ESCAPE: return 0x1B;
        default: return 0;
    }
}

void EventTranslator::Translate(const InputEvent& event, std::deque<Message>& queue) {
    using K = InputEvent::Kind;
    switch (event.kind) {
        case K::KeyDown:
        case K::KeyUp: Key(event, queue); break;
        case K::Text: Text(event, queue); break;
        case K::MouseMove:
        case K::ButtonDown:
        case K::ButtonUp:
        case K::Wheel: Mouse(event, queue); break;
        case K::Close: Push(queue, WM_CLOSE, 0, 0); break;
        case K::Moved: Push(queue, WM_MOVE, 0, MakeLParam(event.x, event.y)); break;
        case K::Resized:
        case K::Restored: Push(queue, WM_SIZE, SIZE_RESTORED, MakeLParam(event.x, event.y)); break;
        case K::Minimized: Push(queue, WM_SIZE, SIZE_MINIMIZED, 0); break;
        case K::Maximized: Push(queue, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(event.x, event.y)); break;
        case K::FocusGained: Push(queue, WM_ACTIVATEAPP, 1, 0); break;
        case K::FocusLost:
            // Keys and buttons released in another window are never reported here.
            m_modifiers = 0;
            m_buttons = 0;
            Push(queue, WM_ACTIVATEAPP, 0, 0);
            break;
        case K::Exposed: {
            // One repaint covers any number of exposures, as long as it has not been read.
            const bool pending = std::any_of(queue.begin(), queue.end(), [&](const Message& m) {
                return m.id == WM_PAINT && m.window == m_window;
            });
            if (!pending) Push(queue, WM_PAINT, 0, 0);
            break;
        }
        case K::DisplayChanged: Push(queue, WM_DISPLAYCHANGE, 32, MakeLParam(event.x, event.y)); break;
        case K::SessionEnd: Push(queue, WM_ENDSESSION, 1, 0); break;
    }
}

void EventTranslator::Key(const InputEvent& event, std::deque<Message>& queue) {
    m_modifiers = event.modifiers;
    if (event.key <= 0 || event.key > 0xFE) return;
    const bool down = event.kind == InputEvent::Kind::KeyDown;
    const bool ctrl = m_modifiers & InputEvent::kControl;
    // F10 and the Alt key itself are system keys on their own; Alt's release is one too, although
    // Alt is no longer held by then.
    const bool system = IsSystemKeyCombination(m_modifiers) || event.key == VK_F10 || (event.key == VK_MENU && !ctrl);

    int64_t lParam = 1;  // repeat count
    if (m_modifiers & InputEvent::kAlt) lParam |= int64_t{1} << 29;
    if (!down || event.repeat) lParam |= int64_t{1} << 30;  // the key was down before
    if (!down) lParam |= int64_t{1} << 31;                  // the key is going up

    if (down) {
        Push(queue, system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<uint64_t>(event.key), lParam);
        if (int c = ControlCharacterForKey(event.key, m_modifiers)) {
            Push(queue, IsSystemKeyCombination(m_modifiers) ? WM_SYSCHAR : WM_CHAR, static_cast<uint64_t>(c), lParam);
        }
    } else {
        Push(queue, system ? WM_SYSKEYUP : WM_KEYUP, static_cast<uint64_t>(event.key), lParam);
    }
}

void EventTranslator::Text(const InputEvent& event, std::deque<Message>& queue) {
    // Ctrl with a key that has no control code types nothing on the original platform.
    const bool ctrl = m_modifiers & InputEvent::kControl;
    if (ctrl && !(m_modifiers & InputEvent::kAlt)) return;
    const uint32_t id = IsSystemKeyCombination(m_modifiers) ? WM_SYSCHAR : WM_CHAR;
    for (wchar_t c : Utf8ToWide(event.text)) {
        // Control codes come from the key presses; wide text holds the basic plane only.
        if (c < 0x20 || c == 0x7F || static_cast<uint32_t>(c) > 0xFFFF) continue;
        Push(queue, id, static_cast<uint64_t>(c), 1);
    }
}

uint64_t EventTranslator::MouseKeyFlags() const {
    uint64_t flags = m_buttons;
    if (m_modifiers & InputEvent::kShift) flags |= MK_SHIFT;
    if (m_modifiers & InputEvent::kControl) flags |= MK_CONTROL;
    return flags;
}

void EventTranslator::Mouse(const InputEvent& event, std::deque<Message>& queue) {
    using K = InputEvent::Kind;
    using B = InputEvent::Button;
    m_mouseX = event.x;
    m_mouseY = event.y;
    const int64_t position = MakeLParam(event.x, event.y);

    const uint64_t bit = event.button == B::Left ? MK_LBUTTON : event.button == B::Right ? MK_RBUTTON : MK_MBUTTON;
    switch (event.kind) {
        case K::MouseMove:
            // Moves nobody has read yet merge into the newest, so a slow frame sees one move.
            if (!queue.empty() && queue.back().id == WM_MOUSEMOVE && queue.back().window == m_window) {
                queue.back().wParam = MouseKeyFlags();
                queue.back().lParam = position;
            } else {
                Push(queue, WM_MOUSEMOVE, MouseKeyFlags(), position);
            }
            break;
        case K::ButtonDown: {
            m_buttons |= bit;
            // The second press of a quick pair is the double click; a third starts a new pair.
            const bool doubleClick = event.clicks >= 2 && event.clicks % 2 == 0;
            static constexpr uint32_t kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
            static constexpr uint32_t kDouble[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
            const auto index = static_cast<size_t>(event.button);
            Push(queue, doubleClick ? kDouble[index] : kDown[index], MouseKeyFlags(), position);
            break;
        }
        case K::ButtonUp: {
            m_buttons &= ~bit;
            static constexpr uint32_t kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
            Push(queue, kUp[static_cast<size_t>(event.button)], MouseKeyFlags(), position);
            break;
        }
        case K::Wheel: {
            if (!std::isfinite(event.wheel)) return;
            // Smooth-scrolling devices report fractions of a notch. The window procedure counts
            // whole notches only, so the fractions add up until a notch is complete.
            m_wheelRest = std::clamp(m_wheelRest + event.wheel * WHEEL_DELTA, -32640.0f, 32640.0f);
            const int delta = static_cast<int>(m_wheelRest / WHEEL_DELTA) * WHEEL_DELTA;
            if (delta == 0) return;
            m_wheelRest -= static_cast<float>(delta);
            Push(queue, WM_MOUSEWHEEL, MakeWParam(static_cast<int>(MouseKeyFlags()), delta), position);
            break;
        }
        default: break;
    }
}

void EventTranslator::Push(std::deque<Message>& queue, uint32_t id, uint64_t wParam, int64_t lParam) const {
    queue.push_back(Message{m_window, id, wParam, lParam});
}

}  // namespace platform
