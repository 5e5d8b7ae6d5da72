/*
 * Builds the shop's tiles and items, carries floor styles between tiles and level, and runs the
 * selection of one item with its menu. Styles are read when the grid joins a manager and written
 * back by SaveToLevel. Selection and menu are tied both ways: deselecting removes the menu, and
 * the menu's removal, arriving through RemoveWidget, deselects an item that is not being dragged.
 * These calls re-enter each other, so the order in which m_selectedItem and m_selectionMenu are
 * cleared matters.
 */
#include "world/CorvaneGrid.h"

#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"
#include "ui/script/AnimationWidget.h"
#include "world/CorvanePerson.h"
#include "world/CorvaneProp.h"
#include "world/CorvaneTile.h"
#include "world/Customer.h"
#include "world/DragProp.h"
#include "world/Flooring.h"
#include "world/Ornament.h"
#include "world/Outfit.h"
#include "world/Shelf.h"

CorvaneGrid::CorvaneGrid() { SetDraggable(false, false); }

// Null without a level or with one of another type, so callers check the result.
CORVANE_LEVEL* CorvaneGrid::GetShopLevel() const { return dynamic_cast<CORVANE_LEVEL*>(m_level); }

GridTile* CorvaneGrid::CreateTile(wchar_t material, int x, int y) {
    auto* tile = new CorvaneTile(material, x, y, &m_images, this);
    tile->state = m_defaultState;
    return tile;
}

void CorvaneGrid::OnAddedToManager(WidgetManager* manager) {
    Grid::OnAddedToManager(manager);
    const CORVANE_LEVEL* level = GetShopLevel();
    for (auto& column : m_tiles) {
        for (GridTile* t : column) {
            auto* tile = static_cast<CorvaneTile*>(t);
            const std::wstring* styles =
                level && size_t(tile->x) < level->styles.size() ? &level->styles[size_t(tile->x)] : nullptr;
            // The style grid may be missing or smaller than the tile grid; tiles beyond it get
            // variant -1.
            tile->variant =
                styles && size_t(tile->y) < styles->size() ? CorvaneTile::DecodeVariant((*styles)[size_t(tile->y)]) : -1;
            tile->UpdateWallMask(m_tiles);
        }
    }
}

void CorvaneGrid::SaveToLevel() {
    Grid::SaveToLevel();
    CORVANE_LEVEL* level = GetShopLevel();
    // Columns without any tiles mean that they are not built, and saving then would wipe the
    // level's stored styles.
    if (!level || (m_tiles.empty() && m_cols > 0)) return;
    level->styles.clear();
    for (const auto& column : m_tiles) {
        // One entry per column, then one per row, which is the [x][y] order that OnAddedToManager
        // reads.
        level->styles.emplace_back();
        for (const GridTile* tile : column) level->styles.back().push_back(
            CorvaneTile::EncodeVariant(static_cast<const CorvaneTile*>(tile)->variant));
    }
}

GridItem* CorvaneGrid::CreateItem(const std::wstring& type) {
    const ITEM_TYPE* record = gItemStats ? gItemStats->GetItemType(type) : nullptr;
    if (dynamic_cast<const PROP_TYPE*>(record)) {
        // One row per prop class, by category; the rest are plain props.
        const std::wstring& category = record->category;
        if (category == L"outfit") return new Outfit(type);
        if (category == L"flooring") return new Flooring(type);
        if (category == L"wallpaper") return new Wallpaper(type);
        if (category == L"shelf") return new Shelf(type);
        if (category == L"ornament") return new Ornament(type);
        return new CorvaneProp(type);
    }
    if (dynamic_cast<const PERSON_TYPE*>(record)) {
        if (record->category == L"customer") return new Customer(type);
        // Employees, like unknown types and other records, fall through to the base grid.
        if (record->category != L"employee") return new CorvanePerson(type);
    }
    return Grid::CreateItem(type);
}

void CorvaneGrid::RefreshTiles() {
    for (auto& column : m_tiles)
        for (GridTile* tile : column) tile->state = m_defaultState;
    for (GridItem* item : m_items)
        if (item != m_selectedItem) item->StampState(m_tiles);
    if (m_selectedItem) m_selectedItem->StampState(m_tiles);
    m_tilesDirty = false;
}

bool CorvaneGrid::IsDraggingProp() const {
    return m_selectedItem && m_selectedItem->IsDragging() && dynamic_cast<const DragProp*>(m_selectedItem);
}

void CorvaneGrid::SelectItem(GridItem* item) {
    if (item != m_selectedItem) {
        if (GridItem* previous = m_selectedItem) {
            if (previous->IsDragging()) previous->StopDrag();
            // The drop may have deselected it already, or removed it.
            if (m_selectedItem == previous) DeselectItem(previous);
        }
        // Only a newly selected prop saves its placement. Selecting it again keeps the first one,
        // to which DeselectItem returns it.
        if (auto* prop = dynamic_cast<DragProp*>(item)) prop->SavePlacement();
    }
    m_selectedItem = item;
    SetTilesDirty();
    RequestRedraw();
}

void CorvaneGrid::DeselectItem(GridItem* item) {
    if (item && item == m_selectedItem) {
        // Must come while the item is still selected, since HideSelectionMenu ignores any other
        // item.
        HideSelectionMenu(item, true);
        if (auto* prop = dynamic_cast<DragProp*>(item)) prop->RestorePlacement();
        m_selectedItem = nullptr;
    }
    SetTilesDirty();
    RequestRedraw();
}

void CorvaneGrid::ShowSelectionMenu(GridItem* item) {
    if (!item) return;
    if (item != m_selectedItem) {
        SelectItem(item);
        // A menu left over belongs to no selection now: forgotten first, so that its removal
        // does not take the new selection with it.
        if (AnimationWidget* old = m_selectionMenu) {
            m_selectionMenu = nullptr;
            old->RemoveSelf();
        }
    }
    // A menu still present for this item is shown again instead of being built a second time.
    if (m_selectionMenu) {
        m_selectionMenu->LaunchAnimationByName(L"on_selection_show");
        return;
    }
    // The middle of the frame's top edge, in the grid's coordinates: a frame offset of 10 and
    // width of 40 give x 30 before the conversion.
    const FRect anchor =
        item->LocalToParent(FRect(item->GetFrameOffsetX() + item->GetFrameWidth() * 0.5f, item->GetFrameOffsetY(), 0, 0));
    auto* menu = new AnimationWidget(L"selection_menu", int(anchor.x), int(anchor.y), false);
    menu->SetVariable(L"item", WidgetValue(item));
    menu->SetZOrder(kSelectionMenuZOrder);
    m_selectionMenu = menu;
    AddWidget(menu);
}

void CorvaneGrid::HideSelectionMenu(GridItem* item, bool immediate) {
    if (!m_selectionMenu || !item || item != m_selectedItem) return;
    if (immediate)
        m_selectionMenu->RemoveSelf();
    else
        m_selectionMenu->LaunchAnimationByName(L"on_selection_hide");
}

void CorvaneGrid::RemoveWidget(Widget* widget) {
    if (widget && widget == m_selectionMenu) {
        // Cleared first, so that the HideSelectionMenu call inside DeselectItem finds no menu and
        // does not remove it twice.
        m_selectionMenu = nullptr;
        // During a drag the menu may go while the item stays selected.
        if (m_selectedItem && !m_selectedItem->IsDragging()) DeselectItem(m_selectedItem);
    } else if (widget && widget == m_selectedItem) {
        // Deselected before the base class removes it, so that m_selectedItem does not keep
        // pointing at an item outside the grid.
        DeselectItem(m_selectedItem);
    }
    Grid::RemoveWidget(widget);
}
