/*
 * Merges posted messages, translated input and timers into one stream that Take reads. Posts and
 * input share one deque, while timers stay in their own list and become a message only inside
 * Take, when the deque is empty. One lock guards it all.
 */
#include "platform/MessageQueue.h"

#include <algorithm>

#include "platform/Clock.h"

namespace platform {

void MessageQueue::Post(const Message& message) {
    std::lock_guard guard(m_lock);
    m_messages.push_back(message);
}

void MessageQueue::AddInput(const InputEvent& event) {
    std::lock_guard guard(m_lock);
    m_translator.Translate(event, m_messages);
}

void MessageQueue::SetTimer(uint64_t id, int intervalMs) {
    std::lock_guard guard(m_lock);
    // An interval of 0 or less would leave the timer due at every Take.
    const int interval = std::max(intervalMs, 1);
    const int64_t due = TickCountMs() + interval;
    for (Timer& t : m_timers) {
        if (t.id == id) {
            // Setting a known id again restarts its wait instead of adding a second timer.
            t = Timer{id, interval, due};
            return;
        }
    }
    m_timers.push_back(Timer{id, interval, due});
}

void MessageQueue::KillTimer(uint64_t id) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_timers, [id](const Timer& t) { return t.id == id; });
}

void MessageQueue::Clear() {
    std::lock_guard guard(m_lock);
    // Timers keep running; only Reset drops them too.
    m_messages.clear();
}

void MessageQueue::Reset(WindowHandle window) {
    std::lock_guard guard(m_lock);
    m_window = window;
    m_translator = EventTranslator(window);
    m_messages.clear();
    m_timers.clear();
}

bool MessageQueue::HasMessages() {
    std::lock_guard guard(m_lock);
    return !m_messages.empty();
}

bool MessageQueue::Take(Message& out) {
    std::lock_guard guard(m_lock);
    if (!m_messages.empty()) {
        out = m_messages.front();
        m_messages.pop_front();
        return true;
    }
    if (m_timers.empty()) return false;
    const int64_t now = TickCountMs();
    // The earliest due time wins, so a short timer cannot starve a longer one that is overdue.
    auto due = std::min_element(m_timers.begin(), m_timers.end(),
                                [](const Timer& a, const Timer& b) { return a.dueMs < b.dueMs; });
    if (due->dueMs > now) return false;
    // Counted from now, not from the missed time: with an interval of 100, a timer due at 1000 but
    // taken at 1350 is next due at 1450.
    due->dueMs = now + due->intervalMs;
    out = Message{m_window, WM_TIMER, due->id, 0};
    return true;
}

}  // namespace platform
