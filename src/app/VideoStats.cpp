/*
 * Builds the text of the video statistics box from the counters, one CRLF-ended line per figure,
 * with byte sizes turned into comma-grouped kilobytes.
 */
#include "app/VideoStats.h"

#include "core/StringUtil.h"

namespace {

std::string Kilobytes(int64_t bytes) {
    // Division drops the fraction, so 1,536 bytes show as 1. The cap keeps the cast within int: 2
    // TB is 2,147,483,648 KB, one above INT32_MAX, and shows as 2,147,483,647.
    const int64_t kb = bytes / 1024;
    return WideToNarrow(FormatWithCommas(kb > INT32_MAX ? INT32_MAX : static_cast<int>(kb)));
}

}  // namespace

std::string VideoStats::Format() const {
    std::string text = NarrowFormat("Num Images: %d\r\n", images);
    text += NarrowFormat("Num Sounds: %d\r\n", sounds);
    text += "Available Texture Memory: " + Kilobytes(availableTextureMemory) + " KB\r\n";
    text += NarrowFormat("Texture A8R8G8B8: %d - ", texturesA8R8G8B8) + Kilobytes(textureBytesA8R8G8B8) + " KB\r\n";
    text += NarrowFormat("Surface A8R8G8B8: %d - ", surfacesA8R8G8B8) + Kilobytes(surfaceBytesA8R8G8B8) + " KB\r\n";
    text += NarrowFormat("Surface A4R4G4B4: %d - ", surfacesA4R4G4B4) + Kilobytes(surfaceBytesA4R4G4B4) + " KB\r\n";
    text += NarrowFormat("RAM: %d - ", imagesInRam) + Kilobytes(ramBytes) + " KB\r\n";
    return text;
}
