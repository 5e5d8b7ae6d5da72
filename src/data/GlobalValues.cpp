/*
 * Keeps named values in one locked map; the free functions and the service object all read the
 * same gGlobalValues.
 */
#include "data/GlobalValues.h"

#include "data/ScriptServices.h"

GlobalValues gGlobalValues;

PropertyValue GlobalValues::Get(const std::wstring& name) {
    CriticalSectionGuard guard(m_lock);
    // The subscript inserts a missing name, so after this read IsDefined answers true for it. The
    // result is copied before the guard releases the lock.
    return m_values[name];
}

int GlobalValues::GetInt(const std::wstring& name) {
    CriticalSectionGuard guard(m_lock);
    // Converting under the lock spares a copy of the value.
    return m_values[name].ToInt();
}

void GlobalValues::Set(const std::wstring& name, PropertyValue value) {
    CriticalSectionGuard guard(m_lock);
    m_values[name] = std::move(value);
}

bool GlobalValues::IsDefined(const std::wstring& name) const {
    CriticalSectionGuard guard(m_lock);
    return m_values.count(name) != 0;
}

void GlobalValues::Erase(const std::wstring& name) {
    CriticalSectionGuard guard(m_lock);
    m_values.erase(name);
}

PropertyValue GetGlobalValue(const std::wstring& name) { return gGlobalValues.Get(name); }
int GetGlobalInt(const std::wstring& name) { return gGlobalValues.GetInt(name); }

namespace {

// "constant" in expressions reads this table.
class GlobalValueTableService final : public GlobalValueService {
public:
    PropertyValue GetGlobalValue(const std::wstring& name) override { return gGlobalValues.Get(name); }
};

}  // namespace

GlobalValueService& GetGlobalValueTableService() {
    // Built on the first call; later calls return the same object.
    static GlobalValueTableService service;
    return service;
}
