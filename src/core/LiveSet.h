#pragma once
#include <cstddef>
#include <set>
#include <vector>

#include "core/CriticalSection.h"

// The live objects of one kind, under a lock of their own: objects enter when they are made and
// leave when they are destroyed, on whichever thread that happens, while another thread reads.
template <class T>
class LiveSet {
public:
    void Add(T* object) {
        CriticalSectionGuard guard(m_lock);
        m_objects.insert(object);
    }
    void Remove(T* object) {
        CriticalSectionGuard guard(m_lock);
        m_objects.erase(object);
    }
    bool Contains(const T* object) const {
        CriticalSectionGuard guard(m_lock);
        return m_objects.count(const_cast<T*>(object)) != 0;
    }
    size_t Size() const {
        CriticalSectionGuard guard(m_lock);
        return m_objects.size();
    }
    std::vector<T*> Snapshot() const {
        CriticalSectionGuard guard(m_lock);
        return {m_objects.begin(), m_objects.end()};
    }

    // Held while a caller works on the members and none may leave meanwhile (recursive: the
    // operations above may be called with it held).
    CriticalSection& Lock() const { return m_lock; }

private:
    mutable CriticalSection m_lock;
    std::set<T*> m_objects;
};
