#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "world/grid/GridFilter.h"
#include "world/grid/GridItem.h"
#include "world/grid/GridTile.h"

// The filters through which people, tasks and the grid choose tiles and items. A distance bound
// below 0 is off.

class AcceptTileByMaterial : public GridTileFilter {
public:
    explicit AcceptTileByMaterial(wchar_t material) : m_material(material) {}
    bool Accept(GridTile* tile) override { return tile->material == m_material; }

private:
    wchar_t m_material;
};

class AcceptTileByState : public GridTileFilter {
public:
    explicit AcceptTileByState(wchar_t state) : m_state(state) {}
    bool Accept(GridTile* tile) override { return tile->state == m_state; }

private:
    wchar_t m_state;
};

// A tile carrying a door of an item the item filter accepts; door code '0' takes any code.
class AcceptTileByDoor : public GridTileFilter {
public:
    // A null item filter accepts every item.
    AcceptTileByDoor(std::unique_ptr<GridItemFilter> itemFilter, wchar_t doorCode)
        : m_itemFilter(std::move(itemFilter)), m_doorCode(doorCode) {}
    bool Accept(GridTile* tile) override;

protected:
    // The code of the item's first door at p; none when the item has no door there.
    virtual std::optional<wchar_t> DoorCodeAt(GridItem* item, TilePoint p);

private:
    std::unique_ptr<GridItemFilter> m_itemFilter;
    wchar_t m_doorCode;
};

// Accepts by squared distance within the bounds and prefers the nearer candidate.
class DistanceBounds {
public:
    DistanceBounds(float maxDistance, float minDistance) : m_max(maxDistance), m_min(minDistance) {}
    bool Within(float squared) const;
    bool IsOff() const { return m_max < 0 && m_min < 0; }
    template <class Candidate>
    static Candidate* Nearer(Candidate* a, float da, Candidate* b, float db) {
        return da < db ? a : db < da ? b : nullptr;
    }

private:
    float m_max;
    float m_min;
};

// Measured to a point, or to an item's footprint.
class PreferTileByDistance : public GridTileFilter {
public:
    PreferTileByDistance(TilePoint point, float maxDistance, float minDistance)
        : m_point(point), m_bounds(maxDistance, minDistance) {}
    PreferTileByDistance(GridItem* item, float maxDistance, float minDistance)
        : m_item(item), m_bounds(maxDistance, minDistance) {}
    bool Accept(GridTile* tile) override;
    GridTile* Prefer(GridTile* a, GridTile* b) override;

private:
    float SquaredDistance(const GridTile* tile) const;

    TilePoint m_point;
    GridItem* m_item = nullptr;  // not owned
    DistanceBounds m_bounds;
};

class AcceptItem : public GridItemFilter {
public:
    explicit AcceptItem(GridItem* item) : m_item(item) {}
    bool Accept(GridItem* item) override { return item == m_item; }

private:
    GridItem* m_item;  // not owned
};

// An item whose category, type or action word equals the filter's, exactly.
template <const std::wstring& (GridItem::*Word)() const>
class AcceptItemByWord : public GridItemFilter {
public:
    explicit AcceptItemByWord(std::wstring word) : m_word(std::move(word)) {}
    bool Accept(GridItem* item) override { return (item->*Word)() == m_word; }

private:
    std::wstring m_word;
};

using AcceptItemByCategory = AcceptItemByWord<&GridItem::GetCategory>;
using AcceptItemByType = AcceptItemByWord<&GridItem::GetType>;
using AcceptItemByAction = AcceptItemByWord<&GridItem::GetAction>;

// Measured from the point to the item's footprint.
class PreferItemByDistance : public GridItemFilter {
public:
    PreferItemByDistance(TilePoint point, float maxDistance, float minDistance)
        : m_point(point), m_bounds(maxDistance, minDistance) {}
    bool Accept(GridItem* item) override;
    GridItem* Prefer(GridItem* a, GridItem* b) override;

private:
    TilePoint m_point;
    DistanceBounds m_bounds;
};

// The second base of the composites: the "all" flag and the sub-filters it owns.
template <class Candidate>
class CompositeFilter {
public:
    explicit CompositeFilter(bool all) : m_all(all) {}
    virtual ~CompositeFilter() = default;

    void AddFilter(std::unique_ptr<GridFilter<Candidate>> filter) { m_filters.push_back(std::move(filter)); }
    bool IsAll() const { return m_all; }
    const std::vector<std::unique_ptr<GridFilter<Candidate>>>& GetFilters() const { return m_filters; }

protected:
    // In list order: with "all" the first refusal decides, else the first acceptance; an empty
    // list answers the flag.
    bool AcceptBySubFilters(Candidate* c) {
        for (const auto& filter : m_filters)
            if (filter->Accept(c) != m_all) return !m_all;
        return m_all;
    }
    // Every sub-filter votes; a tie, also no votes at all, prefers neither.
    Candidate* Vote(Candidate* a, Candidate* b) {
        int forA = 0, forB = 0;
        for (const auto& filter : m_filters) {
            Candidate* choice = filter->Prefer(a, b);
            if (choice == a) ++forA;
            else if (choice == b) ++forB;
        }
        return forA > forB ? a : forB > forA ? b : nullptr;
    }

    bool m_all;
    std::vector<std::unique_ptr<GridFilter<Candidate>>> m_filters;
};

template <class Candidate>
class AcceptByFilters : public GridFilter<Candidate>, public CompositeFilter<Candidate> {
public:
    explicit AcceptByFilters(bool all) : CompositeFilter<Candidate>(all) {}
    bool Accept(Candidate* c) override { return this->AcceptBySubFilters(c); }
};

template <class Candidate>
class PreferByFilters : public AcceptByFilters<Candidate> {
public:
    explicit PreferByFilters(bool all) : AcceptByFilters<Candidate>(all) {}
    Candidate* Prefer(Candidate* a, Candidate* b) override { return this->Vote(a, b); }
};

using AcceptTileByFilters = AcceptByFilters<GridTile>;
using PreferTileByFilters = PreferByFilters<GridTile>;
using AcceptItemByFilters = AcceptByFilters<GridItem>;
using PreferItemByFilters = PreferByFilters<GridItem>;

// What a shelf holds: its outfit's name ("" none) and how many.
struct ShelfStock {
    std::wstring outfit;
    int quantity = 0;
};

// An item that holds stock (the shop's shelves): the shelf filters read it through this.
class StockedItem {
public:
    virtual ~StockedItem() = default;
    virtual ShelfStock GetStock() const = 0;
};

// The shelf filters: any item that is not a shelf is refused; the fuller shelf is preferred.
class PreferShelfFilter : public GridItemFilter {
public:
    bool Accept(GridItem* item) override;
    GridItem* Prefer(GridItem* a, GridItem* b) override;
    virtual bool AcceptStock(const ShelfStock& stock) const = 0;

protected:
    // The item's stock when it is a shelf, else none.
    virtual std::optional<ShelfStock> StockOf(GridItem* item) const;
};

// Quantity 0 takes an empty or sold-out shelf; any other, a shelf holding at least that many.
class PreferShelfByQuantity : public PreferShelfFilter {
public:
    explicit PreferShelfByQuantity(int quantity) : m_quantity(quantity) {}
    bool AcceptStock(const ShelfStock& stock) const override;

private:
    int m_quantity;
};

class PreferShelfByOutfit : public PreferShelfFilter {
public:
    explicit PreferShelfByOutfit(std::wstring outfit) : m_outfit(std::move(outfit)) {}
    bool AcceptStock(const ShelfStock& stock) const override { return stock.outfit == m_outfit; }

private:
    std::wstring m_outfit;
};

// A shelf whose outfit is known and has every garment of the set; an empty set takes any known
// outfit.
class PreferShelfByClothing : public PreferShelfFilter {
public:
    explicit PreferShelfByClothing(std::set<std::wstring> clothing) : m_clothing(std::move(clothing)) {}
    bool AcceptStock(const ShelfStock& stock) const override;

private:
    std::set<std::wstring> m_clothing;
};
