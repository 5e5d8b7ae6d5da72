#pragma once
#include <string>

#include "ui/Menu.h"

class OverlayAnimation;

// A centred menu on top of the others: "popup_intro" plays over it when it shows, "popup_outro"
// before it goes, and "popup_background_intro" runs just below it (the dimming). Both overlays
// see the popup as their variable "menu" and must end: the popup goes when its outro has.
class PopupMenu : public Menu {
public:
    explicit PopupMenu(Image* image);

    void OnAddedToManager(WidgetManager* manager) override;
    void OnRemovedFromManager(WidgetManager* manager) override;
    // The first call starts the outro and keeps the popup shown; the popup is taken off only once
    // the outro has ended, or at once when there is nothing to play (or the outro already runs).
    void RemoveSelf() override;
    // AnimationListener: the outro's end removes the popup; the background's end forgets it.
    void AnimationFinished(int id) override;

    bool IsOutroRunning() const { return m_outro != nullptr; }
    int GetOutroId() const { return m_outroId; }
    AnimationWidget* GetBackground() const { return m_background; }

    bool m_playIntro = true;
    bool m_useBackground = true;

private:
    AnimationWidget* m_outro = nullptr;
    int m_outroId = 0;
    AnimationWidget* m_background = nullptr;
    int m_backgroundId = 0;
    // Handed to the application for deletion: the tree passes that follow may report the popup's
    // own children to it again, and those must not ask a second time.
    bool m_deleting = false;
};

// A popup on the "Dialog" image that closes on the action "close". With an owner it does without
// the intro and cross-fades with the owner instead: pictures of both are faded into each other,
// the dialog then stands in for the owner, and closing fades back before the dialog goes.
class DialogMenu : public PopupMenu {
public:
    enum FadeState : int { kNoFade = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3 };

    explicit DialogMenu(Widget* owner);

    void Update() override;
    int OwnQuietTicks() const override {
        return m_fadeState == kFadingIn || m_fadeState == kFadingOut ? 0 : PopupMenu::OwnQuietTicks();
    }
    void OnAddedToManager(WidgetManager* manager) override;
    // However the dialog goes, closed or taken down, its owner draws again.
    void OnRemovedFromManager(WidgetManager* manager) override;
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override;
    virtual void Close();

    int GetFadeState() const { return m_fadeState; }
    Widget* GetOwner() const { return m_owner; }

private:
    // A widget showing what the widget draws now, at its place on a screen-sized picture; the
    // widget itself stops drawing.
    DynamicWidget* TakePicture(Widget& widget, WidgetManager& manager);

    int m_fadeState;
    Widget* m_owner;
    DynamicWidget* m_ownerPicture = nullptr;
    DynamicWidget* m_dialogPicture = nullptr;
};

// A question with two answers. The "confirm_menu" script shows "title", "text", "ok_text" and
// "cancel_text" (the answers as keys of the localized table or as plain words); the action "ok"
// confirms, "close" only closes.
class ConfirmMenu : public DialogMenu {
public:
    ConfirmMenu(const std::wstring& title, const std::wstring& text, const std::wstring& okText,
                const std::wstring& cancelText, Widget* owner);

    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override;
    // Closes the dialog; subclasses act first, then call it.
    virtual void OnConfirm();
};

// A notice: the localized texts key + "_title" and key + "_text" (empty for a missing key) in the
// "notice_menu" script, the text in the given font.
class NoticeMenu : public DialogMenu {
public:
    NoticeMenu(const std::wstring& key, Widget* owner, const std::wstring& textFont);
};

// "Do you want to quit?": confirming shuts the application down.
class ConfirmQuitMenu : public ConfirmMenu {
public:
    ConfirmQuitMenu();
    // The question in the game's own words instead of "quit_text".
    explicit ConfirmQuitMenu(const std::wstring& text);
    void OnConfirm() override;
};

// Lets "notice-menu" of the script interpreter show notices; the application installs it at start.
NoticeMenuMaker& GetMenuNoticeMaker();
