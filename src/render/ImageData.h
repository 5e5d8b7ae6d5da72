#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

// A decoded picture: width x height pixels, rows top to bottom, each 0xAARRGGBB.
class ImageData {
public:
    // Larger images are refused: none of the game's comes near, w x h stays far from overflowing
    // anything that multiplies it, and a damaged header cannot ask for gigabytes.
    static constexpr int kMaxDimension = 8192;
    static constexpr size_t kMaxPixels = size_t{4096} * 4096;

    ImageData() = default;
    virtual ~ImageData() = default;
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    // Replaces the pixels with a zeroed block; false (and empty) for a size out of range.
    [[nodiscard]] bool Allocate(int width, int height);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    uint32_t* GetBits() { return m_pixels.get(); }
    const uint32_t* GetBits() const { return m_pixels.get(); }
    size_t GetPixelCount() const { return static_cast<size_t>(m_width) * static_cast<size_t>(m_height); }
    // Hands the pixels over and leaves the picture empty: a caller keeping them spares a copy.
    std::unique_ptr<uint32_t[]> TakeBits() {
        m_width = m_height = 0;
        return std::move(m_pixels);
    }

private:
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<uint32_t[]> m_pixels;
};
