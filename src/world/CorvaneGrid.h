#pragma once
#include "world/Grid.h"

class CORVANE_LEVEL;

// The shop's grid. Its tiles are shop tiles whose floor styles live in the level's style grid and
// whose walls join their neighbours.
class CorvaneGrid : public Grid {
public:
    CorvaneGrid();

    void OnAddedToManager(WidgetManager* manager) override;
    void SaveToLevel() override;
    GridTile* CreateTile(wchar_t material, int x, int y) override;
    // The shop's tasks.
    [[nodiscard]] Task* CreateTask(const std::wstring& name) override;

    // Whether the selected item is a prop, or an employee, being dragged: shop tiles then show
    // where it may go.
    bool IsDraggingProp() const { return false; }
    bool IsDraggingEmployee() const { return false; }

    CORVANE_LEVEL* GetShopLevel() const;
};
