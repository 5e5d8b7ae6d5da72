#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ui/script/AnimationWidget.h"
#include "ui/script/LoopingSoundOwner.h"

class ButtonWidget;
class Image;
class ImageSurface;

// The base of every screen, dialog and popup. It is shown as a dialog of the application, is its
// own pause owner, and adds the shown-menu registration with one active menu, pausing (no updates,
// no mouse input for its subtree, silent loops) while the application's pause count is above 0 or
// while another menu is active, looping sounds it keeps count of, and the last typed characters
// for the application's typed codes.
class Menu : public AnimationWidget, public LoopingSoundOwner {
public:
    static constexpr size_t kTypedLength = 8;

    // Without an image the menu covers the screen; with one it takes the image's cel size, and
    // centred puts it in the middle of the screen. onTop sets z-order 2.
    Menu(Image* image, bool onTop, bool centred);
    ~Menu() override;
    // A full-screen menu whose content the named animation builds.
    static Menu* MenuFromAnimation(const std::wstring& animation);
    // Adds the menu (or the transition it asks for) to the application as a dialog.
    static void Show(Menu* menu);

    // The widget Show adds when use-transition is set: what the application wraps the menu in.
    virtual Widget* MakeTransition();
    bool IsModal() const override { return m_modal; }
    void OnDialogAdded() override {}

    // Widget.
    bool IsPaused() const override;
    void OnFocusGained() override;
    void KeyChar(wchar_t ch) override;
    void MouseDown(int x, int y, int count) override;
    void OnAddedToManager(WidgetManager* manager) override;
    void OnRemovedFromManager(WidgetManager* manager) override;
    // Goes through the application's dialog deletion, which frees it after the current update.
    void RemoveSelf() override;

    // A new button, with the five arguments as ButtonWidget takes them, added as a child.
    ButtonWidget* AddButton(int x, int y, const std::wstring& imageName, const std::wstring& label, bool translate);
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    // Returns the setting it replaces.
    bool SetPauseWithPopups(bool pause);
    bool GetPauseWithPopups() const { return m_pauseWithPopups; }
    void UpdatePauseState();

    // LoopingSoundOwner.
    void StartLoopingSound(int soundId, float fade) override;
    // A sound this menu did not start is left alone.
    void StopLoopingSound(int soundId, float fade) override;
    // Every reference the menu holds, each stopped once.
    void StopAllLoopingSounds(float fade);
    const std::map<int, int>& GetLoopingSounds() const { return m_loopingSounds; }

    // With drawTree a fresh drawing of the whole widget tree, otherwise the device's current screen.
    void CaptureScreenshot(bool drawTree);
    ImageSurface* GetScreenshot() const { return m_screenshot.get(); }

    const std::wstring& GetTypedCharacters() const { return m_typed; }
    uint32_t GetRemovedInputMask() const { return m_removedInputMask; }

    bool m_useTransition = false;
    bool m_modal = true;

private:
    bool m_active = false;
    // The mouse bit pausing took from the subtree; resuming gives back exactly that.
    uint32_t m_removedInputMask = 0;
    std::wstring m_typed;
    std::unique_ptr<ImageSurface> m_screenshot;
    // Sound id to the times this menu started it.
    std::map<int, int> m_loopingSounds;
    bool m_pauseWithPopups = true;
};
