#pragma once

class WidgetManager;

// A node of the live widget tree, as far as the frame needs it: per-tick updates, the smooth
// update between ticks, a redraw request and deletion through the virtual destructor.
class Widget {
public:
    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget();

    virtual void Update() {}
    virtual void UpdateSmooth(float fraction) {}
    virtual void Draw() {}
    // A dialog that says it is modal gets a layer of its own in the manager while it is shown.
    virtual bool IsModal() const { return false; }
    // Runs after the application entered the widget as a dialog.
    virtual void OnDialogAdded() {}

    // Asks the manager to draw the screen again.
    void MarkDirty();

    WidgetManager* m_widgetManager = nullptr;
    int m_id = 0;
    bool m_visible = true;
};
