/*
 * Holds the state at the top of the widget tree: the child list, the focused widget, the stack of
 * modal layers, the keys and buttons held down, the pointer position and the two rectangles of the
 * screen mapping. Input, update and draw calls come in separately and meet only in these members.
 * Widgets are kept as raw pointers in the child list, the focus and the modal stack alike, so a
 * widget has to leave all three before it is freed.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/WidgetRoot.h"

class ToviAppBase;
class ImageSurface;
class Widget;

// The root of the live widget tree: the application feeds it input already taken off its queue,
// ticks it and asks it to draw.
class WidgetManager : public WidgetRoot {
public:
    explicit WidgetManager(ToviAppBase* app);
    virtual ~WidgetManager();
    // A copy would share the raw widget pointers with the original and would not learn when one of
    // them goes.
    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;

    // Children are not owned: they go through the application's deferred deletion.
    void AddWidget(Widget* widget) override;
    void RemoveWidget(Widget* widget) override;
    // Refers to the live list: adding or removing a widget invalidates iterators into it, so a
    // loop that may do either needs a copy.
    const std::vector<Widget*>& GetChildren() const { return m_children; }

    Widget* GetFocus() const { return m_focus; }
    // Only stores the pointer; neither the old nor the new widget is told here. Null leaves
    // nothing focused.
    void SetFocus(Widget* widget) { m_focus = widget; }
    // A modal dialog takes the focus; removing its layer gives it back to what had it before.
    void AddModalLayer(Widget* dialog) override;
    void RemoveModalLayer(Widget* dialog) override;
    size_t GetModalLayerCount() const { return m_modalLayers.size(); }

    void SetScreenMapping(const Rect& dest, const Rect& source) override;
    void WindowToScreen(int x, int y, int& outX, int& outY) const override;
    int m_width = 0;
    int m_height = 0;

    bool UpdateWidgets() override;
    bool UpdateFrameSmooth(float fraction) override;
    bool DrawWidgets() override;
    void SetDrawImage(ImageSurface* image) override { m_drawImage = image; }
    ImageSurface* GetDrawImage() const { return m_drawImage; }

    void SetDirty() override { m_dirty = true; }
    void MarkAllDirty() override;
    bool IsDirty() const { return m_dirty; }

    bool KeyChar(wchar_t ch) override;
    bool KeyDown(int key) override;
    bool KeyUp(int key) override;
    // Valid codes run from 0 to 254; one outside that range reads as not pressed instead of
    // indexing past the table.
    bool IsKeyDown(int key) const override { return key >= 0 && key < kKeyCount && m_keyDown[key]; }
    void ClearKeyTable() override;

    void OnAppFocusGained() override;
    void OnAppFocusLost() override;

    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int clickCount) override;
    void MouseUp(int x, int y, int clickCount) override;
    void MouseWheel(int notches) override;
    void MouseLeave() override;
    void ReleaseAllPointers() override;
    void GetPointerPosition(int& x, int& y) const;
    bool HasPressedButtons() const { return m_pressedButtons != 0; }

    int GetWidgetId(const Widget* widget) const override;
    bool IsModal(const Widget* widget) const override;
    bool Holds(const Widget* widget) const override;
    void OnDialogAdded(Widget* dialog) override;
    void DeleteWidget(Widget* widget) override;

    ToviAppBase* m_app;

private:
    static constexpr int kKeyCount = 255;

    struct ModalLayer {
        Widget* dialog;
        // Not owned, and it may be null when nothing had the focus.
        Widget* focusBeneath;
    };

    std::vector<Widget*> m_children;
    std::vector<ModalLayer> m_modalLayers;
    Widget* m_focus = nullptr;
    ImageSurface* m_drawImage = nullptr;
    bool m_dirty = false;
    bool m_hasFocus = true;
    bool m_keyDown[kKeyCount] = {};
    Rect m_dest;
    Rect m_source;
    int m_pointerX = 0, m_pointerY = 0;
    uint32_t m_pressedButtons = 0;
};
