/*
 * Picks a cursor's shape from a fixed table indexed by its number, so the order of the entries is
 * the numbering: 11, for one, gives Hidden.
 */
#include "platform/Cursor.h"

namespace platform {

CursorShape CursorShapeForNumber(int n) {
    static constexpr CursorShape kShapes[kCursorCount] = {
        CursorShape::Arrow,    CursorShape::Hand,   CursorShape::Dragging, CursorShape::IBeam, CursorShape::No,
        CursorShape::SizeAll,  CursorShape::SizeNESW, CursorShape::SizeNS, CursorShape::SizeNWSE,
        CursorShape::SizeWE,   CursorShape::Arrow,  CursorShape::Hidden,   CursorShape::Arrow,
    };
    return IsCursorNumber(n) ? kShapes[n] : CursorShape::Arrow;
}

}  // namespace platform
