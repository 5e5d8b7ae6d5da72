#pragma once
#include <vector>

#include "core/Rect.h"
#include "world/grid/GridTile.h"

// The rectangle of tiles an item covers, anchored at its largest column and row (it covers
// columns x - width + 1 .. x and rows y - height + 1 .. y), with the item's orientation and the
// characters it stamps into the covered tiles (0: none).
class GridFootprint {
public:
    enum class StampLayer { kState, kMaterial };

    virtual ~GridFootprint() = default;

    virtual Rect GetRect() const { return Rect(x, y, width, height); }
    virtual void SetRect(int rx, int ry, int rwidth, int rheight) { SetRect(Rect(rx, ry, rwidth, rheight)); }
    virtual void SetRect(const Rect& rect);
    virtual void SetSize(int w, int h);
    virtual void SetPosition(int px, int py);
    virtual void SetOrientation(int o) { orientation = o; }
    // Turns the rectangle about its centre; any angle is brought into 0-359 first. True when the
    // covered rectangle changed.
    virtual bool Rotate(int degrees);
    // Swaps width and height in place; true when they differ now.
    virtual bool Turn(int degrees);
    virtual void StampState(TileColumns& tiles) { Stamp(tiles, StampLayer::kState); }
    virtual void StampMaterial(TileColumns& tiles) { Stamp(tiles, StampLayer::kMaterial); }
    virtual void Stamp(TileColumns& tiles, StampLayer which);

    bool Contains(int px, int py) const;
    // Whether the rectangle `inner` lies inside `outer`.
    static bool Contains(const GridFootprint& outer, const GridFootprint& inner);
    bool Overlaps(const GridFootprint& other) const;
    // For rectangles apart: whether a's item is drawn after b's.
    static bool IsInFrontOf(const GridFootprint& a, const GridFootprint& b);
    // 0-3: the side of the rectangle the tile lies on; 0 inside.
    int SideOf(TilePoint p) const;
    // The orientation an item at p takes to face the rectangle.
    int FacingFrom(TilePoint p) const { return (SideOf(p) + 2) % 4; }
    // To the nearest covered tile: Euclidean when diagonal, else along the one axis.
    float DistanceTo(TilePoint p, bool squared) const;

    wchar_t stampState = 0;
    wchar_t stampMaterial = 0;
    int orientation = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The distance between two tile points as footprints and tile filters measure it.
float TileDistance(int dx, int dy, bool squared);
