#pragma once
#include <deque>

#include "platform/InputEvent.h"
#include "platform/Messages.h"

namespace platform {

// Turns desktop input into the messages the window procedure expects, with the original
// platform's conventions: the WM_CHAR codes it synthesises for control keys, a double click as
// the second press of a pair, the wheel in units of 120, and mouse moves merged while unread.
// The modifier keys are followed through the key events in order, so text and clicks read the
// keys as they were at that moment, not when the batch of events was read.
class EventTranslator {
public:
    explicit EventTranslator(WindowHandle window) : m_window(window) {}

    // Appends the messages of one event to the queue of unread messages.
    void Translate(const InputEvent& event, std::deque<Message>& queue);

    uint32_t HeldModifiers() const { return m_modifiers; }

private:
    void Key(const InputEvent& event, std::deque<Message>& queue);
    void Text(const InputEvent& event, std::deque<Message>& queue);
    void Mouse(const InputEvent& event, std::deque<Message>& queue);
    uint64_t MouseKeyFlags() const;
    void Push(std::deque<Message>& queue, uint32_t id, uint64_t wParam, int64_t lParam) const;

    WindowHandle m_window;
    uint32_t m_modifiers = 0;
    uint64_t m_buttons = 0;  // MK_ bits of the buttons held
    int m_mouseX = 0, m_mouseY = 0;
    float m_wheelRest = 0.0f;  // part of a notch not yet sent (smooth-scrolling devices)
};

// Alt without Ctrl makes a key a system key; Ctrl+Alt is how some layouts type characters.
bool IsSystemKeyCombination(uint32_t modifiers);

// The character the original platform sends for a key with the given modifiers when the key
// types no text of its own (control codes): 0 when there is none.
int ControlCharacterForKey(int key, uint32_t modifiers);

}  // namespace platform
