#pragma once
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/AssetSet.h"
#include "world/grid/Grid.h"
#include "world/grid/ItemSelection.h"

class AnimationWidget;
class CORVANE_LEVEL;
class Employee;
class Image;
class Reminder;

// The shop's grid. Its tiles are shop tiles whose floor styles live in the level's style grid and
// whose walls join their neighbours. One item at a time is selected; a prop under the pointer
// shows the selection menu over it.
class CorvaneGrid : public Grid, public ItemSelection {
public:
    // The selection menu's z-order: above every item.
    static constexpr int kSelectionMenuZOrder = 0x100000;

    CorvaneGrid();
    ~CorvaneGrid() override;

    void OnAddedToManager(WidgetManager* manager) override;
    void RemoveWidget(Widget* widget) override;
    void SaveToLevel() override;
    GridTile* CreateTile(wchar_t material, int x, int y) override;
    // The shop's tasks.
    [[nodiscard]] Task* CreateTask(const std::wstring& name) override;
    GridItem* CreateItem(const std::wstring& type) override;
    // The selected item stamps last, so its preview shows over every other.
    void RefreshTiles() override;

    // Selection.
    void SelectItem(GridItem* item) override;
    void DeselectItem(GridItem* item) override;
    void ShowSelectionMenu(GridItem* item);
    // Animated, the menu goes when its script says so; immediate, at once.
    void HideSelectionMenu(GridItem* item, bool immediate);
    GridItem* GetSelectedItem() const override { return m_selectedItem; }
    AnimationWidget* GetSelectionMenu() const { return m_selectionMenu; }

    // Whether the selected item is a prop, or an employee, being dragged: shop tiles then show
    // where it may go.
    bool IsDraggingProp() const;
    bool IsDraggingEmployee() const;

    CORVANE_LEVEL* GetShopLevel() const;

    // ---- The day: its clock, the customer loader, the props, the employees, the goals ----

    // Widget and Grid.
    void Update() override;
    // Its update checks the goals and drops reminders left over: busy while a goal is met and not
    // yet told, a reminder is left over or the customer loader runs.
    int OwnQuietTicks() const override;
    void UpdateUnlessPaused() override;
    void OnRemovedFromManager(WidgetManager* manager) override;
    float* FindAnimatableProperty(const std::wstring& name, int& bits) override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<CorvaneGrid>> PropertyRows();
    void StartItems() override;
    void OnGoalComplete(LEVEL_GOAL& goal) override;

    // Props ignore the mouse, the employees are placed again, the customers' assets load.
    void StartDay();
    // The day counter goes up, shelves empty, customers leave, the level's task starts again.
    void StopDay();
    void EnableProps();
    // Props of that category stay clickable but cannot be dragged; every other prop ignores the
    // mouse.
    void DisableProps(const std::wstring& category);
    // The hired employees of the level, placed anew.
    void RefreshEmployees();
    // When on, the first update after StartDay blocks until the customer loader has ended, so the
    // level's task restarts on the same tick in every run. Off in the game.
    void SetWaitForLoader(bool wait) { m_waitForLoader = wait; }

    bool IsDay() const { return m_isDay; }
    float GetDayTimer() const { return m_dayTimer; }
    // A loader thread was started and its end not yet taken up by an update.
    bool IsLoaderPending() const { return m_loaderStarted; }
    const AssetSet& GetCustomerAssets() const { return m_customerAssets; }
    int GetAppeal();
    int CountShelves();
    int CountEmptyShelves();
    // Every door of a shelf, changing room or cash register but the 'e' ones can be walked to
    // from a random entrance tile ('a'), a selected prop not in hand standing where it stands.
    // Without doors to reach it holds; without an entrance it does not.
    bool IsReachable();

    // One reminder per target, added to the grid's parent; a second replaces the first. It goes
    // when its target leaves the tree. Null when the grid has no parent.
    Reminder* AddReminder(Widget* target, Image* icon, Image* arrow, const std::wstring& animation);
    void RemoveReminder(Widget* target);
    // The target's reminder while it lives.
    Reminder* GetReminder(const Widget* target) const;

protected:
    // The items of category "ornament", "decoration" or "shelf".
    void FindProps(std::vector<GridItem*>& out);
    void RemoveItemsOfCategory(const std::wstring& category);
    void RemoveEmployees() { RemoveItemsOfCategory(L"employee"); }
    // A fresh task named after the level, at the customary priority.
    void RestartLevelTask();

    // The level's employee record that RefreshEmployees is placing; CreateItem reads it.
    int m_employeeIndex = 0;

private:
    // A reminder as it was when made: checked among the live widgets before use.
    struct LiveReminder {
        Reminder* reminder;
        int id;
        Reminder* Get() const;
    };

    // A new employee with the name and tables of the record RefreshEmployees is placing.
    Employee* CreateEmployee(const std::wstring& type);
    void DropOrphanedReminders();
    // The level's style grid rewritten from the tiles.
    void SaveStyles();
    // IsReachable over the tiles' states as they stand.
    bool IsReachableOnTiles();
    void StartLoader();
    // Asks a running loader to stop and waits for it; its end is then not taken up.
    void StopLoader();
    void ReleaseCustomerAssets();
    // The end of a finished loader, taken up on the main thread.
    void TakeUpLoaderEnd();

    float m_dayTimer = 0.0f;
    bool m_isDay = false;
    bool m_waitForLoader = false;
    bool m_loaderStarted = false;
    // Written by the loader thread, read by the main thread; m_customerAssets is the loader's alone
    // until it is joined.
    std::atomic<bool> m_loaderDone{true};
    std::atomic<bool> m_loaderStop{true};
    std::thread m_loader;
    AssetSet m_customerAssets;
    // By the target's widget id.
    std::map<int, LiveReminder> m_reminders;
protected:
    GridItem* m_selectedItem = nullptr;       // not owned
    AnimationWidget* m_selectionMenu = nullptr;  // a child, owned by the widget tree
};
