#pragma once
#include <cstdint>

#include "platform/sw3d/Surface.h"

// The picture a present last drew onto the screen, kept so that a present of the same picture shows
// the screen as it is instead of drawing the picture onto it again: stretching it to the screen
// costs milliseconds. Only the versions are kept: a copy of the pixels, to catch a redraw that gave
// the same picture, cost a screenful of memory for a case the frame's dirty flags make rare.
class ShownFrame {
public:
    // Whether the screen holds what drawing the source onto it would give now: the same source,
    // unwritten since, and the screen unchanged since.
    bool Holds(const platform::sw3d::Surface& source, const platform::sw3d::Surface& screen) const;
    // After the source was drawn onto the screen, or the screen was touched to be shown again.
    void Note(const platform::sw3d::Surface& source, const platform::sw3d::Surface& screen);
    void Forget();

private:
    const platform::sw3d::Surface* m_source = nullptr;
    const platform::sw3d::Surface* m_screen = nullptr;
    uint64_t m_sourceVersion = 0, m_screenVersion = 0;
};
