#pragma once
#include "world/Grid.h"
#include "world/GridItem.h"

// Drags a held item so that its foot point lies over the tile, as the pointer's drag would.
inline void DragOver(GridItem* item, TilePoint t) {
    Grid* grid = item->GetGrid();
    const FPoint s = grid->TileToScreen(t.x, t.y);
    const float x = s.x - float(item->GetWidth()) * 0.5f + float(item->GetGrabOffsetX());
    const float y = s.y - float(item->GetHeight()) + float(grid->GetTileImages().stepHeight) * 0.5f +
                    float(item->GetGrabOffsetY());
    item->DragTo(int(x - item->GetX()), int(y - item->GetY()));
}
