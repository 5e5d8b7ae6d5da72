/*
 * Allocates a picture's pixel block. The old pixels go first and the size is set last, so a
 * refused size or a failed allocation leaves an empty picture.
 */
#include "render/ImageData.h"

#include <new>

bool ImageData::Allocate(int width, int height) {
    m_pixels.reset();
    m_width = 0;
    m_height = 0;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return false;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // 8192 x 2048 just fits with 16,777,216 pixels; 8192 x 2049 does not.
    if (count > kMaxPixels) return false;
    m_pixels.reset(new (std::nothrow) uint32_t[count]());
    if (!m_pixels) return false;
    m_width = width;
    m_height = height;
    return true;
}
