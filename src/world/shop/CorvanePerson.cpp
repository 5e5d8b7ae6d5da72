/*
 * Ties a person's selection, dragging and tile stamp to the shop grid. The grid holds the selected
 * item, so the pointer and drag handlers change it there and StampState reads it back through
 * IsSelected. The standing stamp left on tiles is in turn what IsDestinationBlocked looks for when
 * Update decides whether to give up a walk.
 */
#include "world/shop/CorvanePerson.h"

#include "world/shop/CorvaneGrid.h"
#include "world/shop/CorvaneGridTask.h"

namespace {

constexpr wchar_t kStanding = L'o';
constexpr wchar_t kSelected = L'F';

}  // namespace

CorvanePerson::CorvanePerson(const std::wstring& type) : Person(type) {}

Task* CorvanePerson::CreateTask(const std::wstring& name) { return new CorvaneGridTask(name, this, m_grid); }

CorvaneGrid* CorvanePerson::GetShopGrid() const { return dynamic_cast<CorvaneGrid*>(m_grid); }

bool CorvanePerson::IsSelected() const {
    const CorvaneGrid* grid = GetShopGrid();
    return grid && grid->GetSelectedItem() == this;
}

void CorvanePerson::Select() {
    if (CorvaneGrid* grid = GetShopGrid()) grid->SelectItem(this);
}

void CorvanePerson::Deselect() {
    if (CorvaneGrid* grid = GetShopGrid()) grid->DeselectItem(this);
}

void CorvanePerson::MouseEnter() {
    Person::MouseEnter();
    if (IsDragging()) return;
    Select();
}

void CorvanePerson::MouseLeave() {
    Person::MouseLeave();
    Deselect();
}

std::unique_ptr<GridFootprint> CorvanePerson::CreateFootprint(const ITEM_TYPE* type) {
    std::unique_ptr<GridFootprint> footprint = Person::CreateFootprint(type);
    footprint->stampState = kStanding;
    return footprint;
}

void CorvanePerson::StampState(TileColumns& tiles) {
    if (IsDragging()) return;
    if (IsSelected()) {
        // The selected state is only lent to the footprint for this one stamp and then put back,
        // so later stamps start from the standing state again.
        GridFootprint& footprint = GetFootprint();
        const wchar_t standing = footprint.stampState;
        footprint.stampState = kSelected;
        Person::StampState(tiles);
        footprint.stampState = standing;
        return;
    }
    if (m_following && !m_path.empty()) return;
    Person::StampState(tiles);
}

// One tile that is missing or in another state, 'F' included, makes this false; with an empty path
// the next tile alone decides.
bool CorvanePerson::IsDestinationBlocked() const {
    const auto standing = [this](TilePoint p) {
        const GridTile* tile = m_grid->GetTile(p.x, p.y);
        return tile && tile->state == kStanding;
    };
    if (!standing(m_next)) return false;
    for (const TilePoint& p : m_path)
        if (!standing(p)) return false;
    return true;
}

void CorvanePerson::Update() {
    // Checked before the base update, so a blocked walk ends, and the person is back on its own
    // tile, before that update runs.
    if (m_grid && m_following && IsStepInProgress() && !(GetTilePosition() == m_next) && IsDestinationBlocked()) {
        StopFollowingPath();
        MoveToTile(GetTilePosition());
    }
    Person::Update();
}

void CorvanePerson::StartDrag(int x, int y) {
    Person::StartDrag(x, y);
    // Taken after the base call, because StopDrag compares against the position the drag really
    // starts from.
    m_dragStartX = GetX();
    m_dragStartY = GetY();
    SetOpacity(0.5f);
    Select();
}

TilePoint CorvanePerson::GetDropTile() {
    // Off the grid or on a wall it would stand where no path leads out and never walk again: like
    // a walker whose destination is taken, it goes back to its own tile, where its footprint
    // stayed through the drag.
    const TilePoint under = Person::GetDropTile();
    return CanEnter(under) ? under : GetTilePosition();
}

void CorvanePerson::StopDrag() {
    // Returning before the base call leaves the drag, the half opacity and the selection as they
    // are.
    if (GetX() == m_dragStartX && GetY() == m_dragStartY) return;
    Person::StopDrag();
    SetOpacity(1.0f);
    Deselect();
}
