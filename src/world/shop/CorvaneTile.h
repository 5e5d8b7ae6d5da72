#pragma once
#include "world/grid/GridTile.h"

class CorvaneGrid;

// A shop tile: a floor style (variant) choosing its material cel, and the wall mask by which
// walls and low walls join their neighbours.
class CorvaneTile : public GridTile {
public:
    CorvaneTile(wchar_t material, int x, int y, const TileImages* images, const CorvaneGrid* grid);

    void DrawMaterial(Graphics* g, int x, int y) override;
    void DrawState(Graphics* g, int x, int y) override;
    float GetCost() const override;
    bool IsPassable() const override;
    bool IsBuildable() const override;
    int GetMaterialCel() const override;
    int GetStateCel() const override;

    virtual bool IsStraightWall() const;
    virtual bool HasMaterialCel() const;
    virtual bool IsWall() const { return material == L'H'; }
    // Only for 'L' and 'H' tiles; the others keep their values.
    virtual void UpdateWallMask(const TileColumns& tiles);

    // The base-62 floor style digits: '0'-'9', 'a'-'z', 'A'-'Z'.
    static int DecodeVariant(wchar_t c);
    static wchar_t EncodeVariant(int variant);  // '_' outside 0-61
    // The wall cel index of a neighbour mask (bit 1 y - 1, 2 y + 1, 4 x - 1, 8 x + 1).
    static int WallCelIndex(int mask);

    int variant = 0;
    int wallDirection = -1;
    int wallMask = 0;

private:
    const CorvaneGrid* m_grid;
};
