#pragma once
// What the prop tests share: a shop grid with item types of the test's own, and drags over tiles.
#include "WorldRig.h"
#include "world/grid/Grid.h"
#include "world/grid/GridItem.h"

// The item types join the rig's catalogue (written to the scratch file of that name), then the
// shop grid is built.
inline CorvaneGrid* AddGridWithItems(WorldRig& rig, const char* file, const char* itemsXml) {
    EXPECT_TRUE(rig.items.ParseFile(WriteScratchFile(file, itemsXml)));
    return rig.AddGrid();
}

// Drags a held item so that its foot point lies over the tile, as the pointer's drag would.
inline void DragOver(GridItem* item, TilePoint t) {
    Grid* grid = item->GetGrid();
    const FPoint s = grid->TileToScreen(t.x, t.y);
    const float x = s.x - float(item->GetWidth()) * 0.5f + float(item->GetGrabOffsetX());
    const float y = s.y - float(item->GetHeight()) + float(grid->GetTileImages().stepHeight) * 0.5f +
                    float(item->GetGrabOffsetY());
    item->DragTo(int(x - item->GetX()), int(y - item->GetY()));
}
