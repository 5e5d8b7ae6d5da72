#pragma once
// What the image generators share: a PNG written from a function of the pixel position.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "render/ImageData.h"
#include "render/ImageFile.h"

using PixelFunction = std::function<uint32_t(int x, int y)>;

// Writes folder/name.png; the tool's name leads the error line.
inline bool WritePixels(const char* tool, const std::string& folder, const char* name, int width, int height,
                        const PixelFunction& pixel) {
    ImageData image;
    if (!image.Allocate(width, height)) return false;
    uint32_t* bits = image.GetBits();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bits[y * width + x] = pixel(x, y);
    const std::string path = folder + "/" + name + ".png";
    if (!WritePNGImage(path, image)) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
        return false;
    }
    return true;
}
