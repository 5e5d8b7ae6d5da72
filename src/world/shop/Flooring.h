#pragma once
#include <string>

#include "world/grid/DragProp.h"

class CorvaneTile;

// A brush of floor style: dragged over the grid with the button held, every floor tile it passes
// takes its style, and letting go records the purchase. It stays in hand for the next stroke.
class Flooring : public DragProp {
public:
    explicit Flooring(const std::wstring& type);

    // Widget, DragWidget, Building.
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<Flooring>> PropertyRows();
    void MouseDown(int x, int y, int count) override;
    void MouseReleased(int x, int y) override;
    void DragTo(int x, int y) override;
    void StopDrag() override;
    bool CanPlaceHere() override;

    // The shop tile under the footprint when it takes this covering; null otherwise.
    virtual CorvaneTile* GetTargetTile();
    // The style painted and the image cel shown.
    virtual void SetStyle(int style);

    int GetStyle() const { return m_style; }
    bool IsPainting() const { return m_painting; }

protected:
    // Whether the tile takes this covering: a floor.
    virtual bool Covers(const CorvaneTile& tile) const;

private:
    // The target tile takes the style and is remembered for the purchase.
    void PaintTarget();

    int m_style = 0;
    bool m_painting = false;
    // A tile inside the grid took a style it did not have since the button went down: only then
    // is there a purchase to count.
    bool m_painted = false;
};

// The wall covering: the brush snaps to the nearest wall and paints wall tiles.
class Wallpaper : public Flooring {
public:
    explicit Wallpaper(const std::wstring& type);

    // Starts at its own centre, without jumping to the pointer.
    void BeginPlacement() override;

protected:
    bool Covers(const CorvaneTile& tile) const override;
};
