#pragma once
#include <mutex>

// The lock of every shared registry. Recursive, as the code that takes it may re-enter through
// callbacks on the same thread.
class CriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : m_section(&section) { m_section->Enter(); }
    ~CriticalSectionGuard() { Release(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

    // Leaves early; the destructor then does nothing.
    void Release() {
        if (m_section) {
            m_section->Leave();
            m_section = nullptr;
        }
    }

private:
    CriticalSection* m_section;
};
