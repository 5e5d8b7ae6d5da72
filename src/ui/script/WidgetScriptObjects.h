#pragma once
#include "data/ScriptServices.h"

// What script values learn of widgets and images: a widget's id name and named properties (every
// DynamicWidget is its own property object), an image's name and properties. A widget that is no
// longer alive has no name and no properties.
class WidgetScriptObjects : public ScriptObjectService {
public:
    DynamicWidget* ResolveWidget(DynamicWidget* widget, int widgetId) override;
    std::wstring GetWidgetName(DynamicWidget* widget) override;
    ExtendedPropertyInterface* GetWidgetProperties(DynamicWidget* widget) override;
    const PropertyValue* FindScriptVariable(DynamicWidget* widget, const std::wstring& name) override;
    std::wstring GetImageName(Image* image) override;
    ExtendedPropertyInterface* GetImageProperties(Image* image) override;
};
