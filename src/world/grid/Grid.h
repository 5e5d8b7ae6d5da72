#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "world/grid/DragWidget.h"
#include "world/grid/GridFilter.h"
#include "world/grid/GridFootprint.h"
#include "world/grid/GridProjection.h"
#include "world/grid/GridTile.h"
#include "world/grid/Task.h"

class GridItem;
class LEVEL;
class LEVEL_GOAL;
class LEVEL_ITEM;
class PathMover;

// The steps of a walk, front first: the start is not in it, the final tile is.
using TilePath = std::deque<TilePoint>;

// The shop floor widget: the tiles, the items standing on them (its children), the isometric
// projection, the items' draw order, the finders and the goal check. Built from the current level
// when it enters the widget tree and written back into it when it leaves.
class Grid : public DragWidget, public TaskOwner, public GridProjection {
public:
    // The z-order of a lifted or invisible item: above every sorted one.
    static constexpr int kLiftedZOrder = 0x100000;

    Grid();
    ~Grid() override;

    // Widget.
    void RemoveWidget(Widget* widget) override;
    void Update() override;
    // Busy while goals or tiles wait for their check on the next tick.
    int OwnQuietTicks() const override;
    void Draw(Graphics* g) override;
    void OnAddedToManager(WidgetManager* manager) override;
    void OnRemovedFromManager(WidgetManager* manager) override;

    // TaskOwner: the grid's tasks work on it.
    [[nodiscard]] Task* CreateTask(const std::wstring& name) override;

    virtual void StartItems();
    virtual void SaveToLevel();
    virtual GridItem* AddLevelItem(const LEVEL_ITEM& record);
    virtual GridItem* AddItem(const std::wstring& type, int col, int row, int orientation, const std::wstring& action);
    // AddItem where the item's whole footprint lies on the grid; elsewhere the item is left out
    // with a log line naming the level and the item, and null comes back. Items from the level
    // and from scripts come in this way; a prop the player is about to place starts off the grid.
    GridItem* AddItemOnGrid(const std::wstring& type, int col, int row, int orientation, const std::wstring& action);
    virtual GridTile* CreateTile(wchar_t material, int x, int y);
    virtual GridItem* CreateItem(const std::wstring& type);
    virtual std::unique_ptr<LEVEL_ITEM> MakeLevelItem(GridItem* item);
    virtual std::unique_ptr<LEVEL_ITEM> NewLevelItem(const std::wstring& type);
    // Every material, then every state: no state cel is covered by a neighbour's floor.
    virtual void DrawTiles(Graphics* g);
    virtual void SortItemsByDepth();
    virtual void RefreshTiles();
    virtual void CheckGoals();
    // Whether CheckGoals would now complete a goal: the player's metrics may change on any tick.
    bool AnyGoalDue() const;
    virtual void OnGoalComplete(LEVEL_GOAL& goal) {}

    GridTile* GetTile(int x, int y) const;  // null outside the grid
    bool IsTilePassable(int x, int y) const;
    // The rectangle anchored at its largest corner (x, y) lies inside the grid.
    bool RectInGrid(int x, int y, int width, int height) const;
    bool CanPlace(const GridFootprint& footprint) const;
    // out[0] is the preferred candidate; without a filter, every one in order.
    void FindItems(std::vector<GridItem*>& out, GridItemFilter* filter);
    GridItem* FindItem(GridItemFilter* filter, bool random);
    void FindTiles(std::vector<GridTile*>& out, GridTileFilter* filter);
    GridTile* FindTile(GridTileFilter* filter, bool random);

    // The search over the tiles: to the goal tile, or to the goal count-th tile the filter accepts,
    // both tested as a tile leaves the open set. A mover's CanEnter replaces the tiles'
    // IsPassable. Empty when nothing is reached, when the search ends on the start, or when the
    // start lies outside the grid. The open set's order: by g + h, then by row, then by column;
    // two tiles never tie.
    void FindPath(TilePath& result, TilePoint start, std::optional<TilePoint> goal, GridTileFilter* goalFilter,
                  PathMover* mover, unsigned goalCount);
    void FindPathToTile(TilePath& result, TilePoint start, TilePoint goal, PathMover* mover);
    void FindPathToFilter(TilePath& result, TilePoint start, GridTileFilter* filter, PathMover* mover, unsigned count);
    // The search's estimate: straight-line distance to the goal, 0 without one.
    static float TileDistance(TilePoint a, std::optional<TilePoint> goal);

    void SetDepthDirty() { m_depthDirty = true; }
    void SetTilesDirty() { m_tilesDirty = true; }
    void SetGoalsDirty() { m_goalsDirty = true; }
    bool IsDepthDirty() const { return m_depthDirty; }
    bool IsTilesDirty() const { return m_tilesDirty; }
    const std::vector<GridItem*>& GetItems() const { return m_items; }
    TileColumns& GetTiles() { return m_tiles; }
    const TileImages& GetTileImages() const { return m_images; }
    int GetCols() const { return m_cols; }
    int GetRows() const { return m_rows; }
    LEVEL* GetLevel() const { return m_level; }
    wchar_t GetDefaultState() const { return m_defaultState; }

protected:
    // Tiles go while items may still point at them: each item forgets its tiles first.
    void DeleteTiles();

    wchar_t m_defaultState = L'_';
    TileColumns m_tiles;
    std::vector<GridItem*> m_items;
    int m_cols = 0;
    int m_rows = 0;
    bool m_depthDirty = false;
    bool m_tilesDirty = false;
    bool m_goalsDirty = false;
    bool m_itemsStarted = false;
    TileImages m_images;
    LEVEL* m_level = nullptr;  // the player's current level when the grid was built; not owned

private:
    // A tile's state in the path search, in one array by tile index (column by column), so that a
    // neighbour's state is read without going through its tile. A node whose mark is below the
    // current search's was not reached by it: nothing is reset between searches.
    struct SearchNode {
        float g = 0;       // cost so far
        float leave = 0;   // the tile's cost to leave, read when the search first reaches it
        uint32_t parent = 0;  // the node the best way came from; the start's is itself
        uint32_t mark = 0;    // the search's mark plus kSearchOpen / kSearchClosed / kSearchBlocked
    };
    static constexpr uint32_t kSearchOpen = 0, kSearchClosed = 1, kSearchBlocked = 2, kSearchMarks = 4;
    // An open tile of the path search as it went in: a tile improved later goes in again, and the
    // older entry no longer matches the node's g.
    struct OpenEntry {
        uint64_t key;  // g + h above the tile's rank by row and column: the open set's order as one number
        float g;
        uint32_t node;
    };
    static_assert(sizeof(OpenEntry) == 16, "four children of the open heap share a cache line");
    // Buffers of the path search, kept between searches.
    std::vector<SearchNode> m_searchNodes;
    std::vector<OpenEntry> m_searchOpen;
    uint32_t m_searchMark = 0;
    // Buffers of the depth sort, kept between frames.
    std::vector<int> m_sortEdges, m_sortEdgeStart, m_sortIncoming, m_sortQueue;
};
