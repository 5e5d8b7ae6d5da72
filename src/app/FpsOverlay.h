#pragma once
#include <memory>
#include <string>

#include "core/Profiler.h"

class ImageSurface;
class SysFont;

// The debug figure in the screen's lower right: frames per second, or the pointer position. Its
// font and image are made on first use.
class FpsOverlay {
public:
    FpsOverlay();
    ~FpsOverlay();
    FpsOverlay(const FpsOverlay&) = delete;
    FpsOverlay& operator=(const FpsOverlay&) = delete;

    // Counts a frame; once a second (or after a reset) the image shows the new rate.
    void PrepareFrameRate();
    void PreparePointer(int x, int y);
    // The next prepared frame shows 0 and starts counting afresh.
    void Reset() { m_resetRequested = true; }
    // Onto the buffer, 10 pixels in from its right and bottom edges.
    void Draw(ImageSurface* buffer, int width, int height);
    void Release();

    int GetShownRate() const { return m_shownRate; }
    const std::wstring& GetText() const { return m_text; }
    ImageSurface* GetImage() const { return m_image.get(); }

private:
    bool Make();
    void Redraw(const std::wstring& text);

    std::unique_ptr<SysFont> m_font;
    std::unique_ptr<ImageSurface> m_image;
    PerfTimer m_timer;
    int m_frames = 0;
    int m_shownRate = 0;
    bool m_resetRequested = true;
    std::wstring m_text;
};
