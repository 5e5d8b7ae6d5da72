#pragma once
#include <string>

#include "world/grid/DragProp.h"

class Reminder;
class Shelf;

// An outfit the player drags from the clothing menus onto a shelf. It lives only while dragged:
// it snaps onto the nearest shelf within reach, restocks the shelf it is dropped on and goes on the
// first release after it has moved.
class Outfit : public DragProp {
public:
    // How far from the tile under the outfit a shelf is taken, in tiles.
    static constexpr float kShelfReach = 2.0f;

    explicit Outfit(const std::wstring& type);

    // Widget, DragWidget, GridItem, Building and DragProp.
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<Outfit>> PropertyRows();
    bool CanPlaceHere() override;
    void BeginPlacement() override;
    void StartDrag(int x, int y) override;
    void StopDrag() override;
    TilePoint GetTileUnder(int dx, int dy) override;

    // The play screen names the outfit it builds; the name is also its image's.
    void SetOutfitName(const std::wstring& name) { m_outfit = name; }
    const std::wstring& GetOutfitName() const { return m_outfit; }
    // The shelf the outfit would restock now; null when none.
    Shelf* GetShelf() const;

private:
    // The shelf whose reminder icon lies under the middle of the outfit's frame, which wins over the
    // nearest one. The icon is taken out of the way of the next search and given back at the one
    // after it.
    Shelf* FindShelfUnderReminder();
    // The reminder whose icon the last search took out of the way, while it lives.
    Reminder* GetReminder() const;
    // The nearest mouse-visible shelf within reach of the tile; null when none.
    Shelf* FindNearestShelf(TilePoint tile);

    std::wstring m_outfit;
    // Checked among the live widgets before use: a shelf may go while the outfit is held.
    Shelf* m_shelf = nullptr;
    int m_shelfId = 0;
    // The same for the reminder: the day's end may take it with its target.
    Reminder* m_reminder = nullptr;
    int m_reminderId = 0;
};
