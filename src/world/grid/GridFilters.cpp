/*
 * Decides which tiles and items the grid's finders may take, and which of two candidates is
 * better. Accept answers for one candidate; Prefer compares two and gives null when neither wins.
 * Distances stay squared throughout, so a measurement meets its bounds without a square root. The
 * shelf filters read an item's stock through StockOf and leave the test itself to each subclass's
 * AcceptStock.
 */
#include "world/grid/GridFilters.h"

#include <algorithm>

#include "gamedata/GameStats.h"
#include "world/grid/Building.h"
#include "world/grid/GridFootprint.h"

bool AcceptTileByDoor::Accept(GridTile* tile) {
    const TilePoint p{tile->x, tile->y};
    for (GridItem* item : tile->GetItems()) {
        if (m_itemFilter && !m_itemFilter->Accept(item)) continue;
        const std::optional<wchar_t> code = DoorCodeAt(item, p);
        if (code && (m_doorCode == L'0' || *code == m_doorCode)) return true;
    }
    return false;
}

std::optional<wchar_t> AcceptTileByDoor::DoorCodeAt(GridItem* item, TilePoint p) {
    const auto* building = dynamic_cast<const Building*>(item);
    const Door* door = building ? building->FindDoor(p, 0) : nullptr;
    if (!door) return std::nullopt;
    return door->code;
}

// Both bounds are inclusive: min 2 and max 3 take squared distances from 4 to 9. The sign is
// tested before squaring, since an off bound of -1 would otherwise turn into 1.
bool DistanceBounds::Within(float squared) const {
    if (IsOff()) return true;
    if (m_min >= 0 && squared < m_min * m_min) return false;
    return m_max < 0 || squared <= m_max * m_max;
}

// The item's footprint is read on each call, so a moved item is measured where it stands now; the
// item must outlive the filter.
float PreferTileByDistance::SquaredDistance(const GridTile* tile) const {
    const TilePoint p{tile->x, tile->y};
    if (m_item) return m_item->GetFootprint().DistanceTo(p, true);
    return TileDistance(p.x - m_point.x, p.y - m_point.y, true);
}

bool PreferTileByDistance::Accept(GridTile* tile) { return m_bounds.IsOff() || m_bounds.Within(SquaredDistance(tile)); }

GridTile* PreferTileByDistance::Prefer(GridTile* a, GridTile* b) {
    return DistanceBounds::Nearer(a, SquaredDistance(a), b, SquaredDistance(b));
}

bool PreferItemByDistance::Accept(GridItem* item) {
    return m_bounds.IsOff() || m_bounds.Within(item->GetFootprint().DistanceTo(m_point, true));
}

GridItem* PreferItemByDistance::Prefer(GridItem* a, GridItem* b) {
    return DistanceBounds::Nearer(a, a->GetFootprint().DistanceTo(m_point, true), b,
                                  b->GetFootprint().DistanceTo(m_point, true));
}

bool PreferShelfFilter::Accept(GridItem* item) {
    const std::optional<ShelfStock> stock = StockOf(item);
    return stock && AcceptStock(*stock);
}

GridItem* PreferShelfFilter::Prefer(GridItem* a, GridItem* b) {
    const std::optional<ShelfStock> sa = StockOf(a), sb = StockOf(b);
    if (!sa || !sb) return nullptr;
    return sa->quantity > sb->quantity ? a : sb->quantity > sa->quantity ? b : nullptr;
}

std::optional<ShelfStock> PreferShelfFilter::StockOf(GridItem* item) const {
    const auto* stocked = dynamic_cast<const StockedItem*>(item);
    if (!stocked) return std::nullopt;
    return stocked->GetStock();
}

bool PreferShelfByQuantity::AcceptStock(const ShelfStock& stock) const {
    // Zero needs its own case: as a minimum it would take full shelves too.
    return m_quantity == 0 ? stock.quantity == 0 : stock.quantity >= m_quantity;
}

bool PreferShelfByClothing::AcceptStock(const ShelfStock& stock) const {
    const OUTFIT* outfit = GameStats::GetOutfit(stock.outfit);
    // An unknown outfit is refused here, because all_of over an empty set would answer true.
    if (!outfit) return false;
    // An empty garment name marks an absent one, never a garment to match.
    return std::all_of(m_clothing.begin(), m_clothing.end(), [&](const std::wstring& name) {
        return !name.empty() && std::find(outfit->clothing.begin(), outfit->clothing.end(), name) != outfit->clothing.end();
    });
}
