#include "game/NoticeMenus.h"

#include "game/GameTexts.h"
#include "gamedata/PlayerState.h"

namespace {

CORVANE_LEVEL* CurrentLevel() {
    CorvanePlayerState* state = CurrentPlayerState();
    return state ? dynamic_cast<CORVANE_LEVEL*>(state->GetCurrentLevel()) : nullptr;
}

PropertyValue CurrentLevelValue() { return PropertyValue(static_cast<ExtendedPropertyInterface*>(CurrentLevel())); }

// The star's figure of the current level; 0 without one.
int StarFigure(int CORVANE_LEVEL::*figure) {
    const CORVANE_LEVEL* level = CurrentLevel();
    return level ? level->*figure : 0;
}

}  // namespace

std::wstring StarNoticeText(const std::wstring& starKey) {
    struct Star {
        const wchar_t* key;
        int CORVANE_LEVEL::*figure;
    };
    static constexpr Star kStars[] = {
        {L"appeal_star", &CORVANE_LEVEL::appeal_needed},
        {L"staff_star", &CORVANE_LEVEL::employee_limit},
        {L"perfect_star", &CORVANE_LEVEL::perfect_days_needed},
    };
    for (const Star& star : kStars) {
        if (starKey == star.key) return FormatLocalized(starKey, {int64_t{StarFigure(star.figure)}});
    }
    return LocalizedOrEmpty(starKey);
}

NoticeOutfitMenu::NoticeOutfitMenu(const std::wstring& outfitName) : DialogMenu(nullptr) {
    SetVariable(L"level", CurrentLevelValue());
    SetVariable(L"outfit_name", PropertyValue(outfitName));
    PlayAnimationByName(L"notice_outfit_menu");
}

NoticeCustomersMenu::NoticeCustomersMenu() : DialogMenu(nullptr) {
    SetVariable(L"level", CurrentLevelValue());
    PlayAnimationByName(L"notice_customers_menu");
}

NoticeGoalMenu::NoticeGoalMenu(const std::wstring& goalKey) : DialogMenu(nullptr) {
    SetVariable(L"title", PropertyValue(LocalizedOrEmpty(L"goal_complete_text")));
    SetVariable(L"text", PropertyValue(LocalizedOrEmpty(goalKey)));
    PlayAnimationByName(L"notice_goal_menu");
}

NoticeStarMenu::NoticeStarMenu(const std::wstring& starKey) : DialogMenu(nullptr) {
    SetVariable(L"title", PropertyValue(LocalizedOrEmpty(L"star_complete_text")));
    SetVariable(L"text", PropertyValue(StarNoticeText(starKey)));
    PlayAnimationByName(L"notice_star_menu");
}

NoticeLoanMenu::NoticeLoanMenu(int amount) : DialogMenu(nullptr) {
    SetVariable(L"text", PropertyValue(FormatLocalized(L"lose_level_text", {int64_t{amount}})));
    SetVariable(L"amount", PropertyValue(amount));
    PlayAnimationByName(L"notice_loan_menu");
}

NoticeUnreachableMenu::NoticeUnreachableMenu() : DialogMenu(nullptr) {
    SetVariable(L"text", PropertyValue(LocalizedOrEmpty(L"unreachable_text")));
    PlayAnimationByName(L"notice_unreachable_menu");
}

NoticeNoEmployeesMenu::NoticeNoEmployeesMenu() : DialogMenu(nullptr) {
    SetVariable(L"text", PropertyValue(LocalizedOrEmpty(L"no_employees_text")));
    PlayAnimationByName(L"notice_no_employees_menu");
}
