#include "FrontImages.h"

#include <cstdint>
#include <cstdio>

#include "common/WritePixels.h"

namespace {

bool Write(const std::string& folder, const char* name, int width, int height, const PixelFunction& pixel) {
    return WritePixels("makedemoimages", folder, name, width, height, pixel);
}

uint32_t Rgb(int r, int g, int b) {
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// From `top` at row 0 to `bottom` at the last row.
uint32_t Blend(const int top[3], const int bottom[3], int y, int height) {
    const int t = height > 1 ? y * 255 / (height - 1) : 0;
    return Rgb(top[0] + (bottom[0] - top[0]) * t / 255, top[1] + (bottom[1] - top[1]) * t / 255,
               top[2] + (bottom[2] - top[2]) * t / 255);
}

// A shop front: a striped awning over a warm wall, a counter line and the floor boards.
uint32_t ShopFront(int x, int y, const int wallTop[3], const int wallBottom[3]) {
    constexpr int kAwning = 90, kFloor = 600;
    if (y < kAwning) {
        const bool stripe = (x / 64) % 2 == 0;
        const int scallop = (x % 64 - 32) * (x % 64 - 32) / 64;  // the awning's lower edge dips
        if (y > kAwning - 16 + scallop / 4) return Blend(wallTop, wallBottom, y, 768);
        return stripe ? Rgb(176, 48, 56) : Rgb(240, 230, 214);
    }
    if (y >= kFloor) {
        const bool seam = (y - kFloor) % 28 == 0 || (x + ((y - kFloor) / 28) * 90) % 180 == 0;
        return seam ? Rgb(92, 60, 36) : Rgb(142, 98, 62);
    }
    return Blend(wallTop, wallBottom, y, 768);
}

}  // namespace

bool WriteFrontImages(const std::string& out) {
    bool ok = true;
    const int cream[3] = {246, 232, 204}, sand[3] = {214, 186, 146};
    const int sage[3] = {206, 222, 198}, moss[3] = {150, 176, 140};
    ok &= Write(out, "loading_bg", 1024, 768, [&](int x, int y) { return ShopFront(x, y, cream, sand); });
    ok &= Write(out, "menu_bg", 1024, 768, [&](int x, int y) { return ShopFront(x, y, sage, moss); });
    // The bar's groove and its fill, 400 x 24, the fill lighter along its top.
    ok &= Write(out, "loading_base", 400, 24, [](int x, int y) {
        if (x == 0 || y == 0 || x == 399 || y == 23) return Rgb(70, 46, 30);
        return Rgb(120, 90, 64);
    });
    ok &= Write(out, "loading_bar", 400, 24, [](int x, int y) {
        if (x == 0 || y == 0 || x == 399 || y == 23) return Rgb(70, 46, 30);
        return y < 8 ? Rgb(120, 206, 120) : Rgb(64, 156, 72);
    });
    // The name entry's panel, 440 x 120 (room for the button's label at its right): a dark board
    // with a lighter frame and the field's bed at (88, 68), 204 x 34.
    ok &= Write(out, "enter_name", 440, 120, [](int x, int y) {
        if (x < 4 || y < 4 || x >= 436 || y >= 116) return Rgb(196, 150, 92);
        if (x >= 88 && x < 292 && y >= 68 && y < 102) {
            const bool edge = x == 88 || y == 68 || x == 291 || y == 101;
            return edge ? Rgb(20, 16, 12) : Rgb(48, 38, 30);
        }
        return Rgb(86, 58, 40);
    });
    // The menus' button, 180 x 36: a rounded green plate, lighter along its top.
    ok &= Write(out, "menubutton", 180, 36, [](int x, int y) {
        const int dx = x < 6 ? 6 - x : x > 173 ? x - 173 : 0, dy = y < 6 ? 6 - y : y > 29 ? y - 29 : 0;
        if (dx * dx + dy * dy > 36) return 0u;
        if (dx * dx + dy * dy > 16 || x == 0 || y == 0 || x == 179 || y == 35) return Rgb(30, 80, 40);
        return y < 14 ? Rgb(86, 170, 96) : Rgb(56, 140, 70);
    });
    // The level map: green land, a river across it, a road to the high street's square.
    ok &= Write(out, "map", 1024, 768, [](int x, int y) {
        const int river = 420 + (x % 256 < 128 ? x % 128 : 128 - x % 128) / 2;
        if (y >= river && y < river + 36) return Rgb(88, 148, 200);
        const bool road = (x >= 300 && x < 324 && y < river) || (y >= 180 && y < 204 && x >= 120 && x < 900);
        if (road) return Rgb(200, 190, 170);
        const bool square = x >= 280 && x < 344 && y >= 160 && y < 224;
        if (square) return Rgb(222, 210, 184);
        return ((x / 32 + y / 32) % 2 == 0) ? Rgb(132, 180, 104) : Rgb(124, 172, 98);
    });
    return ok;
}
