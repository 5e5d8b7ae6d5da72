#pragma once
#include <cstdint>
#include <memory>

namespace platform {

enum class CursorShape { Arrow, Hand, Dragging, IBeam, No, SizeAll, SizeNESW, SizeNS, SizeNWSE, SizeWE, Hidden };

// The application's cursors are numbered 0..12; 12 exists only as a custom image.
inline constexpr int kCursorCount = 13;
constexpr bool IsCursorNumber(int n) { return n >= 0 && n < kCursorCount; }

// The shape shown for a cursor number without a custom image. Numbers out of range, and 12,
// show the arrow: a wrong number must never index past the table.
CursorShape CursorShapeForNumber(int n);

// A picture the desktop can take as a cursor: pixels, a positive size, rows at least as long as
// the width.
constexpr bool IsUsableCursorImage(const uint32_t* pixels, int width, int height, int pitchPixels) {
    return pixels && width > 0 && height > 0 && pitchPixels >= width;
}

// The pointer's look over the window.
class Cursors {
public:
    virtual ~Cursors() = default;
    virtual void SetShape(CursorShape shape) = 0;
    // A colour cursor from 32-bit ARGB pixels. False when the desktop cannot show one; the
    // caller then draws the cursor into the picture itself.
    virtual bool SetImage(const uint32_t* pixels, int width, int height, int pitchPixels, int hotX, int hotY) = 0;
};

std::unique_ptr<Cursors> MakeCursors();  // SDL's cursors; the hand and dragging hand are our own

}  // namespace platform
