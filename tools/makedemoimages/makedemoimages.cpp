// Writes the demo images the asset list names, one for every image form it reads, the studio
// logo's pictures, and the distributor screens' pictures that the game reads by file name.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FrontImages.h"
#include "LogoImages.h"
#include "WidgetImages.h"
#include "common/WritePixels.h"

namespace {

bool Write(const std::string& folder, const char* name, int width, int height, const PixelFunction& pixel) {
    return WritePixels("makedemoimages", folder, name, width, height, pixel);
}

constexpr uint32_t kClear = 0x00000000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemoimages CONTENT_FOLDER\n");
        return 2;
    }
    const std::string content = argv[1];
    const std::string out = content + "/images";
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
    // The controls screen. A button with a light rim and a darker lower half.
    ok &= Write(out, "demo_button", 64, 20, [](int x, int y) {
        if (x == 0 || y == 0 || x == 63 || y == 19) return 0xFF1E4A2Au;
        if (y == 1 || x == 1) return 0xFF9FE0A8u;
        return y < 10 ? 0xFF4CAF5Au : 0xFF3A8F47u;
    });
    // The nine parts of a text box, each 6 x 6: a dark frame with rounded-off corners around cream.
    const char* boxParts[] = {"demo_box_lt", "demo_box_ct", "demo_box_rt", "demo_box_lc", "demo_box_cc",
                              "demo_box_rc", "demo_box_lb", "demo_box_cb", "demo_box_rb"};
    for (int part = 0; part < 9; ++part) {
        const int column = part % 3, row = part / 3;
        ok &= Write(out, boxParts[part], 6, 6, [&](int x, int y) {
            // Distance into the box from its outer edge, along each axis the part sits on an edge of.
            const int dx = column == 0 ? x : column == 2 ? 5 - x : 6;
            const int dy = row == 0 ? y : row == 2 ? 5 - y : 6;
            if (dx + dy < 2) return kClear;
            return dx == 0 || dy == 0 || (dx + dy == 2) ? 0xFF5A3B22u : 0xFFF4EBD2u;
        });
    }
    // A checkbox in its four looks: unchecked, unchecked under the pointer, checked, checked under it.
    const char* checkParts[] = {"demo_check", "demo_check_over", "demo_check_on", "demo_check_on_over"};
    for (int look = 0; look < 4; ++look) {
        ok &= Write(out, checkParts[look], 14, 14, [&](int x, int y) {
            const bool over = look % 2 == 1, on = look >= 2;
            if (x == 0 || y == 0 || x == 13 || y == 13) return over ? 0xFFE0A020u : 0xFF303030u;
            // A tick: down from (3, 7) to (6, 10), then up to (10, 3).
            const bool tick = (x >= 3 && x <= 6 && y - x == 4) || (x >= 6 && x <= 10 && x + y == 16) ||
                              (x >= 3 && x <= 6 && y - x == 3) || (x >= 6 && x <= 10 && x + y == 15);
            return on && tick ? 0xFF208030u : 0xFFFFFFFFu;
        });
    }
    // A slider's groove and its thumb.
    ok &= Write(out, "demo_slider_track", 100, 6, [](int x, int y) {
        if (y == 0 || x == 0) return 0xFF404040u;
        return y == 5 || x == 99 ? 0xFFC0C0C0u : 0xFF808080u;
    });
    ok &= Write(out, "demo_slider_thumb", 10, 16, [](int x, int y) {
        if (x == 0 || y == 0 || x == 9 || y == 15) return 0xFF203060u;
        return x < 5 ? 0xFF6080D0u : 0xFF5070C0u;
    });
    // The sunken bed an edit field sits in, 2 pixels wider each way.
    ok &= Write(out, "demo_field", 124, 22, [](int x, int y) {
        const bool shade = y == 0 || x == 0, light = y == 21 || x == 123;
        return shade ? 0xFF505050u : light ? 0xFFE8E8E8u : 0xFFA0A0A0u;
    });
    ok &= WriteLogoImages(out);
    ok &= WriteFrontImages(out);
    ok &= WriteWidgetImages(out);
    ok &= WriteSplashImages(content);
    return ok ? 0 : 1;
}
