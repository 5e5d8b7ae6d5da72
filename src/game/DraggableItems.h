#pragma once
#include <string>

#include "world/grid/DragWidget.h"

class AnimationWidget;
class CorvaneGrid;
class Shelf;

// An icon the play screen makes when the player picks a clothing or an outfit out of a list. It
// appears under the mouse already held by it, follows it, and goes after the release that drops
// it; the release of the click that made it does not.
class DraggableIcon : public DragWidget {
public:
    // Widget and DragWidget.
    void OnAddedToManager(WidgetManager* manager) override;
    void StartDrag(int x, int y) override;

    const std::wstring& GetName() const { return m_name; }
    float GetHomeX() const { return m_homeX; }
    float GetHomeY() const { return m_homeY; }

protected:
    // Shows the image registered under the name; a missing one is logged and the icon still drags
    // over its empty rectangle.
    explicit DraggableIcon(const std::wstring& name);

    // A release where the icon appeared is the end of the click that made it: not a drop.
    bool IsAtHome() const { return GetX() == m_homeX && GetY() == m_homeY; }
    // The enabled widget under the middle of the current frame, this icon left out.
    Widget* FindWidgetUnder();

private:
    std::wstring m_name;
    float m_homeX = 0;
    float m_homeY = 0;
};

// A clothing dropped onto the play screen: the screen's script learns where it landed through
// "drop_widget" and "clothing_name", and "on_drop_clothing" runs.
class DraggableClothing : public DraggableIcon {
public:
    DraggableClothing(const std::wstring& clothingName, AnimationWidget* owner);

    void StopDrag() override;

private:
    // Not owned; checked among the live widgets before use.
    AnimationWidget* m_owner;
    int m_ownerId;
};

// An outfit carried over the shop: the shelf under it is selected on the grid, and a release over
// one restocks it.
class DraggableOutfit : public DraggableIcon {
public:
    DraggableOutfit(const std::wstring& outfitName, CorvaneGrid* grid);

    void StartDrag(int x, int y) override;
    void StopDrag() override;
    void DragTo(int x, int y) override;

    // The shelf under the icon while it lives; null when none.
    Shelf* GetTargetShelf() const;

private:
    CorvaneGrid* GetGrid() const;

    CorvaneGrid* m_grid;  // not owned
    int m_gridId;
    Shelf* m_target = nullptr;  // not owned
    int m_targetId = 0;
};
