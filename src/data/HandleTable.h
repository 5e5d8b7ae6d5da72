#pragma once
#include <cstdint>
#include <mutex>
#include <unordered_map>

// Script values never carry raw addresses: a publisher registers the address of a 4-byte value
// (an int or a float it owns) and publishes the returned handle as an int. Reading an unknown or
// withdrawn handle gives 0, so no script text can make the program read an arbitrary address.
class HandleTable {
public:
    // Handles count up from 1 and are not reused before the int range wraps; 0 is never a handle.
    int Publish(const int32_t* address) { return Add(address); }
    int Publish(const float* address) { return Add(address); }
    void Withdraw(int handle);
    int32_t ReadInt(int handle) const;
    float ReadReal(int handle) const;

private:
    int Add(const void* address);
    bool Read(int handle, void* out) const;

    mutable std::mutex m_mutex;
    std::unordered_map<int, const void*> m_addresses;
    int m_next = 1;
};

HandleTable& GetHandleTable();

// Withdraws its handle when it dies, so a publisher cannot forget.
class PublishedAddress {
public:
    PublishedAddress() = default;
    template <class T>
    explicit PublishedAddress(const T* address) : m_handle(GetHandleTable().Publish(address)) {}
    PublishedAddress(const PublishedAddress&) = delete;
    PublishedAddress& operator=(const PublishedAddress&) = delete;
    ~PublishedAddress() {
        if (m_handle) GetHandleTable().Withdraw(m_handle);
    }
    int Handle() const { return m_handle; }

private:
    int m_handle = 0;
};
