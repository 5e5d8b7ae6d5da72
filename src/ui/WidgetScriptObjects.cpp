/*
 * Gives scripts the names and property interfaces of widgets and images. A widget that is no
 * longer live yields an empty name or null; an image pointer has to be valid.
 */
#include "ui/WidgetScriptObjects.h"

#include "render/Image.h"
#include "ui/DynamicWidget.h"

std::wstring WidgetScriptObjects::GetWidgetName(DynamicWidget* widget) {
    return IsLiveWidget(widget) ? widget->m_idName : std::wstring();
}

ExtendedPropertyInterface* WidgetScriptObjects::GetWidgetProperties(DynamicWidget* widget) {
    return IsLiveWidget(widget) ? widget : nullptr;
}

std::wstring WidgetScriptObjects::GetImageName(Image* image) { return image->m_name; }

ExtendedPropertyInterface* WidgetScriptObjects::GetImageProperties(Image* image) { return image; }
