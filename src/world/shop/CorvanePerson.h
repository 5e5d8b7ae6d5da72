#pragma once
#include <memory>
#include <string>

#include "world/grid/Person.h"

class CorvaneGrid;

// The shop's person: selected while the pointer is over it or it is held, picked up and dropped
// by the player (half transparent while held), stamping its state on its tile ('o' standing,
// nothing walking, 'F' selected), and giving up a walk whose destination a standing person holds.
class CorvanePerson : public Person {
public:
    explicit CorvanePerson(const std::wstring& type);

    // TaskOwner: the shop's tasks.
    [[nodiscard]] Task* CreateTask(const std::wstring& name) override;
    // Widget.
    void MouseEnter() override;
    void MouseLeave() override;
    void Update() override;
    // Its own update acts only while it walks a path, as a person's does.
    int OwnQuietTicks() const override { return Person::OwnQuietTicks(); }
    // GridItem.
    std::unique_ptr<GridFootprint> CreateFootprint(const ITEM_TYPE* type) override;
    void StampState(TileColumns& tiles) override;
    void StartDrag(int x, int y) override;
    // A release where it was picked up keeps the person in hand.
    void StopDrag() override;
    // Where the person cannot stand, the tile it was picked up from.
    TilePoint GetDropTile() override;

    float GetDragStartX() const { return m_dragStartX; }
    float GetDragStartY() const { return m_dragStartY; }

protected:
    // The shop grid this person stands on; null on any other grid.
    CorvaneGrid* GetShopGrid() const;
    bool IsSelected() const;
    void Select();
    void Deselect();
    // Every remaining tile of the walk, its next one first, is held by a standing person.
    bool IsDestinationBlocked() const;

    float m_dragStartX = 0;
    float m_dragStartY = 0;
};
