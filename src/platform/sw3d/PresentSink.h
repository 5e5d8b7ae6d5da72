#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::sw3d {

// Where presented frames go: the SDL window, or memory for tests and headless captures.
class PresentSink {
public:
    virtual ~PresentSink() = default;
    // pixels: A8R8G8B8 rows of pitch bytes. False when the frame could not be shown.
    virtual bool Show(const uint32_t* pixels, int width, int height, int pitch) = 0;
};

// Keeps a copy of the last frame shown.
class MemorySink final : public PresentSink {
public:
    bool Show(const uint32_t* pixels, int width, int height, int pitch) override;

    int width = 0, height = 0;
    int frames = 0;
    std::vector<uint32_t> pixels;  // width x height, tightly packed
};

// Shows frames in an SDL_Window through its window surface, scaled to the window when sizes differ.
std::unique_ptr<PresentSink> MakeWindowSink(void* sdlWindow);

}  // namespace platform::sw3d
