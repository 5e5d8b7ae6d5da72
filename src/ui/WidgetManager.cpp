/*
 * Keeps a flat list of widgets, a stack of modal layers and the input state. Adding or removing a
 * widget sets the dirty flag, the update passes return it, and drawing clears it. The list does
 * not own its widgets: each one's back pointer lets its destructor take it out again.
 */
#include "ui/WidgetManager.h"

#include <algorithm>

#include "ui/Widget.h"

WidgetManager::WidgetManager(ToviAppBase* app) : m_app(app) {}

WidgetManager::~WidgetManager() {
    // Widgets that outlive the manager must not call back into it from their destructors.
    for (Widget* w : m_children) w->m_widgetManager = nullptr;
}

void WidgetManager::AddWidget(Widget* widget) {
    if (!widget || std::find(m_children.begin(), m_children.end(), widget) != m_children.end()) return;
    m_children.push_back(widget);
    widget->m_widgetManager = this;
    m_dirty = true;
}

void WidgetManager::RemoveWidget(Widget* widget) {
    auto it = std::find(m_children.begin(), m_children.end(), widget);
    if (it == m_children.end()) return;
    m_children.erase(it);
    widget->m_widgetManager = nullptr;
    // A removed widget may be deleted soon: keep no pointer to it for focus.
    if (m_focus == widget) m_focus = nullptr;
    for (ModalLayer& layer : m_modalLayers) {
        if (layer.focusBeneath == widget) layer.focusBeneath = nullptr;
    }
    m_dirty = true;
}

void WidgetManager::AddModalLayer(Widget* dialog) {
    // The layer remembers the focus it covers, so removing it can give that focus back.
    m_modalLayers.push_back({dialog, m_focus});
    m_focus = dialog;
}

void WidgetManager::RemoveModalLayer(Widget* dialog) {
    // Searching from the top finds the newest layer first if a dialog was entered twice.
    for (auto it = m_modalLayers.rbegin(); it != m_modalLayers.rend(); ++it) {
        if (it->dialog != dialog) continue;
        // Layers above this one now rest on what it rested on.
        auto above = it.base();
        if (above != m_modalLayers.end()) {
            above->focusBeneath = it->focusBeneath;
        } else {
            m_focus = it->focusBeneath;
        }
        // A reverse iterator's base() is one element further on, so the layer itself is
        // std::next(it).base(). With layers A, B, C, removing B makes C rest on what B covered;
        // removing C instead hands the focus back to what C covered.
        m_modalLayers.erase(std::next(it).base());
        return;
    }
}

void WidgetManager::SetScreenMapping(const Rect& dest, const Rect& source) {
    m_dest = dest;
    m_source = source;
    // Counts the left margin on both sides: dest.x 100 and width 800 give 1000.
    m_width = dest.width + 2 * dest.x;
    m_height = dest.height + 2 * dest.y;
}

void WidgetManager::WindowToScreen(int x, int y, int& outX, int& outY) const {
    // Multiplies before dividing to keep integer precision: with source x 0, width 400 and dest x
    // 100, width 800, x 200 becomes 200 * 800 / 400 + 100 = 500. An empty source passes the
    // coordinate through, avoiding a division by zero.
    outX = m_source.width ? (x - m_source.x) * m_dest.width / m_source.width + m_dest.x : x;
    outY = m_source.height ? (y - m_source.y) * m_dest.height / m_source.height + m_dest.y : y;
}

bool WidgetManager::UpdateWidgets() {
    // A child may remove itself while ticking: walk a copy.
    const std::vector<Widget*> children = m_children;
    for (Widget* w : children) {
        // The copied pointer may already be deleted, so it is only compared until the live list
        // confirms it. Widgets added during the pass wait for the next one.
        if (std::find(m_children.begin(), m_children.end(), w) != m_children.end()) w->Update();
    }
    return m_dirty;
}

bool WidgetManager::UpdateFrameSmooth(float fraction) {
    const std::vector<Widget*> children = m_children;
    for (Widget* w : children) {
        if (std::find(m_children.begin(), m_children.end(), w) != m_children.end()) w->UpdateSmooth(fraction);
    }
    return m_dirty;
}

bool WidgetManager::DrawWidgets() {
    if (!m_dirty) return false;
    for (Widget* w : m_children) {
        if (w->m_visible) w->Draw();
    }
    m_dirty = false;
    return true;
}

void WidgetManager::MarkAllDirty() { m_dirty = true; }

bool WidgetManager::KeyChar(wchar_t) { return true; }

bool WidgetManager::KeyDown(int key) {
    // The range check protects the array; other key codes are accepted but not recorded.
    if (key >= 0 && key < kKeyCount) m_keyDown[key] = true;
    return true;
}

bool WidgetManager::KeyUp(int key) {
    if (key >= 0 && key < kKeyCount) m_keyDown[key] = false;
    return true;
}

void WidgetManager::ClearKeyTable() { std::fill(std::begin(m_keyDown), std::end(m_keyDown), false); }

void WidgetManager::OnAppFocusGained() { m_hasFocus = true; }

void WidgetManager::OnAppFocusLost() {
    if (!m_hasFocus) return;
    // Releases that happen while another window has the focus may never arrive, so held buttons
    // and keys are let go here.
    m_pressedButtons = 0;
    for (int key = 0; key < kKeyCount; ++key) {
        if (m_keyDown[key]) KeyUp(key);
    }
    m_hasFocus = false;
}

void WidgetManager::MouseMove(int x, int y) {
    m_pointerX = x;
    m_pointerY = y;
}

namespace {
// Only the sign counts: pressing with 2 sets bit 1, pressing with -1 makes the mask 3, and
// releasing with 1 leaves 2.
uint32_t ButtonBit(int clickCount) { return clickCount > 0 ? 1u : clickCount < 0 ? 2u : 4u; }
}  // namespace

void WidgetManager::MouseDown(int x, int y, int clickCount) {
    MouseMove(x, y);
    m_pressedButtons |= ButtonBit(clickCount);
}

void WidgetManager::MouseUp(int x, int y, int clickCount) {
    MouseMove(x, y);
    m_pressedButtons &= ~ButtonBit(clickCount);
}

void WidgetManager::MouseWheel(int) {}
void WidgetManager::MouseLeave() {}
void WidgetManager::ReleaseAllPointers() { m_pressedButtons = 0; }

void WidgetManager::GetPointerPosition(int& x, int& y) const {
    x = m_pointerX;
    y = m_pointerY;
}

int WidgetManager::GetWidgetId(const Widget* widget) const { return widget->m_id; }
bool WidgetManager::IsModal(const Widget* widget) const { return widget->IsModal(); }
bool WidgetManager::Holds(const Widget* widget) const { return widget->m_widgetManager == this; }
void WidgetManager::OnDialogAdded(Widget* dialog) { dialog->OnDialogAdded(); }
void WidgetManager::DeleteWidget(Widget* widget) { delete widget; }
