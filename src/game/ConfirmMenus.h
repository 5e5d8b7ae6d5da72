#pragma once
#include <string>

#include "ui/PopupMenu.h"

class AnimationWidget;
class ProfileMenu;

// The game's six questions. Each builds the texts of its ConfirmMenu, keeps its subject and the
// menu that asked, and acts on "ok" before it closes; cancelling only closes. The asking menu is
// kept as a widget that may be gone by then: a gone (or null) asker leaves the dialog to close.

// "Delete this profile?": the profile screen deletes its chosen profile.
class ConfirmDeleteMenu : public ConfirmMenu {
public:
    ConfirmDeleteMenu(const std::wstring& profileName, ProfileMenu* profileMenu);
    void OnConfirm() override;

private:
    std::wstring m_profileName;
    ProfileMenu* m_profileMenu;
};

// "Leave the shop for the map?": the play screen goes and the board shows the map.
class ConfirmMapMenu : public ConfirmMenu {
public:
    explicit ConfirmMapMenu(Widget* playScreen);
    void OnConfirm() override;

private:
    Widget* m_playScreen;
};

// The common part of the four whose asker carries the operation out: on "ok" the asker launches
// its animation of the given name, whose script does the work through the game's commands.
class ConfirmAskedMenu : public ConfirmMenu {
public:
    ConfirmAskedMenu(const std::wstring& title, const std::wstring& text, const std::wstring& subject,
                     AnimationWidget* asker, const wchar_t* onConfirm);
    void OnConfirm() override;
    const std::wstring& GetSubject() const { return m_subject; }

private:
    std::wstring m_subject;
    AnimationWidget* m_asker;
    const wchar_t* m_onConfirm;
};

// "Unlock this level?" with the level's localized name.
class ConfirmUnlockLevelMenu : public ConfirmAskedMenu {
public:
    ConfirmUnlockLevelMenu(const std::wstring& levelName, AnimationWidget* asker);
};

// "Buy this clothing?" with its unlock cost; a second text when the current level's money is below
// the cost. The script variable "clothing" names it. A clothing the game does not know gives an
// empty name and a cost of 0.
class ConfirmUnlockClothingMenu : public ConfirmAskedMenu {
public:
    ConfirmUnlockClothingMenu(const std::wstring& clothingName, AnimationWidget* asker);
};

// "Sell this prop?" with its type's cost; the script variable "prop" names the type. An unknown
// type gives an empty name and a cost of 0.
class ConfirmSellPropMenu : public ConfirmAskedMenu {
public:
    ConfirmSellPropMenu(const std::wstring& propType, AnimationWidget* asker);
};

// "Fire this employee?" with the employee's name.
class ConfirmFireEmployeeMenu : public ConfirmAskedMenu {
public:
    ConfirmFireEmployeeMenu(const std::wstring& employeeName, AnimationWidget* asker);
};
