#pragma once
#include <string>

#include "data/VariableMap.h"

class DynamicWidget;
class Image;
class ExtendedPropertyInterface;

// What the expression built-ins and the value conversions reach outside this folder. Each service
// has a harmless default, so values and expressions work alone; the subsystems that own the real
// tables install theirs with the setters (nullptr restores the default).

// The global value table: "constant" reads it, creating a missing name as int 0.
class GlobalValueService {
public:
    virtual ~GlobalValueService() = default;
    virtual PropertyValue GetGlobalValue(const std::wstring& name) { return PropertyValue(0); }
};

// The localized texts: "localize" reads them, adding a missing key with the empty text.
class LocalizedTextService {
public:
    virtual ~LocalizedTextService() = default;
    virtual std::wstring GetLocalizedText(const std::wstring& key) { return std::wstring(); }
};

// The asset registries.
class AssetService {
public:
    virtual ~AssetService() = default;
    virtual Image* GetImage(const std::wstring& name) { return nullptr; }
    virtual int GetSoundId(const std::wstring& name) { return -1; }
    virtual int GetTrackId(const std::wstring& name) { return -1; }
};

// The application's system values (screen size, mouse position, platform flags).
class SystemValueService {
public:
    virtual ~SystemValueService() = default;
    virtual PropertyValue GetSystemValue(const std::wstring& name) { return PropertyValue(false); }
};

// Widgets and images live above this folder; values reach their names, their properties and an
// animation widget's own script variables through here. A null pointer is never passed.
class ScriptObjectService {
public:
    virtual ~ScriptObjectService() = default;
    // The widget a value kept (its address and id, 0 for none), or null when it died; without
    // widgets the address is all there is.
    virtual DynamicWidget* ResolveWidget(DynamicWidget* widget, int widgetId) { return widget; }
    virtual std::wstring GetWidgetName(DynamicWidget* widget) { return std::wstring(); }
    virtual ExtendedPropertyInterface* GetWidgetProperties(DynamicWidget* widget) { return nullptr; }
    // The script variable of an animation widget; nullptr when the widget is not one or has no
    // variable of that name.
    virtual const PropertyValue* FindScriptVariable(DynamicWidget* widget, const std::wstring& name) {
        return nullptr;
    }
    virtual std::wstring GetImageName(Image* image) { return std::wstring(); }
    virtual ExtendedPropertyInterface* GetImageProperties(Image* image) { return nullptr; }
};

GlobalValueService& GetGlobalValueService();
void SetGlobalValueService(GlobalValueService* service);
LocalizedTextService& GetLocalizedTextService();
void SetLocalizedTextService(LocalizedTextService* service);
AssetService& GetAssetService();
void SetAssetService(AssetService* service);
SystemValueService& GetSystemValueService();
void SetSystemValueService(SystemValueService* service);
ScriptObjectService& GetScriptObjectService();
void SetScriptObjectService(ScriptObjectService* service);

// The symbol table of the current player state; nullptr while no player state is current. The
// player state sets it when it becomes current and clears it when it dies.
VariableMap* GetCurrentPlayerSymbols();
void SetCurrentPlayerSymbols(VariableMap* symbols);
