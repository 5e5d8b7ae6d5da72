#pragma once
#include <memory>
#include <string>

#include "world/grid/DragProp.h"

class CorvaneGrid;

// A bought prop: cost, delay, appeal and the orientations it may take, from its type. It shows
// the shop grid's selection menu while the pointer is over it, and keeps doors, its own and its
// neighbours', usable when it is placed.
class CorvaneProp : public DragProp {
public:
    explicit CorvaneProp(const std::wstring& type);

    // Widget and DragWidget.
    void OnAddedToManager(WidgetManager* manager) override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<CorvaneProp>> PropertyRows();
    void MouseEnter() override;
    void MouseLeave() override;
    void StartDrag(int x, int y) override;
    // TaskOwner: the shop's tasks.
    [[nodiscard]] Task* CreateTask(const std::wstring& name) override;
    // GridItem and Building.
    void SetOrientation(int orientation) override;
    std::unique_ptr<GridFootprint> CreateFootprint(const ITEM_TYPE* type) override;
    void StampDoors(TileColumns& tiles) override;
    bool CanPlaceHere() override;

    // Whether placing `placing` where it now stands would block one of this prop's doors.
    virtual bool Conflicts(CorvaneProp* placing);

    int GetCost() const { return m_cost; }
    int GetDelay() const { return m_delay; }
    int GetAppeal() const { return m_appeal; }
    int GetOrientations() const { return m_orientations; }

protected:
    // The grid as the shop's grid; null on any other.
    CorvaneGrid* GetShopGrid() const;

    int m_cost = 0;
    int m_delay = 0;
    int m_appeal = 0;
    int m_orientations = 4;
};
