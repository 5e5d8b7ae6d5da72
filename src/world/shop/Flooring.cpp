/*
 * Works as a paint brush for tile styles: a press starts a stroke, each drag step paints the tile
 * under the brush, and StopDrag records the purchase. GetTargetTile is the shared gate for placing
 * and painting, and its Covers test is what Wallpaper replaces to paint walls instead of floors.
 * The flag m_painted carries the news of a changed tile from PaintTarget to StopDrag.
 */
#include "world/shop/Flooring.h"

#include "core/StringUtil.h"
#include "gamedata/PlayerState.h"
#include "world/grid/Grid.h"
#include "world/shop/CorvaneTile.h"

Flooring::Flooring(const std::wstring& type) : DragProp(type) {}

std::span<const PropertyRow<Flooring>> Flooring::PropertyRows() {
    using Row = PropertyRow<Flooring>;
    static constexpr Row kRows[] = {
        Row::Member<&Flooring::m_style>(L"style"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool Flooring::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || Building::FindProperty(name, out);
}

// The frame follows the style, so the brush shows the cel index it will paint.
void Flooring::SetStyle(int style) {
    m_style = style;
    SetFrame(style);
}

void Flooring::MouseDown(int x, int y, int count) {
    DragWidget::MouseDown(x, y, count);
    m_painting = true;
    m_painted = false;
    // The tile under the brush is the first one it passes: a click in place paints it.
    if (IsDragging()) PaintTarget();
}

void Flooring::MouseReleased(int x, int y) {
    DragWidget::MouseReleased(x, y);
    m_painting = false;
}

bool Flooring::Covers(const CorvaneTile& tile) const { return tile.HasMaterialCel(); }

// Null without a grid, off a shop tile, or on a tile that Covers refuses, so callers need only one
// check.
CorvaneTile* Flooring::GetTargetTile() {
    if (!m_grid) return nullptr;
    const TilePoint p = GetTilePosition();
    auto* tile = dynamic_cast<CorvaneTile*>(m_grid->GetTile(p.x, p.y));
    return tile && Covers(*tile) ? tile : nullptr;
}

bool Flooring::CanPlaceHere() { return GetTargetTile() != nullptr; }

void Flooring::DragTo(int x, int y) {
    DragProp::DragTo(x, y);
    if (m_painting) PaintTarget();
}

void Flooring::PaintTarget() {
    CorvaneTile* tile = GetTargetTile();
    if (!tile) return;
    // Saved even when the style already matches; StopDrag later checks that a tile still exists at
    // this place.
    m_savedPlacement.x = tile->x;
    m_savedPlacement.y = tile->y;
    // A tile already of the style costs nothing: a click on it buys nothing.
    if (tile->variant == m_style) return;
    tile->variant = m_style;
    m_grid->RequestRedraw();
    m_painted = true;
}

void Flooring::StopDrag() {
    // The brush stays in hand: the drag goes on for the next stroke.
    const bool painted = m_painted;
    // Cleared before the early returns, so a second stop without new paint records nothing.
    m_painted = false;
    if (!painted || !m_grid || !m_grid->GetTile(m_savedPlacement.x, m_savedPlacement.y)) return;
    PlayerState* player = CurrentPlayerState();
    if (!player) return;
    // Each metric is given 1 per stroke, however many tiles changed. Type "oak" with style 3
    // reports "oak_bought" and "oak3_bought" besides its category.
    player->SetMetric(WideFormat(L"%s_bought", m_category.c_str()), 1, true);
    player->SetMetric(WideFormat(L"%s_bought", m_type.c_str()), 1, true);
    player->SetMetric(WideFormat(L"%s%d_bought", m_type.c_str(), m_style), 1, true);
}

Wallpaper::Wallpaper(const std::wstring& type) : Flooring(type) { m_wallMounted = true; }

void Wallpaper::BeginPlacement() { StartDrag(GetWidth() / 2, GetHeight() / 2); }

// Walls have no material cel, so this brush and the floor brush never accept the same tile.
bool Wallpaper::Covers(const CorvaneTile& tile) const { return tile.IsWall(); }
