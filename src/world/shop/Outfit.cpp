/*
 * Carries an outfit from the press that built it to the shelf it restocks. While it is dragged,
 * GetTileUnder picks the target shelf, first through a reminder icon and then by distance, and
 * stores it with its id. CanPlaceHere and StopDrag read that choice back through GetShelf, so they
 * act on the result of the last search. A stop after real movement fills the shelf, gives a hidden
 * icon its mouse back and removes the outfit.
 */
#include "world/shop/Outfit.h"

#include "data/AssetManager.h"
#include "ui/widgets/PointerState.h"
#include "ui/widgets/WidgetManager.h"
#include "world/grid/Grid.h"
#include "world/grid/GridFilters.h"
#include "world/shop/Reminder.h"
#include "world/shop/Shelf.h"

Outfit::Outfit(const std::wstring& type) : DragProp(type) {}

// The live check comes first because a deleted shelf's m_id must not be read; the id then rules
// out another widget that took the same address.
Shelf* Outfit::GetShelf() const { return m_shelf && IsLiveWidget(m_shelf) && m_shelf->m_id == m_shelfId ? m_shelf : nullptr; }

std::span<const PropertyRow<Outfit>> Outfit::PropertyRows() {
    using Row = PropertyRow<Outfit>;
    static constexpr Row kRows[] = {
        Row::Member<&Outfit::m_outfit>(L"outfit"),
        Row::Computed(L"has_shelf", [](Outfit& outfit) { return PropertyValue(outfit.GetShelf() != nullptr); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool Outfit::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || Building::FindProperty(name, out);
}

bool Outfit::CanPlaceHere() { return GetShelf() != nullptr; }

void Outfit::BeginPlacement() {
    // The image is looked up by the outfit's name, so SetOutfitName has to come before placement
    // begins.
    SetItemImage(AssetManager::GetImage(m_outfit));
    DragProp::BeginPlacement();
}

void Outfit::StartDrag(int x, int y) {
    if (IsDragging()) return;
    // The press that built the outfit belongs to a menu: the outfit takes it over, so the
    // following moves and the release come here.
    if (WidgetManager* manager = GetManager()) {
        PointerState* pointer = manager->GetPointer(WidgetManager::kMouseSource);
        pointer->ReleaseButtons();
        pointer->HoldButtonsOn(this, PointerState::kLeft);
    }
    DragProp::StartDrag(x, y);
}

void Outfit::StopDrag() {
    // A release without motion keeps the outfit in hand.
    if (!IsDragging() || (GetX() == m_dragStartX && GetY() == m_dragStartY)) return;
    // The shelf is restocked before the base drop, because that drop searches again and can change
    // m_shelf.
    if (Shelf* shelf = GetShelf()) shelf->SetOutfit(m_outfit);
    DragProp::StopDrag();
    // The icon taken out of the way (the drop searched once more) takes the mouse again: this
    // outfit goes, and no later search of it gives the icon back.
    if (Reminder* reminder = GetReminder())
        if (DynamicWidget* icon = reminder->GetIcon(); IsLiveWidget(icon)) icon->SetMouseVisible(true);
    m_reminder = nullptr;
    RemoveSelf();
}

Reminder* Outfit::GetReminder() const {
    return IsLiveWidget(m_reminder) && m_reminder->m_id == m_reminderId ? m_reminder : nullptr;
}

Shelf* Outfit::FindShelfUnderReminder() {
    // The icon hidden by the last search gets the mouse back before this one looks. Left hidden,
    // it could not be found again, and an outfit held still over it would lose its shelf on every
    // second search.
    if (Reminder* previous = GetReminder())
        if (DynamicWidget* icon = previous->GetIcon(); IsLiveWidget(icon)) icon->SetMouseVisible(true);
    m_reminder = nullptr;
    m_reminderId = 0;
    WidgetManager* manager = GetManager();
    if (!manager) return nullptr;
    // A one-pixel rectangle at the middle of the frame: a frame offset of -40 and a height of 60
    // give y = -40 + 30 = -10, in the outfit's own coordinates before the conversion.
    const FRect middle =
        LocalToScreenRect(FRect(GetFrameCenterX(), GetFrameOffsetY() + GetFrameHeight() * 0.5f, 1, 1));
    Widget* under = manager->GetEnabledWidgetAt(middle.x, middle.y, nullptr, nullptr);
    // The icon and the arrow are direct children of the reminder, so the parent of the widget hit
    // is the reminder itself.
    auto* reminder = under ? dynamic_cast<Reminder*>(under->GetParent()) : nullptr;
    auto* shelf = reminder ? dynamic_cast<Shelf*>(reminder->GetTarget()) : nullptr;
    if (!shelf) return nullptr;
    m_reminder = reminder;
    m_reminderId = reminder->m_id;
    if (DynamicWidget* icon = reminder->GetIcon(); IsLiveWidget(icon)) icon->SetMouseVisible(false);
    return shelf;
}

Shelf* Outfit::FindNearestShelf(TilePoint tile) {
    if (!m_grid) return nullptr;
    PreferItemByFilters filter(true);
    filter.AddFilter(std::make_unique<AcceptItemByCategory>(L"shelf"));
    filter.AddFilter(std::make_unique<PreferItemByDistance>(tile, kShelfReach, -1.0f));
    auto* shelf = dynamic_cast<Shelf*>(m_grid->FindItem(&filter, false));
    // Props the day has disabled do not take stock.
    return shelf && shelf->IsMouseVisible() ? shelf : nullptr;
}

TilePoint Outfit::GetTileUnder(int dx, int dy) {
    const TilePoint pos = DragProp::GetTileUnder(dx, dy);
    // This search runs on every call, even when the nearest shelf ends up chosen, since it also
    // gives back the icon hidden before.
    Shelf* target = FindShelfUnderReminder();
    if (!target) target = FindNearestShelf(pos);
    m_shelf = target;
    m_shelfId = target ? target->m_id : 0;
    GridFootprint& footprint = GetFootprint();
    if (!target) {
        // Without a target the footprint shrinks to one tile, so the size of a shelf left behind
        // does not stay on the outfit.
        footprint.SetSize(1, 1);
        return pos;
    }
    footprint.SetRect(target->GetFootprintRect());
    return target->GetTilePosition();
}
