/*
 * Puts together the texts of the confirmation dialogs and carries out a confirmed answer. The
 * texts are made before the base class is constructed: helpers look up a clothing or prop record,
 * and its localized name and cost go into localized sentences. On confirmation a dialog checks
 * that the widget it was given is still live, lets the operation happen, and last calls
 * ConfirmMenu::OnConfirm, which it does even when the widget is gone.
 */
#include "game/ConfirmMenus.h"

#include "game/GamePlayedNames.h"
#include "game/GameTexts.h"
#include "game/ProfileMenu.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/PlayerState.h"
#include "ui/Board.h"
#include "ui/GameApp.h"

namespace {

// The current level's money; none without a current level.
int CurrentMoney() {
    const CORVANE_LEVEL* level = CurrentShopLevel();
    return level ? level->money : 0;
}

struct Priced {
    std::wstring name;  // localized; empty for a record the game does not know
    int cost = 0;
};

Priced PricedClothing(const std::wstring& name) {
    CLOTHING* clothing = GameStats::GetClothing(name);
    return clothing ? Priced{LocalizedOrEmpty(name), clothing->GetUnlockCost()} : Priced{};
}

Priced PricedProp(const std::wstring& type) {
    // An item type that is not a prop fails the cast and counts as unknown, as does any type while
    // gItemStats is null.
    auto* prop = gItemStats ? dynamic_cast<PROP_TYPE*>(gItemStats->GetItemType(type)) : nullptr;
    return prop ? Priced{LocalizedOrEmpty(type), prop->cost} : Priced{};
}

std::wstring ClothingTitle(const std::wstring& name) {
    return FormatLocalized(game_names::Text(L"confirm_unlock_clothing_title"), {PricedClothing(name).name});
}

std::wstring ClothingText(const std::wstring& name) {
    const int cost = PricedClothing(name).cost;
    // Money equal to the cost is enough: with a cost of 50, 49 picks text2 and 50 the plain text.
    // Without a current level the money counts as 0, so any cost above 0 picks text2.
    const wchar_t* key = CurrentMoney() < cost ? game_names::Text(L"confirm_unlock_clothing_text2")
                                           : game_names::Text(L"confirm_unlock_clothing_text");
    return FormatLocalized(key, {int64_t{cost}});
}

}  // namespace

// ---- ConfirmDeleteMenu ----

ConfirmDeleteMenu::ConfirmDeleteMenu(const std::wstring& profileName, ProfileMenu* profileMenu)
    : ConfirmMenu(LocalizedOrEmpty(game_names::Text(L"delete_title")),
                  FormatLocalized(game_names::Text(L"delete_text"), {profileName}), game_names::Text(L"delete_confirm"),
                  game_names::Text(L"delete_cancel"), nullptr),
      m_profileName(profileName),
      m_profileMenu(profileMenu) {}

void ConfirmDeleteMenu::OnConfirm() {
    // The screen gets no name: what goes is the profile selected there when the answer comes. The
    // pointer does not keep the screen alive, hence the check before the call.
    if (IsLiveWidget(m_profileMenu)) m_profileMenu->DeleteSelectedProfile();
    ConfirmMenu::OnConfirm();
}

// ---- ConfirmMapMenu ----

ConfirmMapMenu::ConfirmMapMenu(Widget* playScreen)
    : ConfirmMenu(LocalizedOrEmpty(game_names::Text(L"confirm_map_title")),
                  LocalizedOrEmpty(game_names::Text(L"confirm_map_text")), game_names::Text(L"confirm_map_ok"),
                  game_names::Text(L"confirm_map_cancel"), nullptr),
      m_playScreen(playScreen) {}

void ConfirmMapMenu::OnConfirm() {
    if (IsLiveWidget(m_playScreen)) {
        m_playScreen->RemoveSelf();
        // The map is one screen: a second answer must not show another.
        m_playScreen = nullptr;
        GameApp* app = GetGameApp();
        if (Board* board = app ? app->GetScriptRoot() : nullptr) board->ShowMap();
    }
    // Comes last, because closing may end this dialog: no member is touched after it.
    ConfirmMenu::OnConfirm();
}

// ---- the asked four ----

ConfirmAskedMenu::ConfirmAskedMenu(const std::wstring& title, const std::wstring& text, const std::wstring& subject,
                                   AnimationWidget* asker, const wchar_t* onConfirm)
    : ConfirmMenu(title, text, game_names::Text(L"yes"), game_names::Text(L"no"), nullptr), m_subject(subject), m_asker(asker), m_onConfirm(onConfirm) {}

void ConfirmAskedMenu::OnConfirm() {
    // m_onConfirm is kept as a bare pointer, so the text passed to the constructor must outlive
    // the dialog.
    if (IsLiveWidget(m_asker)) m_asker->LaunchAnimationByName(m_onConfirm);
    ConfirmMenu::OnConfirm();
}

// The player reads the localized name, while the subject keeps the raw level name.
ConfirmUnlockLevelMenu::ConfirmUnlockLevelMenu(const std::wstring& levelName, AnimationWidget* asker)
    : ConfirmAskedMenu(LocalizedOrEmpty(game_names::Text(L"confirm_unlock_level_title")),
                       FormatLocalized(game_names::Text(L"confirm_unlock_level_text"), {LocalizedOrEmpty(levelName)}), levelName, asker,
                       game_names::Animation(L"on_confirm_unlock_level")) {}

ConfirmUnlockClothingMenu::ConfirmUnlockClothingMenu(const std::wstring& clothingName, AnimationWidget* asker)
    : ConfirmAskedMenu(ClothingTitle(clothingName), ClothingText(clothingName), clothingName, asker,
                       game_names::Animation(L"on_confirm_unlock_clothing")) {
    // Set in the body, since the variable is stored through the base object, which must be
    // constructed first.
    SetVariable(L"clothing", PropertyValue(clothingName));
}

ConfirmSellPropMenu::ConfirmSellPropMenu(const std::wstring& propType, AnimationWidget* asker)
    : ConfirmAskedMenu(FormatLocalized(game_names::Text(L"confirm_sell_prop_title"), {PricedProp(propType).name}),
                       FormatLocalized(game_names::Text(L"confirm_sell_prop_text"), {int64_t{PricedProp(propType).cost}}), propType, asker,
                       game_names::Animation(L"on_confirm_sell_prop")) {
    SetVariable(L"prop", PropertyValue(propType));
}

// The name is shown as given, with no localization, and the same string is the subject.
ConfirmFireEmployeeMenu::ConfirmFireEmployeeMenu(const std::wstring& employeeName, AnimationWidget* asker)
    : ConfirmAskedMenu(FormatLocalized(game_names::Text(L"confirm_fire_employee_title"), {employeeName}),
                       FormatLocalized(game_names::Text(L"confirm_fire_employee_text"), {employeeName}), employeeName, asker,
                       game_names::Animation(L"on_confirm_fire_employee")) {}
