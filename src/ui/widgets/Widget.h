#pragma once
#include <cstdint>

#include "core/LiveSet.h"
#include "ui/widgets/WidgetContainer.h"

class Graphics;

// The base of everything on screen: a container with an identity, visibility, enabling, focus and
// pointer state, tab links and the input hooks the widget manager calls. Local coordinates of the
// hooks are truncated toward zero.
class Widget : public WidgetContainer {
public:
    Widget();
    ~Widget() override;

    void Resize(float x, float y, int width, int height);
    void Move(float x, float y) { Resize(x, y, m_width, m_height); }
    // Out of the manager: it forgets the widget and its subtree, and redraws.
    void DetachFromManager();
    // The neighbours in the parent's list: below and above.
    Widget* GetPreviousSibling() const { return m_previousSibling; }
    Widget* GetNextSibling() const { return m_nextSibling; }

    // A dialog that says it is modal gets a layer of its own in the manager while it is shown.
    virtual bool IsModal() const { return false; }
    // Runs after the application entered the widget as a dialog.
    virtual void OnDialogAdded() {}

    virtual void OnZOrderChanged() {}
    virtual void SetVisible(bool visible);
    virtual void SetDisabled(bool disabled);
    virtual void ShowHandCursor(bool show);
    virtual bool WantsFocus() const { return m_wantsFocus; }
    // No pass calls these two.
    virtual void DrawOverlayLayer(Graphics* g) { DrawOverlay(g); }
    virtual void DrawOverlay(Graphics* g) {}
    virtual void OnFocusGained() { m_hasFocus = true; }
    virtual void OnFocusLost() { m_hasFocus = false; }
    virtual void KeyChar(wchar_t ch) {}
    // Tab moves the focus along the tab links (backwards with Shift held).
    virtual void KeyDown(int key);
    virtual void KeyUp(int key) {}
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void MouseMove(int x, int y) {}
    // button: 0 left, 1 right, 2 middle.
    virtual void MouseButtonDown(int x, int y, int button, int clicks) {}
    // count: left 1 or 2 (double), right -1 or -2, middle 0.
    virtual void MouseDown(int x, int y, int count);
    virtual void MouseButtonUp(int x, int y, int button, int clicks) {}
    virtual void MouseUp(int x, int y, int count);
    virtual void MouseReleased(int x, int y) {}
    virtual void MouseDrag(int x, int y) {}
    virtual void MouseWheel(int delta) {}
    virtual bool HitTest(float x, float y) const;
    virtual FRect GetLocalRect() const { return FRect(0, 0, float(m_width), float(m_height)); }
    virtual void OnAddedToManager(WidgetManager* manager);
    virtual void OnRemovedFromManager(WidgetManager* manager);
    virtual void OnAddedToParent(WidgetContainer* parent) {}
    // Queues the widget for deletion unless delete-when-removed is clear.
    virtual void OnRemovedFromParent(WidgetContainer* parent);
    virtual void RemoveSelf();
    // Removed without being deleted.
    virtual void DetachSelf();
    virtual bool Contains(int x, int y) const;

    bool IsVisible() const { return m_visible; }
    bool IsDisabled() const { return m_disabled; }
    // Only a mouse-visible widget takes part in hit tests.
    bool IsMouseVisible() const { return m_mouseVisible; }
    void SetMouseVisible(bool visible) { m_mouseVisible = visible; }
    // The hand cursor shows while the pointer is over the widget.
    bool WantsHandCursor() const { return m_wantsHandCursor; }
    void SetWantsHandCursor(bool wants) { m_wantsHandCursor = wants; }
    // Removed from its parent, the widget goes to the deferred deletion; cleared, its owner keeps it.
    bool IsDeletedWhenRemoved() const { return m_deleteWhenRemoved; }
    void SetDeleteWhenRemoved(bool on) { m_deleteWhenRemoved = on; }

private:
    // Read by every update pass, first: beside the container's own fields, in the line they end.
    Widget* m_previousSibling = nullptr;
    Widget* m_nextSibling = nullptr;

public:
    // From a process-wide counter: the first widget gets 1.
    int m_id;
    bool m_hasFocus = false;
    bool m_isDown = false;
    bool m_isOver = false;
    bool m_wantsFocus = false;
    bool m_removalRequested = false;
    // The manager's pointer record that serves this widget; 0 is the mouse.
    int m_pointerId = 0;
    Widget* m_tabPrevious = nullptr;
    Widget* m_tabNext = nullptr;

protected:
    // The flag alone, without what SetDisabled does around it.
    void SetDisabledFlag(bool disabled) { m_disabled = disabled; }

private:
    friend class WidgetContainer;
    friend class WidgetManager;
    friend class PointerState;

    bool m_visible = true;
    bool m_mouseVisible = false;
    bool m_disabled = false;
    bool m_wantsHandCursor = false;
    bool m_deleteWhenRemoved = true;
};

// Every widget from its construction to its destruction. A widget pointer kept past the moment it
// was taken (in a script variable, a wait, the application's registry) is checked here before use:
// a dead one reads as null.
LiveSet<Widget>& LiveWidgets();
bool IsLiveWidget(const Widget* widget);
