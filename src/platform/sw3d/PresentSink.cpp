/*
 * Delivers finished frames either to a memory copy or to an SDL window, where each frame is
 * wrapped as a surface, blitted to the window surface and then made visible.
 */
#include "platform/sw3d/PresentSink.h"

#include <SDL.h>

#include <cstring>

namespace platform::sw3d {

bool MemorySink::Show(const uint32_t* src, int w, int h, int pitch) {
    width = w;
    height = h;
    pixels.resize(static_cast<size_t>(w) * h);
    // Source rows advance by pitch bytes and stored rows by w pixels, which drops any padding.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * w, reinterpret_cast<const uint8_t*>(src) + y * pitch,
                    static_cast<size_t>(w) * 4);
    ++frames;
    return true;
}

namespace {

class WindowSink final : public PresentSink {
public:
    explicit WindowSink(SDL_Window* window) : m_window(window) {}

    bool Show(const uint32_t* pixels, int width, int height, int pitch) override {
        // Fetched for each frame, because SDL invalidates the window surface when the window is
        // resized.
        SDL_Surface* target = SDL_GetWindowSurface(m_window);
        if (!target) return false;
        // The surface borrows the caller's pixels without copying; freeing it leaves them alone,
        // and the blit just reads them, which permits the const_cast.
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                pitch, SDL_PIXELFORMAT_ARGB8888);
        if (!frame) return false;
        // The frame is opaque on screen whatever its alpha says.
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        const bool same = target->w == width && target->h == height;
        const int rc = same ? SDL_BlitSurface(frame, nullptr, target, nullptr)
                            : SDL_BlitScaled(frame, nullptr, target, nullptr);
        SDL_FreeSurface(frame);
        // The window is updated after a successful blit; either failure reports false.
        return rc == 0 && SDL_UpdateWindowSurface(m_window) == 0;
    }

private:
    SDL_Window* m_window;
};

}  // namespace

std::unique_ptr<PresentSink> MakeWindowSink(void* sdlWindow) {
    if (!sdlWindow) return nullptr;
    return std::make_unique<WindowSink>(static_cast<SDL_Window*>(sdlWindow));
}

}  // namespace platform::sw3d
