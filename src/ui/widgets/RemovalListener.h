#pragma once
#include <set>

#include "ui/widgets/RemovalWidget.h"

// The owner of removal widgets: it keeps the set of the widgets it owns and hears of each removal.
class RemovalListener {
public:
    RemovalListener() = default;
    RemovalListener(const RemovalListener&) = delete;
    RemovalListener& operator=(const RemovalListener&) = delete;

    virtual void OnWidgetRemoved(RemovalWidget* widget) {}
    virtual ~RemovalListener();

    // The widget leaves its previous owner's set and joins this one's.
    void AttachWidget(RemovalWidget* widget);
    const std::set<RemovalWidget*>& GetRemovalWidgets() const { return m_removalWidgets; }

private:
    friend class RemovalWidget;

    std::set<RemovalWidget*> m_removalWidgets;
};
