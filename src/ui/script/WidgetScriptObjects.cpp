/*
 * Widget lookups for names, properties and variables test liveness before touching the object, so
 * a dead widget yields an empty name or null. Image lookups make no such test and need a valid
 * pointer.
 */
#include "ui/script/WidgetScriptObjects.h"

#include "render/Image.h"
#include "ui/script/AnimationWidget.h"

DynamicWidget* WidgetScriptObjects::ResolveWidget(DynamicWidget* widget, int widgetId) {
    return ResolveWidgetReference(widget, widgetId);
}

std::wstring WidgetScriptObjects::GetWidgetName(DynamicWidget* widget) {
    return IsLiveWidget(widget) ? widget->GetIdName() : std::wstring();
}

ExtendedPropertyInterface* WidgetScriptObjects::GetWidgetProperties(DynamicWidget* widget) {
    return IsLiveWidget(widget) ? widget : nullptr;
}

std::wstring WidgetScriptObjects::GetImageName(Image* image) { return image->m_name; }

ExtendedPropertyInterface* WidgetScriptObjects::GetImageProperties(Image* image) { return image; }

const PropertyValue* WidgetScriptObjects::FindScriptVariable(DynamicWidget* widget, const std::wstring& name) {
    // The liveness test must come first, because the cast itself reads the object.
    auto* animated = IsLiveWidget(widget) ? dynamic_cast<AnimationWidget*>(widget) : nullptr;
    return animated ? animated->FindVariable(name) : nullptr;
}
