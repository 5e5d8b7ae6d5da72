#pragma once
#include <cstdint>
#include <string>

// The figures of the video statistics box. Sizes are in bytes; the text shows kilobytes.
struct VideoStats {
    int images = 0;
    int sounds = 0;
    int64_t availableTextureMemory = 0;
    int texturesA8R8G8B8 = 0;
    int64_t textureBytesA8R8G8B8 = 0;
    int surfacesA8R8G8B8 = 0;
    int64_t surfaceBytesA8R8G8B8 = 0;
    int surfacesA4R4G4B4 = 0;
    int64_t surfaceBytesA4R4G4B4 = 0;
    int imagesInRam = 0;
    int64_t ramBytes = 0;

    std::string Format() const;
};
