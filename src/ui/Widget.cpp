/*
 * Passes redraw requests to the manager and unregisters from it on destruction.
 */
#include "ui/Widget.h"

#include "ui/WidgetManager.h"

Widget::~Widget() {
    if (m_widgetManager) m_widgetManager->RemoveWidget(this);
}

void Widget::MarkDirty() {
    if (m_widgetManager) m_widgetManager->SetDirty();
}
