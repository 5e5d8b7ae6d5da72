/*
 * Keeps the two-way link between a widget and its owner: each destructor clears the other side's
 * link, and attaching leaves the old owner first.
 */
#include "ui/widgets/RemovalWidget.h"

#include "ui/widgets/RemovalListener.h"

RemovalWidget::~RemovalWidget() {
    if (m_removalListener) m_removalListener->m_removalWidgets.erase(this);
}

void RemovalWidget::ReportRemoval() {
    if (m_removalListener) m_removalListener->OnWidgetRemoved(this);
}

RemovalListener::~RemovalListener() {
    // Only the back links need clearing, as the set goes with the listener.
    for (RemovalWidget* widget : m_removalWidgets) widget->m_removalListener = nullptr;
}

void RemovalListener::AttachWidget(RemovalWidget* widget) {
    if (!widget || widget->m_removalListener == this) return;
    if (widget->m_removalListener) widget->m_removalListener->m_removalWidgets.erase(widget);
    widget->m_removalListener = this;
    m_removalWidgets.insert(widget);
}
