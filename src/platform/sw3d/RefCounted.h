#pragma once
#include <atomic>
#include <cstdint>

namespace platform::sw3d {

// Intrusive reference count with the device's AddRef/Release shape: the object deletes itself when the
// last reference goes. Counts are atomic because resources are made and dropped on the loading thread too.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    virtual uint32_t AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    virtual uint32_t Release() {
        const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<uint32_t> m_refs{1};
};

// Holds one reference and drops it on destruction.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopt) : m_p(adopt) {}
    Ref(const Ref& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    Ref& operator=(const Ref& o) {
        Ref(o).Swap(*this);
        return *this;
    }
    ~Ref() {
        if (m_p) m_p->Release();
    }
    void Reset(T* p = nullptr) {
        if (p) p->AddRef();
        if (m_p) m_p->Release();
        m_p = p;
    }
    void Swap(Ref& o) {
        T* t = m_p;
        m_p = o.m_p;
        o.m_p = t;
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    T** Out() {
        Reset();
        return &m_p;
    }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace platform::sw3d
