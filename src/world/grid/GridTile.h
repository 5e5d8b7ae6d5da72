#pragma once
#include <set>
#include <vector>

class Graphics;
class GridItem;
class Image;

// Tile coordinates: column and row.
struct TilePoint {
    int x = 0;
    int y = 0;
    bool operator==(const TilePoint&) const = default;
};

// Items on a tile in creation order, so that two runs search and draw alike.
struct ItemsById {
    bool operator()(const GridItem* a, const GridItem* b) const;
};
using TileItemSet = std::set<GridItem*, ItemsById>;

// The images every tile of a grid draws from, with the tile step derived from the material cels.
// A grid loads them when it is built and forgets them with itself.
struct TileImages {
    Image* materials = nullptr;
    Image* states = nullptr;
    Image* wallMaterials = nullptr;
    Image* wallStates = nullptr;
    int stepWidth = 0;
    int stepHeight = 0;

    // By name through the asset manager; the step from "grid_tile_overlap_x" and "_y".
    void Load();
};

// One cell of the grid: a material and a state character and the items standing on it (which it
// does not own).
class GridTile {
public:
    GridTile(wchar_t material, int x, int y, const TileImages* images);
    virtual ~GridTile() = default;

    virtual void AddItem(GridItem* item, bool notify);
    virtual void RemoveItem(GridItem* item, bool notify);
    virtual bool HasItem(GridItem* item) const { return m_items.contains(item); }
    virtual const TileItemSet& GetItems() const { return m_items; }
    virtual void DrawMaterial(Graphics* g, int x, int y);
    virtual void DrawState(Graphics* g, int x, int y);
    virtual float GetCost() const { return 1.0f; }
    virtual bool IsPassable() const { return false; }
    virtual bool IsBuildable() const { return false; }
    // The whole cel with its top-left corner at (x, y); a cel the image lacks draws nothing (logged).
    virtual void DrawCel(Graphics* g, Image* image, float x, float y, int cel);
    virtual int GetMaterialCel() const { return material == L'X' ? 0 : -1; }
    virtual int GetStateCel() const { return state == L'X' ? 0 : -1; }

    // Forgets the items without telling them: for a grid that drops its tiles.
    void ForgetItems() { m_items.clear(); }

    wchar_t material;
    wchar_t state = L'_';
    int x;
    int y;

protected:
    // The cel centred on the point.
    void DrawCentred(Graphics* g, Image* image, int cel, int x, int y);

    const TileImages* m_images;
    TileItemSet m_items;
    // A cel the image lacks is told once per tile, not every frame.
    bool m_reportedCel = false;
};

using TileColumns = std::vector<std::vector<GridTile*>>;

// An item's covered tiles by coordinates, so that two runs release and search alike.
struct TilesByPosition {
    bool operator()(const GridTile* a, const GridTile* b) const {
        return a->x != b->x ? a->x < b->x : a->y < b->y;
    }
};
using CoveredTileSet = std::set<GridTile*, TilesByPosition>;
