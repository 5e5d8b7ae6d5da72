#pragma once

class GridItem;

// The one selected item a grid may keep (the shop's grid does). A dragged prop is selected while it
// is held and stamps its preview over the rest; the grid engine reaches the selection only here.
class ItemSelection {
public:
    virtual ~ItemSelection() = default;

    virtual void SelectItem(GridItem* item) = 0;
    virtual void DeselectItem(GridItem* item) = 0;
    virtual GridItem* GetSelectedItem() const = 0;
};
