// Writes the small demo images the asset list names, one for every image form it reads.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "render/ImageData.h"
#include "render/ImageFile.h"

namespace {

using PixelFunction = std::function<uint32_t(int x, int y)>;

bool Write(const std::string& folder, const char* name, int width, int height, const PixelFunction& pixel) {
    ImageData image;
    if (!image.Allocate(width, height)) return false;
    uint32_t* bits = image.GetBits();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bits[y * width + x] = pixel(x, y);
    const std::string path = folder + "/" + name + ".png";
    if (!WritePNGImage(path, image)) {
        std::fprintf(stderr, "makedemoimages: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

constexpr uint32_t kClear = 0x00000000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemoimages OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    const uint32_t shirts[] = {0xFFD04040, 0xFF40A040, 0xFF4060D0, 0xFFE0C030,
                               0xFFA040C0, 0xFF40C0C0, 0xFFE08030, 0xFF808080};
    bool ok = true;
    // A 4 x 2 sheet of 16 x 16 cels: a shirt of another colour in each.
    ok &= Write(out, "demo_cels", 64, 32, [&](int x, int y) {
        const int cel = (y / 16) * 4 + x / 16, cx = x % 16, cy = y % 16;
        const bool body = cx >= 4 && cx < 12 && cy >= 3 && cy < 15;
        const bool sleeves = cy >= 3 && cy < 7 && cx >= 1 && cx < 15;
        return body || sleeves ? shirts[cel] : kClear;
    });
    // A trimmed atlas: two 8 x 8 frames of a coin side by side, a 4 x 4 tag under them.
    ok &= Write(out, "demo_atlas", 16, 12, [&](int x, int y) {
        if (y < 8) {
            const int cx = x % 8 - 4, cy = y - 4;
            const int r = x < 8 ? 16 : 9;
            return cx * cx + cy * cy <= r ? 0xFFE0B020u : kClear;
        }
        return x < 4 ? 0xFF3080E0u : kClear;
    });
    // One frame: a price sign.
    ok &= Write(out, "demo_single", 24, 12, [](int x, int y) {
        const bool border = x == 0 || y == 0 || x == 23 || y == 11;
        return border ? 0xFF202020u : 0xFFF8F0D0u;
    });
    // A full-colour gradient for the 32-bit format.
    ok &= Write(out, "demo_wide", 32, 8, [](int x, int y) {
        return 0xFF000000u | (static_cast<uint32_t>(x * 8) << 16) | (static_cast<uint32_t>(y * 32) << 8) | 0x80u;
    });
    // Few colours, as a palette image would hold.
    ok &= Write(out, "demo_palette", 16, 16, [](int x, int y) {
        return ((x / 4 + y / 4) % 2) ? 0xFF8B5A2Bu : 0xFFC89B6Au;
    });
    // Alpha and colour in steps of 16, which 4 bits per channel keep.
    ok &= Write(out, "demo_small", 16, 16, [](int x, int y) {
        const uint32_t a = static_cast<uint32_t>(x) * 0x11, g = static_cast<uint32_t>(y) * 0x11;
        return (a << 24) | 0x00F00000u | (g << 8) | 0x30u;
    });
    // Opaque colour, and its companion whose blue channel becomes the alpha.
    ok &= Write(out, "demo_masked", 16, 16, [](int x, int) { return x < 8 ? 0xFFFF60A0u : 0xFF60A0FFu; });
    ok &= Write(out, "_demo_masked", 16, 16, [](int x, int y) {
        const int dx = x - 8, dy = y - 8;
        const uint32_t level = dx * dx + dy * dy <= 49 ? 0xFF : 0x00;
        return 0xFF000000u | (level << 16) | (level << 8) | level;
    });
    return ok ? 0 : 1;
}
