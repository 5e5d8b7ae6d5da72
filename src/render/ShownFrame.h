#pragma once
#include <cstdint>
#include <vector>

#include "platform/sw3d/Surface.h"

// The picture a present last drew onto the screen, kept so that a present of the same picture shows
// the screen as it is instead of drawing the picture onto it again: the frame redraws everything once
// a second, mostly to the same pixels, and stretching them to the screen costs milliseconds.
class ShownFrame {
public:
    // Whether the screen holds what drawing the source onto it would give now: the same source with the
    // same pixels, and the screen unchanged since. Compares the pixels only when the source was drawn.
    bool Holds(const platform::sw3d::Surface& source, const platform::sw3d::Surface& screen);
    // After the source was drawn onto the screen, or the screen was touched to be shown again.
    void Note(const platform::sw3d::Surface& source, const platform::sw3d::Surface& screen);
    void Forget();

private:
    bool SamePixels(const platform::sw3d::Surface& source) const;

    const platform::sw3d::Surface* m_source = nullptr;
    const platform::sw3d::Surface* m_screen = nullptr;
    uint64_t m_sourceVersion = 0, m_screenVersion = 0;
    std::vector<uint8_t> m_pixels;  // the source's rows, one after the other
};
