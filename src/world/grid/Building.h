#pragma once
#include <memory>
#include <string>
#include <vector>

#include "world/grid/GridItem.h"

// A tile from which people use a building, with its code: 'e' doors are alternatives (one must stay
// usable), any other code must stay clear.
struct Door {
    int x = 0;
    int y = 0;
    wchar_t code = 0;
};

// A grid item with doors. The doors start at the type's templates and move, turn and mirror with
// the footprint, so they keep their place relative to it.
class Building : public GridItem {
public:
    explicit Building(const std::wstring& type);
    ~Building() override;

    // Widget and GridItem.
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<Building>> PropertyRows();
    void OnAddedToManager(WidgetManager* manager) override;
    void OnRemovedFromManager(WidgetManager* manager) override;
    void StampState(TileColumns& tiles) override;
    std::unique_ptr<GridFootprint> CreateFootprint(const ITEM_TYPE* type) override;
    void AssignTiles() override;
    void MoveToTile(TilePoint p) override;
    // True when the footprint changed or the building has doors.
    bool RotateFootprint(int degrees) override;
    // Mirrors the doors across the diagonal through the footprint's corner.
    bool TurnFootprint(int degrees) override;

    virtual bool CanPlaceHere();
    virtual std::unique_ptr<Door> CreateDoor(TilePoint p, wchar_t code);
    // Each coded door inside the array stamps its code into its tile's state.
    virtual void StampDoors(TileColumns& tiles);

    // The first door at p with that code, any code when code is 0; null when none.
    const Door* FindDoor(TilePoint p, wchar_t code) const;
    const std::vector<std::unique_ptr<Door>>& GetDoors() const { return m_doors; }

    std::vector<TilePoint> GetDoorPoints() const;
    void SetDoorPoints(const std::vector<TilePoint>& points);

protected:
    void ShiftDoors(int dx, int dy);

    std::vector<std::unique_ptr<Door>> m_doors;
};

// The tile array's tile at p; null outside it.
GridTile* TileAt(TileColumns& tiles, TilePoint p);
