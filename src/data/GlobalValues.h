#pragma once
#include <string>

#include "core/CriticalSection.h"
#include "data/PropertyValue.h"
#include "data/VariableMap.h"

class GlobalValueService;

// The process-wide table of named values: the constants of "constants.xml", script globals and
// values set by code. The loading thread fills it while the main thread reads it, so every access
// takes the table's lock.
class GlobalValues {
public:
    GlobalValues() = default;
    GlobalValues(const GlobalValues&) = delete;
    GlobalValues& operator=(const GlobalValues&) = delete;

    // A copy of the value; an absent name is first created as int 0.
    PropertyValue Get(const std::wstring& name);
    int GetInt(const std::wstring& name);
    // Creates or replaces the entry; the value is moved in.
    void Set(const std::wstring& name, PropertyValue value);
    // Asks without creating.
    bool IsDefined(const std::wstring& name) const;
    void Erase(const std::wstring& name);

    // For a reader that evaluates expressions over the table itself: the map may be touched only
    // while the lock is held.
    CriticalSection& GetLock() const { return m_lock; }
    VariableMap& GetMapLocked() { return m_values; }

private:
    mutable CriticalSection m_lock;
    VariableMap m_values;
};

extern GlobalValues gGlobalValues;

PropertyValue GetGlobalValue(const std::wstring& name);
int GetGlobalInt(const std::wstring& name);

// The service through which the "constant" built-in reads gGlobalValues (InstallDataServices puts
// it in place); code that installs another one for a while puts this one back.
GlobalValueService& GetGlobalValueTableService();
