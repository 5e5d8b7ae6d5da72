#pragma once
#include "world/Grid.h"

class AnimationWidget;
class CORVANE_LEVEL;

// The shop's grid. Its tiles are shop tiles whose floor styles live in the level's style grid and
// whose walls join their neighbours. One item at a time is selected; a prop under the pointer
// shows the selection menu over it.
class CorvaneGrid : public Grid {
public:
    // The selection menu's z-order: above every item.
    static constexpr int kSelectionMenuZOrder = 0x100000;

    CorvaneGrid();

    void OnAddedToManager(WidgetManager* manager) override;
    void RemoveWidget(Widget* widget) override;
    void SaveToLevel() override;
    GridTile* CreateTile(wchar_t material, int x, int y) override;
    GridItem* CreateItem(const std::wstring& type) override;
    // The selected item stamps last, so its preview shows over every other.
    void RefreshTiles() override;

    // Selection.
    void SelectItem(GridItem* item);
    void DeselectItem(GridItem* item);
    void ShowSelectionMenu(GridItem* item);
    // Animated, the menu goes when its script says so; immediate, at once.
    void HideSelectionMenu(GridItem* item, bool immediate);
    GridItem* GetSelectedItem() const { return m_selectedItem; }
    AnimationWidget* GetSelectionMenu() const { return m_selectionMenu; }

    // Whether the selected item is a prop, or an employee, being dragged: shop tiles then show
    // where it may go.
    bool IsDraggingProp() const;
    bool IsDraggingEmployee() const { return false; }

    CORVANE_LEVEL* GetShopLevel() const;

protected:
    GridItem* m_selectedItem = nullptr;       // not owned
    AnimationWidget* m_selectionMenu = nullptr;  // a child, owned by the widget tree
};
