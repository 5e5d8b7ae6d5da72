#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ToviAppBase;
class ImageSurface;
class Widget;

struct WidgetRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The root of the live widget tree: the application feeds it input already taken off its queue,
// ticks it and asks it to draw. The operations the frame calls are virtual so that a test can
// watch them.
class WidgetManager {
public:
    explicit WidgetManager(ToviAppBase* app);
    virtual ~WidgetManager();
    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;

    // Children are not owned: they go through the application's deferred deletion.
    void AddWidget(Widget* widget);
    void RemoveWidget(Widget* widget);
    const std::vector<Widget*>& GetChildren() const { return m_children; }

    Widget* GetFocus() const { return m_focus; }
    void SetFocus(Widget* widget) { m_focus = widget; }
    // A modal dialog takes the focus; removing its layer gives it back to what had it before.
    void AddModalLayer(Widget* dialog);
    void RemoveModalLayer(Widget* dialog);
    size_t GetModalLayerCount() const { return m_modalLayers.size(); }

    void SetScreenMapping(const WidgetRect& dest, const WidgetRect& source);
    void WindowToScreen(int x, int y, int& outX, int& outY) const;
    int m_width = 0;
    int m_height = 0;

    // Returns the dirty flag after the tick.
    virtual bool UpdateWidgets();
    virtual bool UpdateFrameSmooth(float fraction);
    // False when nothing was dirty; then nothing is drawn.
    virtual bool DrawWidgets();
    virtual void SetDrawImage(ImageSurface* image) { m_drawImage = image; }
    ImageSurface* GetDrawImage() const { return m_drawImage; }

    void SetDirty() { m_dirty = true; }
    virtual void MarkAllDirty();
    bool IsDirty() const { return m_dirty; }

    virtual bool KeyChar(wchar_t ch);
    virtual bool KeyDown(int key);
    virtual bool KeyUp(int key);
    bool IsKeyDown(int key) const { return key >= 0 && key < kKeyCount && m_keyDown[key]; }
    void ClearKeyTable();

    virtual void OnAppFocusGained();
    virtual void OnAppFocusLost();

    // Pointer 0 (the mouse), in screen coordinates.
    virtual void MouseMove(int x, int y);
    virtual void MouseDown(int x, int y, int clickCount);
    virtual void MouseUp(int x, int y, int clickCount);
    virtual void MouseWheel(int notches);
    virtual void MouseLeave();
    virtual void ReleaseAllPointers();
    void GetPointerPosition(int& x, int& y) const;
    bool HasPressedButtons() const { return m_pressedButtons != 0; }

    ToviAppBase* m_app;

private:
    static constexpr int kKeyCount = 255;

    struct ModalLayer {
        Widget* dialog;
        Widget* focusBeneath;
    };

    std::vector<Widget*> m_children;
    std::vector<ModalLayer> m_modalLayers;
    Widget* m_focus = nullptr;
    ImageSurface* m_drawImage = nullptr;
    bool m_dirty = false;
    bool m_hasFocus = true;
    bool m_keyDown[kKeyCount] = {};
    WidgetRect m_dest;
    WidgetRect m_source;
    int m_pointerX = 0, m_pointerY = 0;
    uint32_t m_pressedButtons = 0;
};
