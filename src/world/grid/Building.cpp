/*
 * Keeps a building's doors in step with its footprint. Doors are built from the type's templates
 * when the building enters the widget tree, then turned and shifted to where the footprint already
 * is; later moves, turns and mirrorings change the footprint and carry the doors by the same step.
 * Door positions are grid tiles, not offsets from the footprint, so code that moves the footprint
 * directly has to shift the doors as well.
 */
#include "world/grid/Building.h"

#include "gamedata/ItemStats.h"
#include "world/grid/Grid.h"

GridTile* TileAt(TileColumns& tiles, TilePoint p) {
    // The column is checked before its length is read, and each column is measured by itself.
    if (p.x < 0 || p.y < 0 || p.x >= int(tiles.size()) || p.y >= int(tiles[size_t(p.x)].size())) return nullptr;
    return tiles[size_t(p.x)][size_t(p.y)];
}

Building::Building(const std::wstring& type) : GridItem(type) { SetTransformEnabled(true); }

Building::~Building() = default;

std::span<const PropertyRow<Building>> Building::PropertyRows() {
    using Row = PropertyRow<Building>;
    static constexpr Row kRows[] = {
        Row::Computed(L"doors", [](Building& building) { return PropertyValue(int(building.m_doors.size())); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool Building::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || GridItem::FindProperty(name, out);
}

void Building::OnAddedToManager(WidgetManager* manager) {
    GridItem::OnAddedToManager(manager);
    const auto* type = dynamic_cast<const BUILDING_TYPE*>(FindType());
    if (!type) return;
    m_doors.clear();
    for (const DOOR_CELL& cell : type->doors) {
        // CreateDoor is virtual, and a null result leaves that template out.
        if (std::unique_ptr<Door> door = CreateDoor(TilePoint{cell.x, cell.y}, cell.character))
            m_doors.push_back(std::move(door));
    }
    // The templates are laid for a footprint at (0, 0) facing 0; one placed before the building
    // entered the tree takes its doors along.
    GridFootprint& f = GetFootprint();
    GridFootprint fresh;
    // An odd orientation has the sides swapped, so they are swapped back: a footprint now 3 wide
    // and 2 high at orientation 1 starts here as 2 by 3.
    fresh.SetSize(f.orientation % 2 ? f.height : f.width, f.orientation % 2 ? f.width : f.height);
    std::vector<TilePoint> points = GetDoorPoints();
    // Four quarter turns come full circle, so the bound ends the loop even if the orientations do
    // not meet.
    for (int turns = 0; turns < 4 && fresh.orientation != f.orientation; ++turns) {
        // The anchor is the tile with the highest x and y. With width 3 at x = 0 the tiles are -2
        // to 0 and the centre is 0 - 1.5 + 0.5 = -1.
        const FPoint centre(float(fresh.x) - float(fresh.width) * 0.5f + 0.5f,
                            float(fresh.y) - float(fresh.height) * 0.5f + 0.5f);
        Grid::RotatePoints(centre, points, 90);
        fresh.Rotate(90);
    }
    for (TilePoint& p : points) p = TilePoint{p.x + f.x - fresh.x, p.y + f.y - fresh.y};
    SetDoorPoints(points);
}

void Building::OnRemovedFromManager(WidgetManager* manager) {
    AnimationWidget::OnRemovedFromManager(manager);
    m_doors.clear();
}

std::unique_ptr<Door> Building::CreateDoor(TilePoint p, wchar_t code) {
    auto door = std::make_unique<Door>();
    door->x = p.x;
    door->y = p.y;
    door->code = code;
    return door;
}

void Building::StampState(TileColumns& tiles) {
    // The footprint is stamped first, so a door's code replaces its mark on a shared tile.
    GridItem::StampState(tiles);
    StampDoors(tiles);
}

void Building::StampDoors(TileColumns& tiles) {
    for (const auto& door : m_doors) {
        if (door->code == 0) continue;
        if (GridTile* tile = TileAt(tiles, TilePoint{door->x, door->y})) tile->state = door->code;
    }
}

std::unique_ptr<GridFootprint> Building::CreateFootprint(const ITEM_TYPE* type) {
    std::unique_ptr<GridFootprint> footprint = GridItem::CreateFootprint(type);
    footprint->stampState = L'x';
    return footprint;
}

void Building::AssignTiles() {
    GridItem::AssignTiles();
    if (!m_grid) return;
    // A person standing at a door stands on the building.
    for (const auto& door : m_doors) AddTile(m_grid->GetTile(door->x, door->y), true);
}

void Building::MoveToTile(TilePoint p) {
    GridFootprint& f = GetFootprint();
    // Copied before SetPosition, because f refers to the live footprint. A move from (4, 4) to (6,
    // 3) shifts the doors by (2, -1).
    const TilePoint from{f.x, f.y};
    if (p.x != from.x || p.y != from.y) f.SetPosition(p.x, p.y);
    ShiftDoors(p.x - from.x, p.y - from.y);
    GridItem::MoveToTile(p);
}

void Building::ShiftDoors(int dx, int dy) {
    for (const auto& door : m_doors) {
        door->x += dx;
        door->y += dy;
    }
}

bool Building::RotateFootprint(int degrees) {
    // The remainder keeps its sign in C++: -90 becomes 270, and 450 becomes 90.
    degrees %= 360;
    if (degrees < 0) degrees += 360;
    GridFootprint& f = GetFootprint();
    // About the centre the footprint turns about, taken before it turns.
    const FPoint centre(float(f.x) - float(f.width) * 0.5f + 0.5f, float(f.y) - float(f.height) * 0.5f + 0.5f);
    const bool changed = GridItem::RotateFootprint(degrees);
    std::vector<TilePoint> points = GetDoorPoints();
    Grid::RotatePoints(centre, points, degrees);
    SetDoorPoints(points);
    return changed || !m_doors.empty();
}

bool Building::TurnFootprint(int degrees) {
    const bool changed = GridItem::TurnFootprint(degrees);
    const GridFootprint& f = GetFootprint();
    std::vector<TilePoint> points = GetDoorPoints();
    Grid::MirrorPoints(FPoint(float(f.x), float(f.y)), points);
    SetDoorPoints(points);
    return changed || !m_doors.empty();
}

std::vector<TilePoint> Building::GetDoorPoints() const {
    std::vector<TilePoint> points;
    for (const auto& door : m_doors) points.push_back(TilePoint{door->x, door->y});
    return points;
}

void Building::SetDoorPoints(const std::vector<TilePoint>& points) {
    // Points are matched to doors by index, so they must keep the order of GetDoorPoints; surplus
    // points or doors are ignored.
    for (size_t i = 0; i < m_doors.size() && i < points.size(); ++i) {
        m_doors[i]->x = points[i].x;
        m_doors[i]->y = points[i].y;
    }
}

// Tests the footprint's tiles alone, not those of the doors; without a grid the answer is no.
bool Building::CanPlaceHere() { return m_grid && m_grid->CanPlace(GetFootprint()); }

const Door* Building::FindDoor(TilePoint p, wchar_t code) const {
    // The result still belongs to m_doors and dies when the doors are cleared or rebuilt.
    for (const auto& door : m_doors)
        if (door->x == p.x && door->y == p.y && (code == 0 || door->code == code)) return door.get();
    return nullptr;
}
