/*
 * Hands out message ids by name, under a lock so any thread may ask.
 */
#include "platform/Messages.h"

#include <map>
#include <mutex>

namespace platform {

uint32_t RegisterMessageId(const std::wstring& name) {
    static std::mutex lock;
    static std::map<std::wstring, uint32_t> ids;
    std::lock_guard guard(lock);
    // The size is read before inserting: the first name gets 0xC000, the second 0xC001.
    auto [it, added] = ids.try_emplace(name, static_cast<uint32_t>(0xC000 + ids.size()));
    return it->second;
}

}  // namespace platform
