#include "ui/widgets/Widget.h"

#include <atomic>

#include "app/ToviAppBase.h"
#include "ui/widgets/UiHost.h"
#include "ui/widgets/WidgetManager.h"

namespace {

std::atomic<int> gLastWidgetId{0};

constexpr int kTabKey = 9;
constexpr int kShiftKey = 16;

// The signed click count as (button, clicks): button 0 left, 1 right, 2 middle.
void SplitClickCount(int count, int& button, int& clicks) {
    if (count == 0) {
        button = 2;
        clicks = 1;
    } else if (count < 0) {
        button = 1;
        clicks = -count;
    } else {
        button = 0;
        clicks = count;
    }
}

}  // namespace

LiveSet<Widget>& LiveWidgets() {
    // Never destroyed: widgets may still leave it while static objects are torn down.
    static auto* widgets = new LiveSet<Widget>;
    return *widgets;
}

bool IsLiveWidget(const Widget* widget) { return widget && LiveWidgets().Contains(widget); }

Widget::Widget() : m_id(++gLastWidgetId) { LiveWidgets().Add(this); }

Widget::~Widget() {
    LiveWidgets().Remove(this);
    // Deleted while still in a tree (by its owner, not through the queue): it leaves its parent
    // first, so that no list, focus or pointer keeps it.
    if (GetParent()) {
        m_deleteWhenRemoved = false;
        GetParent()->RemoveWidget(this);
    }
    if (GetManager() && !GetParent()) DetachFromManager();
}

void Widget::Resize(float x, float y, int width, int height) {
    if (x == m_x && y == m_y && width == m_width && height == m_height) return;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    RequestRedraw();
    if (m_mouseVisible && GetManager()) GetManager()->RecheckMouseOver();
}

void Widget::DetachFromManager() {
    WidgetManager* manager = GetManager();
    if (!manager) return;
    for (Widget* child : GetChildren()) child->DetachFromManager();
    manager->ForgetWidget(this);
    manager->OnWidgetDetached(this);
    OnRemovedFromManager(manager);
    RequestRedraw();
    m_manager = nullptr;
}

void Widget::SetVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    RequestRedraw();
    if (GetManager()) GetManager()->RecheckMouseOver();
}

void Widget::SetDisabled(bool disabled) {
    if (disabled == m_disabled) return;
    m_disabled = disabled;
    WidgetManager* manager = GetManager();
    if (disabled && manager) manager->ForgetWidget(this);
    RequestRedraw();
    if (!disabled && manager) {
        // Enabled under a resting pointer: it may become the over widget at once.
        int x = 0, y = 0;
        manager->GetPointerPosition(m_pointerId, x, y);
        const FPoint local = ScreenToLocalPoint(float(x), float(y));
        if (Contains(static_cast<int>(local.x), static_cast<int>(local.y))) manager->GetPointer(m_pointerId)->MoveTo(x, y);
    }
}

void Widget::ShowHandCursor(bool show) {
    WidgetManager* manager = GetManager();
    if (manager && manager->GetApp()) manager->GetApp()->SetCursor(show ? kHandCursor : kStandardCursor);
}

void Widget::KeyDown(int key) {
    WidgetManager* manager = GetManager();
    if (key != kTabKey || !manager) return;
    Widget* next = manager->IsKeyDown(kShiftKey) ? m_tabPrevious : m_tabNext;
    if (next) manager->SetFocus(next);
}

void Widget::MouseDown(int x, int y, int count) {
    int button = 0, clicks = 0;
    SplitClickCount(count, button, clicks);
    MouseButtonDown(x, y, button, clicks);
}

void Widget::MouseUp(int x, int y, int count) {
    MouseReleased(x, y);
    int button = 0, clicks = 0;
    SplitClickCount(count, button, clicks);
    MouseButtonUp(x, y, button, clicks);
}

bool Widget::HitTest(float x, float y) const { return x >= 0 && x < float(m_width) && y >= 0 && y < float(m_height); }

bool Widget::Contains(int x, int y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }

void Widget::OnAddedToManager(WidgetManager* manager) {
    for (Widget* child : GetChildren()) {
        child->m_manager = manager;
        child->OnAddedToManager(manager);
    }
    RequestRedraw();
    if (m_mouseVisible) manager->RequestMouseRecheck();
}

void Widget::OnRemovedFromManager(WidgetManager* manager) {
    for (Widget* child : GetChildren()) {
        if (!child->GetManager()) continue;
        child->GetManager()->ForgetWidget(child);
        child->OnRemovedFromManager(manager);
        child->m_manager = nullptr;
    }
}

void Widget::OnRemovedFromParent(WidgetContainer*) {
    // Freed after the current update, at the loop depth where it was removed. Without an
    // application (a widget of a test or a tool) the owner frees it.
    if (m_deleteWhenRemoved) GetUiHost().DeleteLater(this);
}

void Widget::RemoveSelf() {
    m_removalRequested = true;
    if (GetParent()) GetParent()->RemoveWidget(this);
}

void Widget::DetachSelf() {
    const bool deleteWhenRemoved = m_deleteWhenRemoved;
    m_deleteWhenRemoved = false;
    RemoveSelf();
    m_deleteWhenRemoved = deleteWhenRemoved;
}
