#pragma once
#include <memory>
#include <string>

#include "ui/Menu.h"

class CorvaneGrid;
class CorvanePlayerState;

// The shop screen on which a level is played: the shop grid, and the player's levels as they stood
// at the last save. The grid, its props and the dragged icons reach it through HandleAction, up
// the tree; each action it knows acts on the grid, the player state or the popups and launches its
// "on_*" animation on the screen, which the content defines.
class PlayMenu : public Menu {
public:
    PlayMenu();
    ~PlayMenu() override;

    // Widget and AnimationWidget.
    void OnAddedToManager(WidgetManager* manager) override;
    // Closed during a day, the day is discarded: the levels come back from the last save.
    void OnRemovedFromManager(WidgetManager* manager) override;
    // Actions the screen does not know are dropped, not passed to the parent.
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override;

    // The grid into the current level, the snapshot from the player state, then profiles.xml.
    void Save();

    CorvaneGrid* GetGrid() const { return m_grid; }
    const CorvanePlayerState* GetSnapshot() const { return m_snapshot.get(); }

    // One row of the event table.
    struct Action {
        const wchar_t* name;
        void (PlayMenu::*act)(const std::wstring& parameter, const PropertyValue& object);
        // Launched on the screen after the act; null for none.
        const wchar_t* animation;
    };

private:
    void ActMain(const std::wstring&, const PropertyValue&);
    void ActMap(const std::wstring&, const PropertyValue&);
    void ActOptions(const std::wstring&, const PropertyValue&);
    void ActSave(const std::wstring&, const PropertyValue&) { Save(); }
    void ActRefreshEmployees(const std::wstring&, const PropertyValue&);
    void ActEnableProps(const std::wstring&, const PropertyValue&);
    void ActDisableProps(const std::wstring& category, const PropertyValue&);
    void ActStartDay(const std::wstring&, const PropertyValue&);
    void ActStopDay(const std::wstring&, const PropertyValue&);
    void ActSetDragProp(const std::wstring&, const PropertyValue& prop);
    void ActCancelDrag(const std::wstring&, const PropertyValue& prop);
    // Launches "on_build_prop" itself: only once a prop is in hand.
    void ActBuildProp(const std::wstring& type, const PropertyValue& style);
    void ActCancelProp(const std::wstring&, const PropertyValue&);
    void ActRotateProp(const std::wstring&, const PropertyValue&);
    void ActSellProp(const std::wstring&, const PropertyValue&);
    void ActRestockShelf(const std::wstring& outfit, const PropertyValue& shelf);
    void ActDragOutfit(const std::wstring& outfit, const PropertyValue&);
    void ActDragClothing(const std::wstring& clothing, const PropertyValue&);
    void ActFireEmployee(const std::wstring& employee, const PropertyValue&);
    void ActUnlockClothing(const std::wstring& clothing, const PropertyValue&);
    void ActCompleteGoal(const std::wstring& goal, const PropertyValue&);
    void ActGoalPopup(const std::wstring& goal, const PropertyValue&);
    void ActStarPopup(const std::wstring& star, const PropertyValue&);
    void ActOutfitPopup(const std::wstring& outfit, const PropertyValue&);
    void ActLoanPopup(const std::wstring& amount, const PropertyValue&);
    void ActUnreachablePopup(const std::wstring&, const PropertyValue&);
    void ActNoEmployeesPopup(const std::wstring&, const PropertyValue&);
    void ActCustomersPopup(const std::wstring&, const PropertyValue&);
    void ActShowOutro(const std::wstring&, const PropertyValue&);
    void ActShowTutorial(const std::wstring& number, const PropertyValue&);
    void ActNothing(const std::wstring&, const PropertyValue&) {}
    // The icon goes above the screen's other children.
    void AddDragged(Widget* icon);

    static const Action kActions[];

    CorvaneGrid* m_grid;  // a child, owned by the widget tree
    std::unique_ptr<CorvanePlayerState> m_snapshot;
};
