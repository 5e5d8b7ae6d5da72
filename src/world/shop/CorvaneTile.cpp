/*
 * Decides from a tile's material and state characters whether it can be walked or built on, and
 * which cels draw it. UpdateWallMask must have run before GetStateCel can pick a joined low wall
 * cel or IsStraightWall can recognise a wall, and again after a neighbour's material changes.
 * Walls have no material cel, so DrawState falls back to their variant when no state cel applies.
 * The grid is asked only whether a prop or an employee is being dragged.
 */
#include "world/shop/CorvaneTile.h"

#include "render/Graphics.h"
#include "render/Image.h"
#include "world/shop/CorvaneGrid.h"

namespace {

bool IsLower(wchar_t c) { return c >= L'a' && c <= L'z'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

CorvaneTile::CorvaneTile(wchar_t material_, int x_, int y_, const TileImages* images, const CorvaneGrid* grid)
    : GridTile(material_, x_, y_, images), m_grid(grid) {}

float CorvaneTile::GetCost() const { return state == L'o' ? 8.0f : 1.0f; }

// Upper-case materials such as 'H' and 'L' are impassable in every state; on the others only 'x'
// blocks, not 'X'.
bool CorvaneTile::IsPassable() const { return state != L'x' && IsLower(material); }

bool CorvaneTile::IsBuildable() const {
    if (state == L'x' || state == L'X' || state == L'c' || state == L'g' || IsDigit(state)) return false;
    return material == L'o';
}

bool CorvaneTile::HasMaterialCel() const {
    return material == L'L' || material == L'e' || material == L'g' || material == L'o' || material == L'x';
}

bool CorvaneTile::IsStraightWall() const {
    return material == L'H' && state != L'x' && state != L'X' && wallDirection >= 0;
}

int CorvaneTile::GetMaterialCel() const { return HasMaterialCel() ? variant : -1; }

int CorvaneTile::GetStateCel() const {
    if (!HasMaterialCel() && !IsWall()) return -1;
    // Joined low wall cels follow the state cels 0 to 5: mask 3 has index 0 and gives 6, mask 15
    // has index 10 and gives 16. Without an equal neighbour the index is -1, which gives 5.
    if (material == L'L' && state != L'X' && state != L'O' && state != L'g') return wallMask + 6;
    // Rules 3 and 4 show a highlight only while the matching item is dragged; otherwise the
    // tile's own state decides.
    if (material == L'x' || material == L'e' || state == L'c' || IsDigit(state)) {
        if (m_grid && m_grid->IsDraggingProp()) return 0;
    }
    if ((state == L'e' || state == L'g') && IsLower(material)) {
        if (m_grid && m_grid->IsDraggingEmployee()) return 3;
    }
    switch (state) {
        case L'X': return 0;
        case L'O': return 1;
        case L'C': return 2;
        case L'E': return 3;
        case L'g': return 4;
        case L'F': return 5;
        default: return -1;
    }
}

void CorvaneTile::DrawMaterial(Graphics* g, int px, int py) {
    g->SetBatching(false);
    GridTile::DrawMaterial(g, px, py);
}

void CorvaneTile::DrawState(Graphics* g, int px, int py) {
    if (!IsWall()) {
        GridTile::DrawState(g, px, py);
        return;
    }
    g->SetBatching(false);
    if (!m_images) return;
    Image* image = m_images->wallStates;
    int cel = GetStateCel();
    if (!image || cel < 0 || cel >= image->CelCount()) {
        image = m_images->wallMaterials;
        cel = variant;
    }
    if (!image || cel < 0) return;
    // Centred on px with the bottom edge half a step below py, so a taller cel grows upwards.
    DrawCel(g, image, float(px) - float(image->GetCelWidth()) * 0.5f,
            float(py) - float(image->GetCelHeight()) + float(m_images->stepHeight) * 0.5f, cel);
}

void CorvaneTile::UpdateWallMask(const TileColumns& tiles) {
    if (material != L'L' && material != L'H') return;
    const auto same = [&](int nx, int ny) {
        // Columns may differ in length, so ny is checked against its own column; a place off the
        // grid counts as no neighbour.
        if (nx < 0 || ny < 0 || nx >= int(tiles.size()) || ny >= int(tiles[nx].size())) return false;
        const GridTile* t = tiles[nx][ny];
        return t && t->material == material;
    };
    int mask = 0;
    if (same(x, y - 1)) mask |= 1;
    if (same(x, y + 1)) mask |= 2;
    if (same(x - 1, y)) mask |= 4;
    if (same(x + 1, y)) mask |= 8;
    // An end piece with one neighbour becomes a straight one, which also keeps single-bit masks
    // from WallCelIndex.
    if (mask == 1 || mask == 2) mask = 3;
    if (mask == 4 || mask == 8) mask = 12;
    wallDirection = -1;
    if (material == L'H') {
        if (mask == 3) wallDirection = 1;
        if (mask == 12) wallDirection = 2;
    }
    wallMask = WallCelIndex(mask);
}

// The tests must run from the highest down, each on the mask already lowered: 9 goes through 8, 7,
// 6 and 5 to return 4, and 3 goes through 2 and 1 to return 0.
int CorvaneTile::WallCelIndex(int mask) {
    // Masks 1, 2, 4 and 8 never occur (they became 3 and 12): removing them packs the cels.
    if (mask > 8) --mask;
    if (mask > 4) --mask;
    if (mask > 2) --mask;
    if (mask > 1) --mask;
    return mask - 1;
}

int CorvaneTile::DecodeVariant(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'z') return c - L'a' + 10;
    if (c >= L'A' && c <= L'Z') return c - L'A' + 36;
    return -1;
}

// Values 0 to 61 survive a round trip through DecodeVariant; any other comes back as -1.
wchar_t CorvaneTile::EncodeVariant(int v) {
    if (v < 0 || v > 61) return L'_';
    if (v < 10) return wchar_t(L'0' + v);
    if (v < 36) return wchar_t(L'a' + v - 10);
    return wchar_t(L'A' + v - 36);
}
