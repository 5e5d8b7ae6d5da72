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

    // Asks the manager to draw the screen again.
    void MarkDirty();

    WidgetManager* m_widgetManager = nullptr;
    bool m_visible = true;
};
