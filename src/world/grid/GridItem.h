#pragma once
#include <memory>
#include <set>
#include <string>

#include "core/Rect.h"
#include "world/grid/DragWidget.h"
#include "world/grid/GridFootprint.h"
#include "world/grid/GridTile.h"
#include "world/grid/Task.h"

class Grid;
class ITEM_TYPE;

// Anything that stands on the grid: a footprint saying which tiles it covers and which way it
// faces, the tiles it covers, its type, category and action words, and an image whose cel columns
// show its orientations. It decides its own draw order against other items.
class GridItem : public DragWidget, public TaskOwner {
public:
    // What the depth test reads of an item, taken once per sort.
    struct DepthKey {
        float minX = 0, maxX = 0, bottom = 0;
        const GridFootprint* footprint = nullptr;
        int id = 0;
    };

    explicit GridItem(const std::wstring& type);
    ~GridItem() override;

    // DragWidget.
    void StartDrag(int x, int y) override;
    void StopDrag() override;
    // Widget.
    void OnAddedToManager(WidgetManager* manager) override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<GridItem>> PropertyRows();

    // TaskOwner: the item's tasks work on its grid.
    [[nodiscard]] Task* CreateTask(const std::wstring& name) override;

    virtual void SetItemImage(Image* image);
    virtual void SetGrid(Grid* grid) { m_grid = grid; }
    virtual void RemoveFromGrid() { ClearTiles(true); }
    virtual void StartTask() {}
    virtual void AddTile(GridTile* tile, bool notify);
    virtual void RemoveTile(GridTile* tile, bool notify);
    virtual void ClearTiles(bool notify);
    virtual bool HasTile(GridTile* tile) const { return m_tiles.contains(tile); }
    virtual void StampState(TileColumns& tiles);
    virtual void StampMaterial(TileColumns& tiles);
    // Whether this item must be drawn after the other.
    virtual bool IsInFrontOf(GridItem* other);
    // True when the footprint changed.
    virtual bool RotateBy(int degrees);
    virtual void FaceItem(GridItem* item, bool toward);
    virtual TilePoint GetTileUnder(int dx, int dy);
    // The tile a drop lands on: the one under the foot point.
    virtual TilePoint GetDropTile() { return GetTileUnder(0, 0); }
    virtual Rect GetFootprintRect();
    virtual TilePoint GetTilePosition();
    virtual int GetOrientation();
    virtual void SetTilePosition(int col, int row) { MoveToTile(TilePoint{col, row}); }
    virtual void MoveToTile(TilePoint p);
    virtual void FaceDirection(int dx, int dy);
    virtual void SetOrientation(int orientation);
    virtual void SetAction(const std::wstring& action);
    // The widest and deepest footprint a type may give; larger sizes are held to it and logged.
    static constexpr int kMaxFootprintSide = 64;
    virtual std::unique_ptr<GridFootprint> CreateFootprint(const ITEM_TYPE* type);
    virtual Image* LoadImage();
    virtual void UpdateFrame();
    virtual void AssignTiles();
    virtual bool RotateFootprint(int degrees) { return GetFootprint().Rotate(degrees); }
    virtual bool TurnFootprint(int degrees) { return GetFootprint().Turn(degrees); }

    // The key of this item now; the box in its grid's coordinates.
    DepthKey GetDepthKey();
    // The depth test over two keys: true when a is drawn after b.
    static bool DrawsAfter(const DepthKey& a, const DepthKey& b);

    // Made on demand for an item that was placed before it entered the widget tree.
    GridFootprint& GetFootprint();
    Grid* GetGrid() const { return m_grid; }
    const std::wstring& GetType() const { return m_type; }
    const std::wstring& GetCategory() const { return m_category; }
    const std::wstring& GetAction() const { return m_action; }
    bool IsOverlay() const { return m_overlay; }
    bool IsAutoFlip() const { return m_autoFlip; }
    int GetFirstFrame() const { return m_firstFrame; }
    const CoveredTileSet& GetTiles() const { return m_tiles; }

protected:
    // The catalogue's record of the type word; logged once when it has none.
    const ITEM_TYPE* FindType();

    std::wstring m_category;
    std::wstring m_type;
    bool m_overlay = false;
    Grid* m_grid = nullptr;
    CoveredTileSet m_tiles;
    std::unique_ptr<GridFootprint> m_footprint;
    std::wstring m_action;
    int m_firstFrame = 0;
    bool m_autoFlip = false;
    bool m_reportedType = false;
};
