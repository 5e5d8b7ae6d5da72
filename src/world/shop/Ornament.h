#pragma once
#include <string>

#include "world/shop/CorvaneProp.h"

// A decoration hung on a straight wall, turned to face along it.
class Ornament : public CorvaneProp {
public:
    explicit Ornament(const std::wstring& type);

    // Widget, DragWidget, Building.
    void MouseLeave() override;
    void DragTo(int x, int y) override;
    void StopDrag() override;
    bool CanPlaceHere() override;

    // Takes the orientation of the wall under the footprint, when it is a straight one.
    virtual void FaceWall();
};
