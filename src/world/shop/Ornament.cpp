/*
 * Accepts a drop only where every tile of the footprint is a straight wall, and turns the piece to
 * suit the wall tile at its position. Each drag move and each stop runs the base step first, so
 * FaceWall reads the position that step left.
 */
#include "world/shop/Ornament.h"

#include "world/grid/Grid.h"
#include "world/shop/CorvaneTile.h"

Ornament::Ornament(const std::wstring& type) : CorvaneProp(type) {
    m_wallMounted = true;
    SetAlphaHitTest(false);
}

void Ornament::MouseLeave() {
    CorvaneProp::MouseLeave();
    SetAlphaHitTest(false);
}

bool Ornament::CanPlaceHere() {
    if (!m_grid) return false;
    const GridFootprint& f = GetFootprint();
    if (!m_grid->RectInGrid(f.x, f.y, f.width, f.height)) return false;
    // The footprint's x and y are its highest tile, so the loops count up to them: width 2 at x 5
    // checks 4 and 5.
    for (int x = f.x - f.width + 1; x <= f.x; ++x)
        for (int y = f.y - f.height + 1; y <= f.y; ++y) {
            const auto* tile = dynamic_cast<const CorvaneTile*>(m_grid->GetTile(x, y));
            if (!tile || !tile->IsStraightWall()) return false;
        }
    return true;
}

void Ornament::FaceWall() {
    // A drop outside the grid has removed the ornament: it must not take tiles again.
    if (!m_grid || GetParent() != m_grid) return;
    const TilePoint p = GetTilePosition();
    const auto* tile = dynamic_cast<const CorvaneTile*>(m_grid->GetTile(p.x, p.y));
    // With a direction other than 1 or 2, or no shop tile, the last orientation stays.
    if (tile && (tile->wallDirection == 1 || tile->wallDirection == 2)) SetOrientation(tile->wallDirection);
}

void Ornament::DragTo(int x, int y) {
    DragProp::DragTo(x, y);
    FaceWall();
}

void Ornament::StopDrag() {
    CorvaneProp::StopDrag();
    FaceWall();
}
