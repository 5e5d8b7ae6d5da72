#include "world/grid/DragProp.h"

#include "ui/widgets/WidgetManager.h"
#include "world/grid/Grid.h"
#include "world/grid/GridFilters.h"
#include "world/grid/ItemSelection.h"

DragProp::DragProp(const std::wstring& type) : Building(type) {
    SetDraggable(true, false);
    SetAlphaHitTest(false);
}

ItemSelection* DragProp::GetSelection() const { return dynamic_cast<ItemSelection*>(m_grid); }

void DragProp::ReportDrag(const std::wstring& action) { HandleAction(action, m_type, WidgetValue(this)); }

std::unique_ptr<GridFootprint> DragProp::CreateFootprint(const ITEM_TYPE* type) {
    std::unique_ptr<GridFootprint> footprint = Building::CreateFootprint(type);
    // A placed prop marks no tiles: only its preview does.
    footprint->stampState = 0;
    return footprint;
}

void DragProp::MouseMove(int x, int y) { DragWidget::MouseMove(x, y); }

void DragProp::MouseDrag(int x, int y) { DragWidget::MouseDrag(x, y); }

void DragProp::StartDrag(int x, int y) {
    if (IsDragging()) return;
    SetNoMouseInput(true);
    SetMouseVisible(true);
    m_dragStartX = GetX();
    m_dragStartY = GetY();
    SetOpacity(0.5f);
    if (ItemSelection* selection = GetSelection()) selection->SelectItem(this);
    GridItem::StartDrag(x, y);
    ReportDrag(L"start_drag");
}

void DragProp::StopDrag() {
    if (!IsDragging()) return;
    // A press and release in place keeps the prop in hand.
    if (GetX() == m_dragStartX && GetY() == m_dragStartY) return;
    GridItem::StopDrag();
    SetNoMouseInput(false);
    SetOpacity(1.0f);
    // Decided where it was dropped: the saved placement it may go back to is inside the grid.
    const GridFootprint& f = GetFootprint();
    bool inside = m_grid && m_grid->RectInGrid(f.x, f.y, f.width, f.height);
    if (inside) {
        if (ItemSelection* selection = GetSelection()) selection->DeselectItem(this);
        // A new prop that cannot stand where it was dropped has no place on the grid to go back to.
        const GridFootprint& back = GetFootprint();
        inside = m_grid->RectInGrid(back.x, back.y, back.width, back.height);
    }
    if (!inside) {
        ReportDrag(L"cancel_drag");
        RemoveSelf();
        return;
    }
    ReportDrag(L"stop_drag");
}

void DragProp::DragTo(int x, int y) {
    DragWidget::DragTo(x, y);
    GridFootprint& f = GetFootprint();
    const TilePoint from{f.x, f.y};
    const TilePoint to = GetTileUnder(0, 0);
    f.SetPosition(to.x, to.y);
    ShiftDoors(to.x - from.x, to.y - from.y);
    if (m_grid) {
        m_grid->SetTilesDirty();
        m_grid->RequestRedraw();
    }
}

void DragProp::RemoveFromGrid() {
    if (IsDragging()) ReportDrag(L"cancel_drag");
    ClearTiles(true);
}

TilePoint DragProp::GetTileUnder(int dx, int dy) {
    const TilePoint under = GridItem::GetTileUnder(dx, dy);
    if (!m_wallMounted || !m_grid) return under;
    const int stepWidth = m_grid->GetTileImages().stepWidth;
    const float reach = stepWidth > 0 ? float(GetHeight()) * 0.5f / float(stepWidth) : 0.0f;
    PreferTileByFilters filter(true);
    filter.AddFilter(std::make_unique<AcceptTileByMaterial>(L'H'));
    filter.AddFilter(std::make_unique<PreferTileByDistance>(under, reach, -1.0f));
    const GridTile* wall = m_grid->FindTile(&filter, false);
    return wall ? TilePoint{wall->x, wall->y} : under;
}

void DragProp::SetOrientation(int orientation) {
    if (!IsDragging()) {
        GridItem::SetOrientation(orientation);
        return;
    }
    // The grabbed point of the image stays under the pointer: kept relative to the frame.
    const FRect grabbed = ParentToLocal(
        FRect(GetX() + float(GetGrabOffsetX()), GetY() + float(GetGrabOffsetY()), 0, 0));
    const float relX = grabbed.x - GetFrameOffsetX(), relY = grabbed.y - GetFrameOffsetY();
    const int before = GetOrientation();
    GridItem::SetOrientation(orientation);
    if (GetOrientation() == before) return;
    // Grabbing again at that point of the new frame rebuilds the offset.
    DragWidget::StartDrag(int(GetFrameOffsetX() + relX), int(GetFrameOffsetY() + relY));
}

void DragProp::StampState(TileColumns& tiles) {
    if (!IsSelected()) {
        Building::StampState(tiles);
        return;
    }
    // The doors read the preview's mark: a prop that may not stand here marks its doors too.
    GridFootprint& f = GetFootprint();
    const wchar_t own = f.stampState;
    f.stampState = CanPlaceHere() ? L'O' : L'X';
    f.StampState(tiles);
    StampDoors(tiles);
    f.stampState = own;
}

void DragProp::BeginPlacement() {
    StartDrag(int(GetFrameOffsetX() + GetFrameWidth() * 0.5f), int(GetFrameOffsetY() + GetFrameHeight() * 0.5f));
    if (WidgetManager* manager = GetManager()) {
        int px = 0, py = 0;
        manager->GetMousePosition(px, py);
        const FPoint local = ScreenToLocalPoint(float(px), float(py));
        DragTo(int(local.x), int(local.y));
    }
    m_dragStartX = GetX();
    m_dragStartY = GetY();
}

void DragProp::SavePlacement() {
    const TilePoint p = GetTilePosition();
    m_savedPlacement = Placement{p.x, p.y, GetOrientation()};
}

void DragProp::RestorePlacement() {
    if (CanPlaceHere()) return;
    SetOrientation(m_savedPlacement.orientation);
    MoveToTile(TilePoint{m_savedPlacement.x, m_savedPlacement.y});
}

bool DragProp::IsSelected() {
    const ItemSelection* selection = GetSelection();
    return selection && selection->GetSelectedItem() == this;
}
