#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/WidgetRoot.h"
#include "ui/widgets/PointerState.h"
#include "ui/widgets/ScriptBudget.h"
#include "ui/widgets/WidgetContainer.h"

class ClickListener;
class Graphics;
class ImageSurface;
class ToviAppBase;
class UiHost;
class Widget;

// The root of the live widget tree: the application feeds it input already taken off its queue,
// ticks it and asks it to draw. It holds the keyboard focus, the modal layers, the pointers, the
// key table, the click listeners and the dirty flag.
class WidgetManager : public WidgetContainer, public WidgetRoot {
public:
    // The running update pass, 0 between passes (see m_updatePass).
    uint32_t GetUpdatePass() const { return m_updatePass; }
    // What the scripts may spend, in one run and in each update pass together.
    ScriptBudget& GetScriptBudget() { return m_scriptBudget; }
    // The source id of the mouse, and the value of an ignored source in the source map.
    static constexpr int kMouseSource = 0;
    static constexpr uint32_t kIgnoredSource = 0xDEADBEEF;
    static constexpr uint32_t kBaseFlags = kPassUpdate | kPassDraw | kPassMouse | kPassFocus | kPassBatchLayer;
    // A modal widget hides the widgets below it from the mouse and the focus.
    static constexpr uint32_t kDefaultBelowModalRemove = kPassMouse | kPassFocus;

    explicit WidgetManager(ToviAppBase* app);
    ~WidgetManager() override;

    // Children are not owned: they go through the application's deferred deletion.
    void AddWidget(Widget* widget) override { WidgetContainer::AddWidget(widget); }
    void RemoveWidget(Widget* widget) override { WidgetContainer::RemoveWidget(widget); }
    void RemoveAllWidgets(bool setDeleteFlag, bool recurse) override {
        WidgetContainer::RemoveAllWidgets(setDeleteFlag, recurse);
    }

    void SetScreenMapping(const Rect& dest, const Rect& source) override;
    void WindowToScreen(int x, int y, int& outX, int& outY) const override;
    void GetMousePosition(int& x, int& y) const override { GetPointerPosition(kMouseSource, x, y); }

    bool UpdateWidgets() override;
    // The least answer of the widgets; 0 while a pointer holds a button (the widget under it
    // hears of every tick).
    int QuietTicks() const override;
    bool UpdateFrameSmooth(float fraction) override;
    // Clears the draw image and draws the tree into it; false, drawing nothing, when nothing
    // asked for a redraw.
    bool DrawWidgets() override;
    // The whole tree into a Graphics of the caller's (a screen capture); the dirty flag stays.
    void DrawTo(Graphics* g);
    void SetDrawImage(ImageSurface* image) override { m_drawImage = image; }
    ImageSurface* GetDrawImage() const { return m_drawImage; }
    // The Graphics of the draw in progress; null between draws.
    Graphics* GetCurrentGraphics() const { return m_currentGraphics; }

    void SetDirty() override { m_dirty = true; }
    void MarkAllDirty() override { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }

    bool KeyChar(wchar_t ch) override;
    bool KeyDown(int key) override;
    bool KeyUp(int key) override;
    bool IsKeyDown(int key) const override { return key >= 0 && key < kKeyCount && m_keyDown[key]; }
    void ClearKeyTable() override;

    void OnAppFocusGained() override;
    void OnAppFocusLost() override;
    bool HasAppFocus() const { return m_appHasFocus; }

    // Pointer 0 (the mouse) in screen coordinates, through GetWidgetAtForPointer.
    void MouseMove(int x, int y) override;
    // The click listeners hear OnPress before and OnRelease after the pointer takes the press.
    void MouseDown(int x, int y, int clickCount) override;
    void MouseUp(int x, int y, int clickCount) override;
    void MouseWheel(int notches) override;
    // The pointer left the window.
    void MouseLeave() override { ForgetPointerPositions(); }
    void ReleaseAllPointers() override;
    bool ForgetPointerPositions();
    void RecheckMouseOver();
    // Created on first use; lives as long as the manager.
    PointerState* GetPointer(int id);
    // (0, 0) for a pointer without a record.
    void GetPointerPosition(int id, int& x, int& y) const;
    // The record serving the input source, or null for an ignored source or one that never was
    // over a widget; the widget under the point and the point in its coordinates go to the out
    // parameters.
    PointerState* GetWidgetAtForPointer(int x, int y, int source, Widget** outWidget, float* outX, float* outY);
    // Input from this source is dropped.
    void IgnoreSource(int source) { m_sources[source] = kIgnoredSource; }
    // Some pointer still holds a button on a widget.
    bool HasPressedButtons() const;
    void SetLeftButtonOnly(bool leftOnly) { m_leftButtonOnly = leftOnly; }
    bool IsLeftButtonOnly() const { return m_leftButtonOnly; }

    void SetFocus(Widget* widget) override;
    Widget* GetFocus() const { return m_focus; }
    void AddModalWidget(Widget* widget) override;
    void PushModalLayer(Widget* widget, uint32_t belowModalAdd, uint32_t belowModalRemove);
    void RemoveModalWidget(Widget* widget) override;
    Widget* GetModalWidget() const { return m_modalWidget; }
    // Modal layers above the base of the stack.
    size_t GetModalLayerCount() const { return m_modalLayers.size() - 1; }
    uint32_t GetBelowModalAdd() const { return m_belowModalAdd; }
    uint32_t GetBelowModalRemove() const { return m_belowModalRemove; }
    // The widget leaves the manager's pointers, focus and modal widget.
    void ForgetWidget(Widget* widget);
    // A widget left the tree: no layer may keep it as its focus or its modal widget.
    void OnWidgetDetached(Widget* widget);

    void AddClickListener(ClickListener* listener);
    void RemoveClickListener(ClickListener* listener);

    PassFlags InitFlags() const;
    uint32_t GetBaseFlags() const;
    // While the application window lacks the input focus.
    void SetNoFocusMasks(uint32_t addMask, uint32_t removeMask) {
        m_noFocusAdd = addMask;
        m_noFocusRemove = removeMask;
    }
    Widget* FindWidgetAtWithFlags(WidgetContainer* container, float x, float y, float* outX, float* outY);
    // Null when the widget found is disabled.
    Widget* GetEnabledWidgetAt(float x, float y, float* outX, float* outY);
    // The served recheck of the pointers after the outermost AddWidget.
    void RequestMouseRecheck() { m_recheckMouse = true; }

    ToviAppBase* GetApp() const { return m_app; }
    // The application's pause count is above 0 (widgets without a pause owner ask this).
    bool IsAppPaused() const;

    int GetWidgetId(const Widget* widget) const override;
    bool IsModal(const Widget* widget) const override;
    bool Holds(const Widget* widget) const override;
    bool IsLive(const Widget* widget) const override;
    void OnDialogAdded(Widget* dialog) override;
    // A dead pointer (freed some other way meanwhile) is not freed twice.
    void DeleteWidget(Widget* widget) override;

private:
    friend class WidgetContainer;

    static constexpr int kKeyCount = 255;

    struct ModalLayer {
        Widget* widget;
        Widget* savedFocus;
        uint32_t belowModalAdd;
        uint32_t belowModalRemove;
    };

    void ApplyModalLayer(const ModalLayer& layer);
    void DrawChildren(Graphics& g, PassFlags& flags);

    Graphics* m_currentGraphics = nullptr;
    bool m_dirty = false;
    ToviAppBase* m_app;
    // Asked at every widget's update whether the application pauses it.
    const UiHost* m_host;
    ImageSurface* m_drawImage = nullptr;
    bool m_appHasFocus = true;
    Widget* m_focus = nullptr;
    Widget* m_modalWidget = nullptr;
    uint32_t m_noFocusAdd = 0;
    uint32_t m_noFocusRemove = 0;
    uint32_t m_belowModalAdd = 0;
    uint32_t m_belowModalRemove = 0;
    // The base record (no widget, no masks) never leaves: removing the last modal widget applies
    // it again and gives back the focus saved when the first modal widget came.
    std::vector<ModalLayer> m_modalLayers;
    Rect m_dest;
    Rect m_source;
    bool m_leftButtonOnly = false;
    bool m_recheckMouse = false;
    // The running update pass (both kinds counted), 0 between passes: a widget added during a
    // pass is first updated by the next one, so a script that adds widgets as it runs cannot
    // grow the tree without end within one update.
    uint32_t m_updatePass = 0;
    uint32_t m_lastUpdatePass = 0;
    ScriptBudget m_scriptBudget{0, 0};
    bool m_keyDown[kKeyCount] = {};
    uint32_t m_baseFlags = kBaseFlags;
    std::map<int, std::unique_ptr<PointerState>> m_pointers;
    // Input source to pointer id; kIgnoredSource drops the source.
    std::map<int, uint32_t> m_sources;
    std::vector<ClickListener*> m_clickListeners;
};
