#pragma once
// The process-wide tables of the data layer a test touches, saved when it starts and given back
// when it ends: the global values and the localized texts start empty, the script-object service
// is the default until the test installs its own, and the services the built-ins read the tables
// through are as the test found them. No test sees what another left behind.
// For suites that link data.
#include <utility>

#include "core/CriticalSection.h"
#include "data/GlobalValues.h"
#include "data/LocalizedText.h"
#include "data/ScriptServices.h"
#include "data/VariableMap.h"

class SavedDataTables {
public:
    SavedDataTables()
        : m_texts(gLocalizedText.Exchange({})),
          m_objects(&GetScriptObjectService()),
          m_globalService(&GetGlobalValueService()),
          m_textService(&GetLocalizedTextService()) {
        SwapGlobals();
        SetScriptObjectService(nullptr);
    }
    ~SavedDataTables() {
        SwapGlobals();
        gLocalizedText.Exchange(std::move(m_texts));
        SetScriptObjectService(m_objects);
        SetGlobalValueService(m_globalService);
        SetLocalizedTextService(m_textService);
    }
    SavedDataTables(const SavedDataTables&) = delete;
    SavedDataTables& operator=(const SavedDataTables&) = delete;

    // For the rest of the test; null restores the default.
    void SetScriptObjects(ScriptObjectService* service) { SetScriptObjectService(service); }

private:
    void SwapGlobals() {
        CriticalSectionGuard guard(gGlobalValues.GetLock());
        m_globals.swap(gGlobalValues.GetMapLocked());
    }

    VariableMap m_globals;
    LocalizedText::Texts m_texts;
    ScriptObjectService* m_objects;
    GlobalValueService* m_globalService;
    LocalizedTextService* m_textService;
};

// Other suites of this program install test doubles for the script services and reset them to the
// bare defaults afterwards; tests that read the real tables through the built-ins connect them, as
// the program's start-up does (SavedDataTables gives back what it found).
inline void ConnectScriptTables() {
    SetGlobalValueService(&GetGlobalValueTableService());
    SetLocalizedTextService(&GetLocalizedTextTableService());
}
