#pragma once

class ImageSurface;

// Render-target surfaces lent out for offscreen layers and given back, shared by every thread that
// draws. A returned surface waits in the pool for the next taker until the device is flushed.

// The most recently returned surface, cleared when it is large enough and otherwise remade empty at
// the larger of both sizes (a pooled surface never shrinks); a new one when the pool is empty.
[[nodiscard]] ImageSurface* AcquireScratchSurface(int width, int height);
void ReleaseScratchSurface(ImageSurface* surface);
// Deletes every pooled surface (the device flush).
void ClearScratchSurfacePool();
