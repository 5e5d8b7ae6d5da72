/*
 * Registers the addresses of three services obtained by reference from the table layer; nothing is
 * created or owned here.
 */
#include "data/DataServices.h"

#include "data/AssetManager.h"
#include "data/GlobalValues.h"
#include "data/LocalizedText.h"
#include "data/ScriptServices.h"

void InstallDataServices() {
    SetGlobalValueService(&GetGlobalValueTableService());
    SetLocalizedTextService(&GetLocalizedTextTableService());
    SetAssetService(&GetAssetRegistryService());
}
