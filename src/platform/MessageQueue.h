#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/EventTranslator.h"
#include "platform/InputEvent.h"
#include "platform/Messages.h"

namespace platform {

// The messages waiting for one window: posted ones and translated input in arrival order, and
// timers that speak only when nothing else waits (a late timer fires once, it never catches up).
// Posting is safe from any thread; reading belongs to the window's thread.
class MessageQueue {
public:
    explicit MessageQueue(WindowHandle window) : m_window(window), m_translator(window) {}

    void Post(const Message& message);
    void AddInput(const InputEvent& event);
    void SetTimer(uint64_t id, int intervalMs);
    void KillTimer(uint64_t id);
    void Clear();
    // A new window takes over: its messages and timers start empty, as a new window's do.
    void Reset(WindowHandle window);

    // Takes the oldest message; false when nothing waits and no timer is due.
    bool Take(Message& out);
    // A posted message or input waits (timers aside).
    bool HasMessages();

private:
    struct Timer {
        uint64_t id;
        int intervalMs;
        int64_t dueMs;
    };

    WindowHandle m_window;
    std::mutex m_lock;
    EventTranslator m_translator;
    std::deque<Message> m_messages;
    std::vector<Timer> m_timers;
};

}  // namespace platform
