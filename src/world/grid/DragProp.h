#pragma once
#include <memory>
#include <string>

#include "world/grid/Building.h"

class ItemSelection;

// A building the player picks up, moves, turns and drops. While the shop grid has it selected it
// shows on the tiles where it would go: 'O' where it may stand, 'X' where it may not. Drops and
// cancels are reported up the tree as "start_drag", "stop_drag" and "cancel_drag".
class DragProp : public Building {
public:
    // Where a prop stood when it was selected, to go back to when it cannot stay.
    struct Placement {
        int x = 0;
        int y = 0;
        int orientation = 0;
    };

    explicit DragProp(const std::wstring& type);

    // Widget and DragWidget.
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    void StartDrag(int x, int y) override;
    void StopDrag() override;
    void DragTo(int x, int y) override;
    // GridItem.
    void RemoveFromGrid() override;
    TilePoint GetTileUnder(int dx, int dy) override;
    void SetOrientation(int orientation) override;
    void StampState(TileColumns& tiles) override;
    std::unique_ptr<GridFootprint> CreateFootprint(const ITEM_TYPE* type) override;

    // Picks the prop up by the middle of its current frame, under the pointer: only a release after
    // further movement drops it.
    virtual void BeginPlacement();
    virtual void SavePlacement();
    virtual void RestorePlacement();
    virtual bool IsSelected();

    bool IsWallMounted() const { return m_wallMounted; }
    void SetWallMounted(bool on) { m_wallMounted = on; }
    const Placement& GetSavedPlacement() const { return m_savedPlacement; }
    float GetDragStartX() const { return m_dragStartX; }
    float GetDragStartY() const { return m_dragStartY; }

protected:
    // The grid's selection; null on a grid that keeps none.
    ItemSelection* GetSelection() const;
    // Raises a drag action with the type word and this prop.
    void ReportDrag(const std::wstring& action);

    bool m_wallMounted = false;
    float m_dragStartX = 0.0f;
    float m_dragStartY = 0.0f;
    Placement m_savedPlacement;
};
