/*
 * Keeps a tile's item set in step with the items' own records, and draws the tile's material and
 * state cels around a given point. Both draw methods go through DrawCentred, which finds the
 * corner, to DrawCel, which checks the cel. The images are shared through a pointer the tile does
 * not own, so they must outlive it.
 */
#include "world/grid/GridTile.h"

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "data/GlobalValues.h"
#include "render/Graphics.h"
#include "render/Image.h"
#include "world/grid/GridItem.h"
#include "world/grid/WorldPlayedNames.h"

// Every lookup reads the ids, so an item must be alive, with its id unchanged, for as long as a
// set holds it.
bool ItemsById::operator()(const GridItem* a, const GridItem* b) const { return a->m_id < b->m_id; }

void TileImages::Load() {
    materials = AssetManager::GetImage(world_names::ImageName(L"tile_materials"));
    states = AssetManager::GetImage(world_names::ImageName(L"tile_states"));
    wallMaterials = AssetManager::GetImage(world_names::ImageName(L"wall_materials"));
    wallStates = AssetManager::GetImage(world_names::ImageName(L"wall_states"));
    // Cleared first, so that loading without a material image leaves a step of 0. A cel 64 wide
    // with an overlap of 2 gives a step of 62.
    stepWidth = stepHeight = 0;
    if (materials) {
        stepWidth = materials->GetCelWidth() - gGlobalValues.GetInt(world_names::Constant(L"grid_tile_overlap_x"));
        stepHeight = materials->GetCelHeight() - gGlobalValues.GetInt(world_names::Constant(L"grid_tile_overlap_y"));
    }
}

GridTile::GridTile(wchar_t material_, int x_, int y_, const TileImages* images)
    : material(material_), x(x_), y(y_), m_images(images) {}

// The false passed on keeps the item from notifying this tile in turn.
void GridTile::AddItem(GridItem* item, bool notify) {
    m_items.insert(item);
    if (notify) item->AddTile(this, false);
}

// The item is told while the tile still lists it, and must survive that call because the erase
// compares ids.
void GridTile::RemoveItem(GridItem* item, bool notify) {
    if (notify) item->RemoveTile(this, false);
    m_items.erase(item);
}

void GridTile::DrawCel(Graphics* g, Image* image, float px, float py, int cel) {
    if (!image) return;
    // The flag covers the whole tile: after one bad cel, a bad cel of another image goes unlogged
    // too.
    if (cel < 0 || cel >= image->CelCount()) {
        if (m_reportedCel) return;
        m_reportedCel = true;
        WriteLogLine(WideFormat(L"GridTile (%d, %d): cel %d of an image with %d cels", x, y, cel, image->CelCount()),
                     true);
        return;
    }
    g->DrawImage(image, cel, px, py,
                 FRect(0, 0, float(image->GetCelWidth()), float(image->GetCelHeight())));
}

// A negative cel means nothing to draw and returns before DrawCel could log it. A 64 by 32 cel at
// (100, 50) gets its corner at (68, 34).
void GridTile::DrawCentred(Graphics* g, Image* image, int cel, int px, int py) {
    if (cel < 0 || !image) return;
    DrawCel(g, image, float(px) - float(image->GetCelWidth()) * 0.5f, float(py) - float(image->GetCelHeight()) * 0.5f,
            cel);
}

void GridTile::DrawMaterial(Graphics* g, int px, int py) {
    DrawCentred(g, m_images ? m_images->materials : nullptr, GetMaterialCel(), px, py);
}

void GridTile::DrawState(Graphics* g, int px, int py) {
    DrawCentred(g, m_images ? m_images->states : nullptr, GetStateCel(), px, py);
}
