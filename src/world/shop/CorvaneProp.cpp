/*
 * Gives a shop prop the values of its type, limits its turning, and decides by its doors where it
 * may stand. Doors with code 'e' are judged as a group, in which one free tile is enough, while
 * doors of other codes must each be free. CanPlaceHere checks the grid and the prop's own doors,
 * then asks the props it meets through Conflicts, so a placement must suit both sides. StampDoors
 * shows the same doors in the tile states.
 */
#include "world/shop/CorvaneProp.h"

#include "gamedata/ItemStats.h"
#include "world/grid/GridTile.h"
#include "world/shop/CorvaneGrid.h"
#include "world/shop/CorvaneGridTask.h"

CorvaneProp::CorvaneProp(const std::wstring& type) : DragProp(type) { SetAlphaHitTest(true); }

Task* CorvaneProp::CreateTask(const std::wstring& name) { return new CorvaneGridTask(name, this, m_grid); }

void CorvaneProp::OnAddedToManager(WidgetManager* manager) {
    DragProp::OnAddedToManager(manager);
    // When the type found is not a PROP_TYPE, the four members keep the values they had.
    if (const auto* type = dynamic_cast<const PROP_TYPE*>(FindType())) {
        m_cost = type->cost;
        m_delay = type->delay;
        m_appeal = type->appeal;
        m_orientations = type->orientations;
    }
}

CorvaneGrid* CorvaneProp::GetShopGrid() const { return dynamic_cast<CorvaneGrid*>(m_grid); }

std::span<const PropertyRow<CorvaneProp>> CorvaneProp::PropertyRows() {
    using Row = PropertyRow<CorvaneProp>;
    static constexpr Row kRows[] = {
        Row::Member<&CorvaneProp::m_cost>(L"cost"),
        Row::Member<&CorvaneProp::m_delay>(L"delay"),
        Row::Member<&CorvaneProp::m_appeal>(L"appeal"),
        Row::Member<&CorvaneProp::m_orientations>(L"orientations"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool CorvaneProp::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || DragProp::FindProperty(name, out);
}

std::unique_ptr<GridFootprint> CorvaneProp::CreateFootprint(const ITEM_TYPE* type) {
    std::unique_ptr<GridFootprint> footprint = DragProp::CreateFootprint(type);
    footprint->stampState = L'x';
    return footprint;
}

// A value out of range falls back to a fixed one: with two orientations 3 becomes 1, with four 4
// becomes 0. Two orientations count from 1, four count from 0, and any other count passes the
// value on unchanged.
void CorvaneProp::SetOrientation(int wanted) {
    if (m_orientations == 1) {
        wanted = 1;
    } else if (m_orientations == 2) {
        if (wanted != 1 && wanted != 2) wanted = 1;
    } else if (m_orientations == 4) {
        if (wanted < 0 || wanted > 3) wanted = 0;
    }
    DragProp::SetOrientation(wanted);
    // Moving again lays the doors out round the turned footprint.
    if (!IsDragging()) MoveToTile(GetTilePosition());
}

void CorvaneProp::MouseEnter() {
    DynamicWidget::MouseEnter();
    if (IsDragging()) return;
    // Stays off until MouseLeave turns it on again; entering during a drag returns before this.
    SetAlphaHitTest(false);
    if (CorvaneGrid* grid = GetShopGrid()) grid->ShowSelectionMenu(this);
}

void CorvaneProp::MouseLeave() {
    DynamicWidget::MouseLeave();
    SetAlphaHitTest(true);
    if (CorvaneGrid* grid = GetShopGrid()) grid->HideSelectionMenu(this, false);
}

void CorvaneProp::StartDrag(int x, int y) {
    DragProp::StartDrag(x, y);
    if (CorvaneGrid* grid = GetShopGrid()) grid->HideSelectionMenu(this, true);
}

void CorvaneProp::StampDoors(TileColumns& tiles) {
    if (!m_grid) return;
    const wchar_t empty = m_grid->GetDefaultState();
    // Outside the preview a door only fills a tile still in the grid's default state, so it never
    // overwrites another stamp. In the preview an 'X' footprint marks every door 'X', and doors
    // other than 'e' overwrite whatever is there with 'C'.
    const bool preview = IsSelected() && IsDraggable();
    for (const auto& door : m_doors) {
        GridTile* tile = TileAt(tiles, TilePoint{door->x, door->y});
        if (!tile) continue;
        if (!preview) {
            if (door->code != 0 && tile->state == empty) tile->state = door->code;
        } else if (GetFootprint().stampState == L'X') {
            tile->state = L'X';
        } else if (door->code == L'e') {
            if (tile->state == L'e' || tile->state == empty) tile->state = L'E';
        } else {
            tile->state = L'C';
        }
    }
}

// Answers for the tiles as they stand now. With two 'e' doors, one against a wall and one on a
// free tile, the prop passes this part; with both against walls it is refused.
bool CorvaneProp::CanPlaceHere() {
    if (!m_grid || !m_grid->CanPlace(GetFootprint())) return false;
    bool anyBlocked = false, anyFree = false;
    for (const auto& door : m_doors) {
        const GridTile* tile = m_grid->GetTile(door->x, door->y);
        const bool buildable = tile && tile->IsBuildable();
        if (door->code == L'e') {
            // These two cases refuse at once, however many other 'e' doors are free: a tile of
            // material 'e', and a buildable tile whose state is already 'e'.
            if (tile && tile->material == L'e') return false;
            if (buildable) {
                if (tile->state == L'e') return false;
                anyFree = true;
            } else {
                anyBlocked = true;
            }
        } else if (!buildable) {
            return false;
        }
    }
    // A prop without 'e' doors leaves both flags false and passes.
    if (anyBlocked && !anyFree) return false;
    // Every prop on the footprint or on a door tile is asked whether this blocks its doors.
    const auto conflicts = [this](GridTile* tile) {
        if (!tile) return false;
        for (GridItem* item : tile->GetItems()) {
            auto* other = dynamic_cast<CorvaneProp*>(item);
            if (other && other->Conflicts(this)) return true;
        }
        return false;
    };
    // The footprint's x and y are its highest tile, so it extends downwards: x 5 with width 2
    // covers 4 and 5.
    const GridFootprint& f = GetFootprint();
    for (int x = f.x - f.width + 1; x <= f.x; ++x)
        for (int y = f.y - f.height + 1; y <= f.y; ++y)
            if (conflicts(m_grid->GetTile(x, y))) return false;
    // A prop standing on a door tile may share no tile with the footprint, so the loop above would
    // miss it.
    for (const auto& door : m_doors)
        if (conflicts(m_grid->GetTile(door->x, door->y))) return false;
    return true;
}

// Asked of a prop already standing, about the one being placed. A door that is not 'e' conflicts
// when the newcomer covers it or has a door of its own on that tile. The prop itself is skipped,
// since it may be listed on the tiles it is tested against.
bool CorvaneProp::Conflicts(CorvaneProp* placing) {
    if (!placing || placing == this) return false;
    const GridFootprint& p = placing->GetFootprint();
    bool anyCovered = false, anyFree = false;
    for (const auto& door : m_doors) {
        const bool covered = p.Contains(door->x, door->y);
        if (door->code == L'e') {
            if (covered) {
                anyCovered = true;
            } else {
                const GridTile* tile = m_grid ? m_grid->GetTile(door->x, door->y) : nullptr;
                if (tile && tile->IsBuildable()) anyFree = true;
            }
        } else if (covered || placing->FindDoor(TilePoint{door->x, door->y}, 0)) {
            return true;
        }
    }
    // Of two 'e' doors, covering one is allowed while the other is on a buildable tile; covering
    // both is a conflict. If none is covered, the newcomer is not to blame, even when no door is
    // free.
    return anyCovered && !anyFree;
}
