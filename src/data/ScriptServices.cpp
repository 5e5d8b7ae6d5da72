/*
 * Holds the process-wide pointers through which scripts reach their services and the current
 * player's symbols. A getter dereferences whatever its slot points at now, so a reference taken
 * earlier still names the old service after a setter has run. No lock guards these globals.
 */
#include "data/ScriptServices.h"

namespace {

template <class Service>
struct Slot {
    Service fallback;
    Service* current = &fallback;
    // Null selects the slot's own fallback, so the getters need no check. The slot does not own a
    // service: reset it before that service is destroyed.
    void Set(Service* service) { current = service ? service : &fallback; }
};

Slot<GlobalValueService> gGlobals;
Slot<LocalizedTextService> gTexts;
Slot<AssetService> gAssets;
Slot<SystemValueService> gSystemValues;
Slot<ScriptObjectService> gObjects;
VariableMap* gPlayerSymbols = nullptr;

}  // namespace

GlobalValueService& GetGlobalValueService() { return *gGlobals.current; }
void SetGlobalValueService(GlobalValueService* service) { gGlobals.Set(service); }
LocalizedTextService& GetLocalizedTextService() { return *gTexts.current; }
void SetLocalizedTextService(LocalizedTextService* service) { gTexts.Set(service); }
AssetService& GetAssetService() { return *gAssets.current; }
void SetAssetService(AssetService* service) { gAssets.Set(service); }
SystemValueService& GetSystemValueService() { return *gSystemValues.current; }
void SetSystemValueService(SystemValueService* service) { gSystemValues.Set(service); }
ScriptObjectService& GetScriptObjectService() { return *gObjects.current; }
void SetScriptObjectService(ScriptObjectService* service) { gObjects.Set(service); }

VariableMap* GetCurrentPlayerSymbols() { return gPlayerSymbols; }
void SetCurrentPlayerSymbols(VariableMap* symbols) { gPlayerSymbols = symbols; }
