/*
 * Maps int handles to the addresses of 4-byte values under one mutex; both typed readers go
 * through Read.
 */
#include "data/HandleTable.h"

#include <cstring>
#include <limits>

HandleTable& GetHandleTable() {
    static HandleTable table;
    return table;
}

int HandleTable::Add(const void* address) {
    std::lock_guard lock(m_mutex);
    // After the int range wraps, skip handles that are still published.
    auto advance = [](int h) { return h == std::numeric_limits<int>::max() ? 1 : h + 1; };
    while (m_addresses.count(m_next)) m_next = advance(m_next);
    int handle = m_next;
    m_next = advance(m_next);
    m_addresses[handle] = address;
    return handle;
}

void HandleTable::Withdraw(int handle) {
    std::lock_guard lock(m_mutex);
    m_addresses.erase(handle);
}

bool HandleTable::Read(int handle, void* out) const {
    std::lock_guard lock(m_mutex);
    auto it = m_addresses.find(handle);
    if (it == m_addresses.end()) return false;
    // Copying inside the lock means that once Withdraw returns, no read still uses the address.
    // The bytes are not converted between int and float.
    std::memcpy(out, it->second, 4);
    return true;
}

int32_t HandleTable::ReadInt(int handle) const {
    int32_t value = 0;
    return Read(handle, &value) ? value : 0;
}

float HandleTable::ReadReal(int handle) const {
    float value = 0;
    return Read(handle, &value) ? value : 0.0f;
}
