#pragma once
#include <string>

#include "ui/PopupMenu.h"

// The play screen's seven notices. Each sets the variables its layout animation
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

// The "text" of a star notice, as NoticeStarMenu shows it.
std::wstring StarNoticeText(const std::wstring& starKey);
