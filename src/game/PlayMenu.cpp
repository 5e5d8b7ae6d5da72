/*
 * Turns action names sent up the widget tree into work on the shop grid, the player state or a
 * popup, by looking them up in one table of methods. The screen keeps a snapshot of the player's
 * levels beside the live ones: Save refreshes it, and leaving during a day copies it back, so a
 * change made during a day lasts only if Save runs after it. Methods that start a drag or ask a
 * question leave their subject in a screen variable, where the animations launched afterwards can
 * read it.
 */
#include "game/PlayMenu.h"

#include "core/DebugLog.h"
#include "data/Parser.h"
#include "game/ConfirmMenus.h"
#include "game/DraggableItems.h"
#include "game/GamePlayedNames.h"
#include "game/MainMenu.h"
#include "game/NoticeMenus.h"
#include "game/OptionsMenu.h"
#include "gamedata/PlayerState.h"
#include "gamedata/ProfileManager.h"
#include "ui/Board.h"
#include "ui/GameApp.h"
#include "world/grid/DragProp.h"
#include "world/shop/CorvaneGrid.h"
#include "world/shop/CorvaneProp.h"
#include "world/shop/Flooring.h"
#include "world/shop/Shelf.h"

// Compared in this order, each name exactly.
const PlayMenu::Action PlayMenu::kActions[] = {
    {L"main", &PlayMenu::ActMain, nullptr},
    {L"map", &PlayMenu::ActMap, nullptr},
    {L"options", &PlayMenu::ActOptions, nullptr},
    {L"save", &PlayMenu::ActSave, nullptr},
    {L"refresh_employees", &PlayMenu::ActRefreshEmployees, nullptr},
    {L"enable_props", &PlayMenu::ActEnableProps, nullptr},
    {L"disable_props", &PlayMenu::ActDisableProps, nullptr},
    {L"start_day", &PlayMenu::ActStartDay, game_names::Animation(L"on_start_day")},
    {L"stop_day", &PlayMenu::ActStopDay, game_names::Animation(L"on_stop_day")},
    {L"start_drag", &PlayMenu::ActSetDragProp, game_names::Animation(L"on_start_drag")},
    {L"stop_drag", &PlayMenu::ActSetDragProp, game_names::Animation(L"on_stop_drag")},
    {L"cancel_drag", &PlayMenu::ActCancelDrag, game_names::Animation(L"on_cancel_drag")},
    {L"build_prop", &PlayMenu::ActBuildProp, nullptr},
    {L"cancel_prop", &PlayMenu::ActCancelProp, nullptr},
    {L"rotate_prop", &PlayMenu::ActRotateProp, nullptr},
    {L"sell_prop", &PlayMenu::ActSellProp, nullptr},
    {L"restock_shelf", &PlayMenu::ActRestockShelf, nullptr},
    {L"drag_outfit", &PlayMenu::ActDragOutfit, game_names::Animation(L"on_drag_outfit")},
    {L"drag_clothing", &PlayMenu::ActDragClothing, game_names::Animation(L"on_drag_clothing")},
    {L"fire_employee", &PlayMenu::ActFireEmployee, nullptr},
    {L"unlock_clothing", &PlayMenu::ActUnlockClothing, nullptr},
    {L"complete_goal", &PlayMenu::ActCompleteGoal, game_names::Animation(L"on_goal_complete")},
    {L"show_goal_popup", &PlayMenu::ActGoalPopup, nullptr},
    {L"show_star_popup", &PlayMenu::ActStarPopup, nullptr},
    {L"show_outfit_popup", &PlayMenu::ActOutfitPopup, nullptr},
    {L"show_loan_popup", &PlayMenu::ActLoanPopup, nullptr},
    {L"show_unreachable_popup", &PlayMenu::ActUnreachablePopup, nullptr},
    {L"show_no_employees_popup", &PlayMenu::ActNoEmployeesPopup, nullptr},
    {L"show_customers_popup", &PlayMenu::ActCustomersPopup, nullptr},
    {L"show_outro", &PlayMenu::ActShowOutro, nullptr},
    {L"show_tutorial", &PlayMenu::ActShowTutorial, nullptr},
    {L"hide_tutorial", &PlayMenu::ActNothing, game_names::Animation(L"hide_tutorial")},
    {L"skip_tutorial", &PlayMenu::ActNothing, game_names::Animation(L"skip_tutorial")},
};

PlayMenu::PlayMenu() : Menu(nullptr, false, false) {
    PlayAnimationByName(game_names::Animation(L"play_menu"));
    AnimationListener::AttachWidget(this);
    m_grid = new CorvaneGrid();
    AddNamedChild(L"grid", m_grid);
    CorvanePlayerState* state = CurrentPlayerState();
    // The cast hands PropertyValue the interface pointer rather than the level's own pointer type.
    // Without a current player the variable is set from a null pointer.
    SetVariable(L"level", PropertyValue(static_cast<ExtendedPropertyInterface*>(state ? state->GetCurrentLevel() : nullptr)));
    m_snapshot = std::make_unique<CorvanePlayerState>();
    // Filled at once, so that OnRemovedFromManager has levels to copy back even before the first
    // Save.
    if (state) m_snapshot->CopyLevelsFrom(*state);
}

// Defaulted here and not in the header, where CorvanePlayerState is only forward-declared: the
// unique_ptr needs the complete type to delete the snapshot.
PlayMenu::~PlayMenu() = default;

void PlayMenu::OnAddedToManager(WidgetManager* manager) {
    Menu::OnAddedToManager(manager);
    // The base call comes first, so the items start only once the screen itself has been told of
    // its manager.
    m_grid->StartItems();
}

void PlayMenu::OnRemovedFromManager(WidgetManager* manager) {
    Menu::OnRemovedFromManager(manager);
    // Outside a day nothing is rolled back: changes made since the last Save stay in the player
    // state in memory.
    if (!m_grid->IsDay()) return;
    if (CorvanePlayerState* state = CurrentPlayerState()) state->CopyLevelsFrom(*m_snapshot);
}

// The order matters: the grid must be in the level before the snapshot copies the levels, or a
// restore would bring back an older shop. Called in the middle of a day, this makes that moment
// the one a later close returns to.
void PlayMenu::Save() {
    m_grid->SaveToLevel();
    if (CorvanePlayerState* state = CurrentPlayerState()) m_snapshot->CopyLevelsFrom(*state);
    if (gProfileManager) gProfileManager->Save();
}

void PlayMenu::HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) {
    for (const Action& row : kActions) {
        if (action != row.name) continue;
        (this->*row.act)(parameter, object);
        // Runs after the act, so the animation finds what the act stored: for "complete_goal",
        // goal_name is set before "on_goal_complete" starts. It is launched even when the act had
        // nothing to do, and the tutorial rows with ActNothing exist only for this launch.
        if (row.animation) LaunchAnimationByName(row.animation);
        return;
    }
}

// Nothing is saved on this way out, so leaving in the middle of a day loses that day. If there is
// no app or script root, the screen still closes but no main menu follows.
void PlayMenu::ActMain(const std::wstring&, const PropertyValue&) {
    RemoveSelf();
    GameApp* app = GetGameApp();
    if (Board* board = app ? app->GetScriptRoot() : nullptr) board->ShowMainMenu();
}

void PlayMenu::ActMap(const std::wstring&, const PropertyValue&) { Show(new ConfirmMapMenu(this)); }

// The argument names the variable that OptionsMenu sets to true, which lets its script tell a
// running level from the main menu.
void PlayMenu::ActOptions(const std::wstring&, const PropertyValue&) { Show(new OptionsMenu(L"in_game")); }

void PlayMenu::ActRefreshEmployees(const std::wstring&, const PropertyValue&) { m_grid->RefreshEmployees(); }

void PlayMenu::ActEnableProps(const std::wstring&, const PropertyValue&) { m_grid->EnableProps(); }

void PlayMenu::ActDisableProps(const std::wstring& category, const PropertyValue&) { m_grid->DisableProps(category); }

void PlayMenu::ActStartDay(const std::wstring&, const PropertyValue&) {
    // The snapshot and profiles.xml keep the state from before the day.
    Save();
    // Must follow Save: once the grid is in a day, closing the screen restores the snapshot, which
    // therefore has to predate the day.
    m_grid->StartDay();
}

void PlayMenu::ActStopDay(const std::wstring&, const PropertyValue&) { m_grid->StopDay(); }

// Serves both "start_drag" and "stop_drag", which differ only in their animation. The variable
// stays set after a drop, so drag_prop alone does not mean that a prop is still in hand;
// ActBuildProp also asks IsDragging.
void PlayMenu::ActSetDragProp(const std::wstring&, const PropertyValue& prop) { SetVariable(L"drag_prop", prop); }

void PlayMenu::ActCancelDrag(const std::wstring&, const PropertyValue& prop) {
    // A widget already gone resolves to null; removing one twice is harmless.
    if (DynamicWidget* widget = prop.ToWidget()) widget->RemoveSelf();
    EraseVariable(L"drag_prop");
}

void PlayMenu::ActBuildProp(const std::wstring& type, const PropertyValue& style) {
    GridItem* item = m_grid->AddItem(type, -1, -1, 1, L"");
    auto* prop = dynamic_cast<DragProp*>(item);
    // Reached with a null item or with an item of another kind. The latter is already on the grid,
    // so it is taken off again.
    if (!prop) {
        WriteLogLine(L"The play screen cannot build '" + type + L"': it is not a prop the player places", true);
        if (item) item->RemoveSelf();
        return;
    }
    // One prop in hand at a time: the one held goes first, or it would follow the pointer for good
    // (a brush is never dropped). Its going raises "cancel_drag", which settles its money.
    if (const PropertyValue* held = FindVariable(L"drag_prop"))
        if (auto* old = dynamic_cast<DragProp*>(held->ToWidget()); old && old != prop && old->IsDragging()) old->RemoveSelf();
    // Begun only after the old prop has gone, because the "cancel_drag" raised by its removal
    // erases drag_prop whichever prop it names.
    prop->BeginPlacement();
    if (auto* flooring = dynamic_cast<Flooring*>(prop)) flooring->SetStyle(style.ToInt());
    LaunchAnimationByName(game_names::Animation(L"on_build_prop"));
}

void PlayMenu::ActCancelProp(const std::wstring&, const PropertyValue&) {
    if (GridItem* selected = m_grid->GetSelectedItem()) selected->RemoveSelf();
}

void PlayMenu::ActRotateProp(const std::wstring&, const PropertyValue&) {
    // No wrapping is done here: the next number is passed on as it is, and SetOrientation has to
    // deal with one past the last.
    if (GridItem* selected = m_grid->GetSelectedItem()) selected->SetOrientation(selected->GetOrientation() + 1);
}

// The questions launch their "on_confirm_*" here without saying what they asked about, and the
// selection may have gone by then: the subject is kept in the screen's variables for them.
void PlayMenu::ActSellProp(const std::wstring&, const PropertyValue&) {
    // The cast gives null both for an empty selection and for an item that is no CorvaneProp;
    // either way no question appears and selected_prop keeps its earlier value.
    auto* prop = dynamic_cast<CorvaneProp*>(m_grid->GetSelectedItem());
    if (!prop) return;
    SetVariable(L"selected_prop", WidgetValue(prop));
    Show(new ConfirmSellPropMenu(prop->GetType(), this));
}

void PlayMenu::ActRestockShelf(const std::wstring& outfit, const PropertyValue& shelf) {
    // A shelf that has gone since the action was raised resolves to null, and the outfit is then
    // dropped without a message.
    if (auto* target = dynamic_cast<Shelf*>(shelf.ToWidget())) target->SetOutfit(outfit);
}

void PlayMenu::AddDragged(Widget* icon) {
    // Set before the icon is added, so that it joins the other children with its final depth.
    icon->SetZOrder(1024);
    AddWidget(icon);
}

void PlayMenu::ActDragOutfit(const std::wstring& outfit, const PropertyValue&) { AddDragged(new DraggableOutfit(outfit, m_grid)); }

void PlayMenu::ActDragClothing(const std::wstring& clothing, const PropertyValue&) {
    AddDragged(new DraggableClothing(clothing, this));
}

void PlayMenu::ActFireEmployee(const std::wstring& employee, const PropertyValue&) {
    // The subject is kept as a string, not as a widget value as in ActSellProp, so it stays usable
    // whatever happens to the employee's widget.
    SetVariable(L"selected_employee", PropertyValue(employee));
    Show(new ConfirmFireEmployeeMenu(employee, this));
}

void PlayMenu::ActUnlockClothing(const std::wstring& clothing, const PropertyValue&) {
    SetVariable(L"selected_clothing", PropertyValue(clothing));
    Show(new ConfirmUnlockClothingMenu(clothing, this));
}

void PlayMenu::ActCompleteGoal(const std::wstring& goal, const PropertyValue&) { SetVariable(L"goal_name", PropertyValue(goal)); }

void PlayMenu::ActGoalPopup(const std::wstring& goal, const PropertyValue&) { Show(new NoticeGoalMenu(goal)); }

void PlayMenu::ActStarPopup(const std::wstring& star, const PropertyValue&) { Show(new NoticeStarMenu(star)); }

void PlayMenu::ActOutfitPopup(const std::wstring& outfit, const PropertyValue&) { Show(new NoticeOutfitMenu(outfit)); }

void PlayMenu::ActLoanPopup(const std::wstring& amount, const PropertyValue&) {
    // Action parameters arrive as text: "500" becomes the number 500 for the notice.
    Show(new NoticeLoanMenu(Parser::StringToInt(amount)));
}

void PlayMenu::ActUnreachablePopup(const std::wstring&, const PropertyValue&) { Show(new NoticeUnreachableMenu()); }

void PlayMenu::ActNoEmployeesPopup(const std::wstring&, const PropertyValue&) { Show(new NoticeNoEmployeesMenu()); }

void PlayMenu::ActCustomersPopup(const std::wstring&, const PropertyValue&) { Show(new NoticeCustomersMenu()); }

void PlayMenu::ActShowOutro(const std::wstring&, const PropertyValue&) {
    // Saving has to come before RemoveSelf: removal during a day copies the snapshot back, and
    // only a fresh snapshot keeps what the player has just reached.
    Save();
    RemoveSelf();
    Show(new OutroMenu());
}

void PlayMenu::ActShowTutorial(const std::wstring& number, const PropertyValue&) {
    // The number is appended as text and never parsed, so "3" launches the animation named by the
    // prefix followed by 3.
    LaunchAnimationByName(std::wstring(game_names::kTutorialAction) + number);
}
