/*
 * Keeps returned surfaces on a stack behind one lock: acquiring pops the last one pushed,
 * releasing pushes it back. A surface on loan is not in the list, so ClearScratchSurfacePool
 * deletes only what has come back by then. The lock covers the list alone; surfaces are made,
 * cleared and deleted outside it.
 */
#include "render/ScratchSurfacePool.h"

#include <algorithm>
#include <vector>

#include "core/CriticalSection.h"
#include "render/ImageSurface.h"

namespace {

// Never destroyed: a surface may come back while the program ends.
CriticalSection& PoolLock() {
    static auto* lock = new CriticalSection;
    return *lock;
}
std::vector<ImageSurface*>& Pool() {
    static auto* pool = new std::vector<ImageSurface*>;
    return *pool;
}

}  // namespace

ImageSurface* AcquireScratchSurface(int width, int height) {
    ImageSurface* surface = nullptr;
    {
        CriticalSectionGuard guard(PoolLock());
        if (!Pool().empty()) {
            surface = Pool().back();
            Pool().pop_back();
        }
    }
    // Clearing and remaking take the device lock: never under the pool's.
    if (!surface) surface = new ImageSurface(true);
    // Each side grows separately: an 800x200 surface asked for 400x300 is remade at 800x300.
    if (surface->GetWidth() >= width && surface->GetHeight() >= height)
        surface->Clear();
    else
        surface->Create(std::max(width, surface->GetWidth()), std::max(height, surface->GetHeight()));
    return surface;
}

void ReleaseScratchSurface(ImageSurface* surface) {
    if (!surface) return;
    CriticalSectionGuard guard(PoolLock());
    Pool().push_back(surface);
}

void ClearScratchSurfacePool() {
    std::vector<ImageSurface*> surfaces;
    {
        CriticalSectionGuard guard(PoolLock());
        surfaces.swap(Pool());
    }
    for (ImageSurface* s : surfaces) delete s;
}
