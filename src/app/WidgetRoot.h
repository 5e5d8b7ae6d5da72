#pragma once
#include "core/Rect.h"

class ImageSurface;
class Widget;  // the widget layer's; the frame only passes pointers to them around

// What the application frame needs of the widget layer above it. The root of the widget tree
// takes the queued input, the ticks and the draws, shows the dialogs the application keeps, and
// answers for the widgets the frame holds. The widget manager implements it; a bare frame without
// a widget layer runs on the empty root.
class WidgetRoot {
public:
    virtual ~WidgetRoot() = default;

    // Returns the dirty flag after the tick.
    virtual bool UpdateWidgets() = 0;
    // How many of the coming ticks change nothing while no input arrives (no script, animation or
    // timer is due in them): the loop may then wait for input or for the tick after them instead of
    // waking for each. 0, the default, says the next tick is due; kQuietForever, none until input.
    static constexpr int kQuietForever = 1 << 30;
    virtual int QuietTicks() const { return 0; }
    virtual bool UpdateFrameSmooth(float fraction) = 0;
    // False when nothing was dirty; then nothing is drawn.
    virtual bool DrawWidgets() = 0;
    virtual void SetDrawImage(ImageSurface* image) = 0;
    virtual void SetDirty() = 0;
    virtual void MarkAllDirty() = 0;

    virtual bool KeyChar(wchar_t ch) = 0;
    virtual bool KeyDown(int key) = 0;
    virtual bool KeyUp(int key) = 0;
    virtual bool IsKeyDown(int key) const = 0;
    virtual void ClearKeyTable() = 0;
    virtual void OnAppFocusGained() = 0;
    virtual void OnAppFocusLost() = 0;

    // Pointer 0 (the mouse), in screen coordinates.
    virtual void MouseMove(int x, int y) = 0;
    virtual void MouseDown(int x, int y, int clickCount) = 0;
    virtual void MouseUp(int x, int y, int clickCount) = 0;
    virtual void MouseWheel(int notches) = 0;
    virtual void MouseLeave() = 0;
    virtual void ReleaseAllPointers() = 0;
    virtual void SetScreenMapping(const Rect& dest, const Rect& source) = 0;
    virtual void WindowToScreen(int x, int y, int& outX, int& outY) const = 0;
    // The mouse pointer's last position on the screen.
    virtual void GetMousePosition(int& x, int& y) const { x = y = 0; }

    // Dialogs are shown at the root; a modal one gets a layer of its own. A removed widget goes to
    // the application's deferred deletion unless it says otherwise.
    virtual void AddWidget(Widget* widget) = 0;
    virtual void RemoveWidget(Widget* widget) = 0;
    // Every widget still at the root leaves it, as when the root goes.
    virtual void RemoveAllWidgets(bool setDeleteFlag, bool recurse) = 0;
    virtual void AddModalWidget(Widget* dialog) = 0;
    virtual void RemoveModalWidget(Widget* dialog) = 0;

    // What the frame asks of a widget it holds.
    virtual int GetWidgetId(const Widget* widget) const = 0;
    virtual bool IsModal(const Widget* widget) const = 0;
    // The widget hangs in this tree.
    virtual bool Holds(const Widget* widget) const = 0;
    // The widget exists: a pointer kept from earlier may name one freed meanwhile.
    virtual bool IsLive(const Widget* widget) const = 0;
    virtual void OnDialogAdded(Widget* dialog) = 0;
    // The frame's deferred deletion frees widgets here, never while their code runs.
    virtual void DeleteWidget(Widget* widget) = 0;
};

// The root of a frame without a widget layer: nothing to tick, draw or hold.
class EmptyWidgetRoot : public WidgetRoot {
public:
    bool UpdateWidgets() override { return false; }
    int QuietTicks() const override { return kQuietForever; }
    bool UpdateFrameSmooth(float) override { return false; }
    bool DrawWidgets() override { return false; }
    void SetDrawImage(ImageSurface*) override {}
    void SetDirty() override {}
    void MarkAllDirty() override {}
    bool KeyChar(wchar_t) override { return false; }
    bool KeyDown(int) override { return false; }
    bool KeyUp(int) override { return false; }
    bool IsKeyDown(int) const override { return false; }
    void ClearKeyTable() override {}
    void OnAppFocusGained() override {}
    void OnAppFocusLost() override {}
    void MouseMove(int, int) override {}
    void MouseDown(int, int, int) override {}
    void MouseUp(int, int, int) override {}
    void MouseWheel(int) override {}
    void MouseLeave() override {}
    void ReleaseAllPointers() override {}
    void SetScreenMapping(const Rect&, const Rect&) override {}
    void WindowToScreen(int x, int y, int& outX, int& outY) const override {
        outX = x;
        outY = y;
    }
    void AddWidget(Widget*) override {}
    void RemoveWidget(Widget*) override {}
    void RemoveAllWidgets(bool, bool) override {}
    void AddModalWidget(Widget*) override {}
    void RemoveModalWidget(Widget*) override {}
    int GetWidgetId(const Widget*) const override { return 0; }
    bool IsModal(const Widget*) const override { return false; }
    bool Holds(const Widget*) const override { return false; }
    bool IsLive(const Widget*) const override { return false; }
    void OnDialogAdded(Widget*) override {}
    // Nothing of the widget layer can reach a frame that has none.
    void DeleteWidget(Widget*) override {}
};
