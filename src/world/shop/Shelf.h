#pragma once
#include <string>

#include "world/grid/GridFilters.h"
#include "world/shop/CorvaneProp.h"
#include "world/shop/ShopPlayedNames.h"

class WidgetManager;

// The prop that holds stock: one outfit at a time, up to as many pieces as its type has slots.
// Its slots are child widgets "slot0", "slot1" ... that scripts show the stock in.
class Shelf : public CorvaneProp, public StockedItem {
public:
    static constexpr const wchar_t* kRefreshTask = shop_names::TaskName(L"shelf_refresh");

    explicit Shelf(const std::wstring& type);

    // Widget and DragWidget.
    void OnAddedToManager(WidgetManager* manager) override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<Shelf>> PropertyRows();
    void SetDraggable(bool on, bool stopDrag) override;

    // A full shelf of that outfit; an empty name empties it.
    virtual void SetOutfit(const std::wstring& name);
    // One piece more, up to the capacity.
    virtual void AddOutfit();
    // One piece less, down to none.
    virtual void RemoveOutfit();

    const std::wstring& GetOutfit() const { return m_outfit; }
    int GetQuantity() const { return m_quantity; }
    int GetCapacity() const { return m_capacity; }
    // StockedItem.
    ShelfStock GetStock() const override { return ShelfStock{m_outfit, m_quantity}; }

private:
    // Starts "shelf_refresh" when the library has it. The refresh reads the shelf when it runs, so
    // one waiting beside the running one shows whatever came since: a further request is dropped.
    void StartRefresh();

    std::wstring m_outfit;
    int m_quantity = 0;
    int m_capacity = 0;
};
