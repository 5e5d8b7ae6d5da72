#pragma once
#include <string>

#include "gamedata/ProfileManager.h"
#include "ui/PopupMenu.h"

// The play screen's seven notices, and the notice of a failed save. Each sets the variables its layout animation
// ("notice_<kind>_menu") shows, then plays it; everything seen is drawn by that animation.
// "level" is the current level as an object (a null object without one).

class NoticeOutfitMenu : public DialogMenu {
public:
    explicit NoticeOutfitMenu(const std::wstring& outfitName);
};

class NoticeCustomersMenu : public DialogMenu {
public:
    NoticeCustomersMenu();
};

class NoticeGoalMenu : public DialogMenu {
public:
    explicit NoticeGoalMenu(const std::wstring& goalKey);
};

// "appeal_star", "staff_star" and "perfect_star" show their text with the current level's
// figure; any other key its own text as it stands.
class NoticeStarMenu : public DialogMenu {
public:
    explicit NoticeStarMenu(const std::wstring& starKey);
};

// The level is lost for the loan: "lose_level_text" with the amount.
class NoticeLoanMenu : public DialogMenu {
public:
    explicit NoticeLoanMenu(int amount);
};

class NoticeUnreachableMenu : public DialogMenu {
public:
    NoticeUnreachableMenu();
};

class NoticeNoEmployeesMenu : public DialogMenu {
public:
    NoticeNoEmployeesMenu();
};

// A save that could not be written, over whatever is on the screen: the per-user folder and the
// system's reason, on the framework's notice layout.
class NoticeSaveFailedMenu : public DialogMenu {
public:
    NoticeSaveFailedMenu(const std::wstring& folder, const std::wstring& reason);
};

// Shows the player each failed save the profile manager tells of.
class SaveFailureNotices final : public SaveFailureListener {
public:
    void OnSaveFailed(const std::wstring& folder, const std::wstring& reason) override;
};

// The "text" of a star notice, as NoticeStarMenu shows it.
std::wstring StarNoticeText(const std::wstring& starKey);
