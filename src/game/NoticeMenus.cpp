/*
 * Fills the notices with their texts and figures and starts their layouts. Each constructor sets
 * its variables first and plays its animation last, so the script finds them in place. Goal and
 * star notices take a text key from the caller, and the star text may also draw a figure from the
 * current shop level. A failed save arrives through the listener at the end, which puts up its own
 * notice.
 */
#include "game/NoticeMenus.h"

#include "game/GamePlayedNames.h"
#include "game/GameTexts.h"
#include "gamedata/PlayerState.h"

namespace {

// The cast picks the property interface the script reads; with no current level it passes on a
// null pointer.
PropertyValue CurrentLevelValue() { return PropertyValue(static_cast<ExtendedPropertyInterface*>(CurrentShopLevel())); }

// The star's figure of the current level; 0 without one.
int StarFigure(int CORVANE_LEVEL::*figure) {
    const CORVANE_LEVEL* level = CurrentShopLevel();
    return level ? level->*figure : 0;
}

}  // namespace

// Looks the key up in a small table that pairs it with a field of the level. With "staff_star" and
// an employee_limit of 4, the localized text is formatted with 4; without a current level it is
// formatted with 0. A key not in the table skips formatting.
std::wstring StarNoticeText(const std::wstring& starKey) {
    struct Star {
        const wchar_t* key;
        int CORVANE_LEVEL::*figure;
    };
    // Pointers to members let one loop serve all the stars: a new star with a figure needs only a
    // row here.
    static constexpr Star kStars[] = {
        {game_names::Text(L"appeal_star"), &CORVANE_LEVEL::appeal_needed},
        {game_names::Text(L"staff_star"), &CORVANE_LEVEL::employee_limit},
        {game_names::Text(L"perfect_star"), &CORVANE_LEVEL::perfect_days_needed},
    };
    for (const Star& star : kStars) {
        if (starKey == star.key) return FormatLocalized(starKey, {int64_t{StarFigure(star.figure)}});
    }
    return LocalizedOrEmpty(starKey);
}

NoticeOutfitMenu::NoticeOutfitMenu(const std::wstring& outfitName) : DialogMenu(nullptr) {
    SetVariable(L"level", CurrentLevelValue());
    SetVariable(L"outfit_name", PropertyValue(outfitName));
    PlayAnimationByName(game_names::Animation(L"notice_outfit_menu"));
}

NoticeCustomersMenu::NoticeCustomersMenu() : DialogMenu(nullptr) {
    SetVariable(L"level", CurrentLevelValue());
    PlayAnimationByName(game_names::Animation(L"notice_customers_menu"));
}

NoticeGoalMenu::NoticeGoalMenu(const std::wstring& goalKey) : DialogMenu(nullptr) {
    SetVariable(L"title", PropertyValue(LocalizedOrEmpty(game_names::Text(L"goal_complete_text"))));
    SetVariable(L"text", PropertyValue(LocalizedOrEmpty(goalKey)));
    PlayAnimationByName(game_names::Animation(L"notice_goal_menu"));
}

NoticeStarMenu::NoticeStarMenu(const std::wstring& starKey) : DialogMenu(nullptr) {
    SetVariable(L"title", PropertyValue(LocalizedOrEmpty(game_names::Text(L"star_complete_text"))));
    SetVariable(L"text", PropertyValue(StarNoticeText(starKey)));
    PlayAnimationByName(game_names::Animation(L"notice_star_menu"));
}

// The amount goes out twice, once worked into the text and once as a bare number for the script.
NoticeLoanMenu::NoticeLoanMenu(int amount) : DialogMenu(nullptr) {
    SetVariable(L"text", PropertyValue(FormatLocalized(game_names::Text(L"lose_level_text"), {int64_t{amount}})));
    SetVariable(L"amount", PropertyValue(amount));
    PlayAnimationByName(game_names::Animation(L"notice_loan_menu"));
}

NoticeUnreachableMenu::NoticeUnreachableMenu() : DialogMenu(nullptr) {
    SetVariable(L"text", PropertyValue(LocalizedOrEmpty(game_names::Text(L"unreachable_text"))));
    PlayAnimationByName(game_names::Animation(L"notice_unreachable_menu"));
}

NoticeNoEmployeesMenu::NoticeNoEmployeesMenu() : DialogMenu(nullptr) {
    SetVariable(L"text", PropertyValue(LocalizedOrEmpty(game_names::Text(L"no_employees_text"))));
    PlayAnimationByName(game_names::Animation(L"notice_no_employees_menu"));
}

NoticeSaveFailedMenu::NoticeSaveFailedMenu(const std::wstring& folder, const std::wstring& reason) : DialogMenu(nullptr) {
    // One base key gives both texts: "_title" is added for the heading and "_text" for the body,
    // whose two arguments must stay in the order folder, reason.
    const std::wstring key = game_names::NoticeKey(L"save_failed");
    SetVariable(L"title", PropertyValue(LocalizedOrEmpty(key + L"_title")));
    SetVariable(L"text", PropertyValue(FormatLocalized(key + L"_text", {folder, reason})));
    SetVariable(L"text_font", PropertyValue(std::wstring(game_names::Font(L"menu"))));
    PlayAnimationByName(ui_names::Animation(L"notice_menu"));
}

// Every failure makes a new notice; nothing here merges repeated ones.
void SaveFailureNotices::OnSaveFailed(const std::wstring& folder, const std::wstring& reason) {
    Menu::Show(new NoticeSaveFailedMenu(folder, reason));
}
