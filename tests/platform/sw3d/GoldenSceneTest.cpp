// A scene that uses every drawing feature at once, rendered headless and compared with a committed PNG.
// SW3D_WRITE_GOLDEN=1 rewrites the fixture (look at it before committing).
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Sw3dTestHelpers.h"

namespace {

using namespace sw3dtest;

// Both sizes are shared by the drawing, the PNG writer and the reader. ReadPng turns down a
// fixture of another size, so a change here needs the fixture written again.
constexpr int kW = 128, kH = 96;

// The result is A8R8G8B8, row by row. Size must be at least 2, because the shading divides by size
// - 1.
std::vector<uint32_t> Disc(int size, uint32_t r, uint32_t g, uint32_t b, bool premultiply) {
    std::vector<uint32_t> px(static_cast<size_t>(size * size));
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance is measured in half sizes from the middle, 11.5 for 24 texels. The texel in
            // the middle of an edge has d * d = 132.5 / 144, so its alpha is round(255 * 0.0799) =
            // 20, while a corner lies past 1.
            const double d = std::hypot(x - c, y - c) / (size / 2.0);
            // Testing d first keeps a negative value from being converted to unsigned.
            const uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(std::lround(255 * (1 - d * d)));
            const uint32_t shade = 128 + static_cast<uint32_t>(x * 127 / (size - 1));
            // Each step truncates, so the order of the divisions is part of the golden image.
            // Premultiplied channels end up no larger than alpha; straight ones keep their colour
            // even where alpha is 0.
            auto ch = [&](uint32_t v) { return premultiply ? v * shade / 255 * a / 255 : v * shade / 255; };
            px[static_cast<size_t>(y * size + x)] = (a << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
        }
    return px;
}

std::vector<uint32_t> Checker(int size) {
    std::vector<uint32_t> px(static_cast<size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) px[static_cast<size_t>(y * size + x)] = ((x + y) & 1) ? 0xFFF0E020 : 0xFF2040A0;
    return px;
}

// Points are row vectors multiplied from the left, so the point moves to the origin, turns, then
// moves back, and (cx, cy) stays put. At 90 degrees and scale 1, (cx + 1, cy) lands on (cx, cy +
// 1).
Matrix RotationAbout(float cx, float cy, float degrees, float scale) {
    const float a = degrees * 3.14159265f / 180.0f;
    Matrix r = Matrix::Identity();
    r.m[0][0] = std::cos(a) * scale;
    r.m[0][1] = std::sin(a) * scale;
    r.m[1][0] = -std::sin(a) * scale;
    r.m[1][1] = std::cos(a) * scale;
    return Matrix::Translation(-cx, -cy, 0) * r * Matrix::Translation(cx, cy, 0);
}

std::vector<uint32_t> RenderScene() {
    TestTarget t(kW, kH);
    Device& d = *t.device;
    // Background: a four-colour gradient.
    ApplyDrawMode(d, 10);
    d.SetTexture(0, nullptr);
    // Pixel centres sit at whole coordinates, so the quad from -0.5 to 127.5 covers columns 0 to
    // 127 exactly.
    const TexturedVertex bg[4] = {{-0.5f, -0.5f, 0, 0xFF203050, 0, 0}, {-0.5f, kH - 0.5f, 0, 0xFF502030, 0, 0},
                                  {kW - 0.5f, -0.5f, 0, 0xFF205030, 0, 0}, {kW - 0.5f, kH - 0.5f, 0, 0xFF606060, 0, 0}};
    d.DrawPrimitiveUP(kPrimTriangleStrip, 2, bg, sizeof(TexturedVertex));

    Ref<Texture> disc = t.MakeTexture(24, 24, Disc(24, 255, 160, 40, true));
    Ref<Texture> straight = t.MakeTexture(24, 24, Disc(24, 60, 200, 255, false));
    Ref<Texture> checker = t.MakeTexture(4, 4, Checker(4));
    Ref<Texture> narrow = t.MakeTexture(24, 24, Disc(24, 255, 255, 255, true), kFormatA4R4G4B4);

    // Wrapped checker strip along the top.
    ApplyDrawMode(d, 10);
    d.SetSamplerState(0, kSampAddressU, kAddressWrap);
    d.SetSamplerState(0, kSampAddressV, kAddressWrap);
    // 31 repeats over 124 pixels give 4 pixels for the 4 texels, so the wrapped texels still land
    // 1:1.
    t.DrawQuad(checker.Get(), 2, 2, 124, 8, 0xFFFFFFFF, 0, 0, 31, 2);
    d.SetSamplerState(0, kSampAddressU, kAddressClamp);
    d.SetSamplerState(0, kSampAddressV, kAddressClamp);

    // Sprites: 1:1 premultiplied, tinted, rotated and scaled, additive, subtractive, straight alpha, 4-bit.
    ApplyDrawMode(d, 0);
    t.DrawQuad(disc.Get(), 4, 14, 24, 24);
    t.DrawQuad(disc.Get(), 18, 20, 24, 24, 0xC0C0C0C0);
    // (60, 26) is the middle of the 24 x 24 sprite at (48, 14), to within half a pixel. The view
    // goes back to identity afterwards, or the later sprites would turn too.
    d.SetTransform(kTransformView, RotationAbout(60, 26, 30, 1.4f));
    t.DrawQuad(disc.Get(), 48, 14, 24, 24);
    d.SetTransform(kTransformView, Matrix::Identity());
    ApplyDrawMode(d, 1);
    t.DrawQuad(disc.Get(), 76, 14, 24, 24, 0xFF8080FF);
    ApplyDrawMode(d, 5);
    t.DrawQuad(disc.Get(), 100, 14, 24, 24, 0x80808080);
    ApplyDrawMode(d, 9);
    t.DrawQuad(straight.Get(), 4, 44, 24, 24);
    ApplyDrawMode(d, 0);
    t.DrawQuad(narrow.Get(), 28, 44, 24, 24, 0xFF40FF40);

    // Perspective: the checker on a plane turned about the vertical axis.
    ApplyDrawMode(d, 10);
    Matrix turn = Matrix::Identity();
    const float a = 55.0f * 3.14159265f / 180.0f;
    turn.m[0][0] = std::cos(a);
    turn.m[0][2] = -std::sin(a);
    turn.m[2][0] = std::sin(a);
    turn.m[2][2] = std::cos(a);
    // (74, 56) is the middle of the 32 x 24 quad. The turn moves x into depth, which is what makes
    // the texture foreshorten.
    d.SetTransform(kTransformView, Matrix::Translation(-74, -56, 0) * turn * Matrix::Translation(74, 56, 0));
    t.DrawQuad(checker.Get(), 58, 44, 32, 24);
    d.SetTransform(kTransformView, Matrix::Identity());

    // Stencil: a star written into the stencil, then stripes drawn only inside it.
    ApplyDrawMode(d, 6);
    std::vector<TexturedVertex> star;
    // Ten points 36 degrees apart, alternately 14 and 6 pixels from the centre, starting at the
    // top. The centre follows as vertex 10, which each triangle names first.
    for (int i = 0; i < 10; ++i) {
        const float r = i % 2 ? 6.0f : 14.0f, ang = static_cast<float>(i) * 0.6283185f;
        star.push_back({110 + r * std::sin(ang), 58 - r * std::cos(ang), 0, 0xFFFFFFFF, 0, 0});
    }
    star.push_back({110, 58, 0, 0xFFFFFFFF, 0, 0});
    std::vector<uint16_t> fan;
    for (uint16_t i = 0; i < 10; ++i) {
        fan.push_back(10);
        fan.push_back(i);
        // The remainder closes the star: the last triangle is 10, 9, 0.
        fan.push_back(static_cast<uint16_t>((i + 1) % 10));
    }
    d.DrawIndexedPrimitiveUP(kPrimTriangleList, 0, 11, 10, fan.data(), kFormatIndex16, star.data(), sizeof(TexturedVertex));
    ApplyDrawMode(d, 0, 1);
    // The stripes cover rows 42 to 71 and columns 94 to 125, past the star on every side, so its
    // outline comes from the stencil alone.
    for (int i = 0; i < 8; ++i) t.DrawQuad(nullptr, 94, 42.0f + i * 4, 32, 2, 0xE0E0E0E0);
    ApplyDrawMode(d, 0);

    // Lines: a frame, a fan of coloured diagonals, and one semi-transparent line.
    const std::vector<TexturedVertex> frame = {{0, 0, 0, 0xFFFFFFFF, 0, 0}, {kW - 1, 0, 0, 0xFFFFFFFF, 0, 0},
                                               {kW - 1, kH - 1, 0, 0xFFFFFFFF, 0, 0}, {0, kH - 1, 0, 0xFFFFFFFF, 0, 0},
                                               {0, 0, 0, 0xFFFFFFFF, 0, 0}};
    // Five points make four lines. A line leaves out its last pixel, which the next one starts on,
    // and the closing line ends on a pixel already lit.
    d.DrawPrimitiveUP(kPrimLineStrip, 4, frame.data(), sizeof(TexturedVertex));
    for (int i = 0; i < 6; ++i) {
        const TexturedVertex line[2] = {{4, 92, 0, 0xFF000000u | (0x30u * static_cast<uint32_t>(i)) << 16 | 0xFF, 0, 0},
                                        {4.0f + 10 * i, 72.0f + 2 * i, 0, 0xFFFF8000, 0, 0}};
        d.DrawPrimitiveUP(kPrimLineStrip, 1, line, sizeof(TexturedVertex));
    }
    // Colour 0x40 under alpha 0x80 is already premultiplied, as mode 0 expects.
    const TexturedVertex glass[2] = {{70, 90, 0, 0x80404040, 0, 0}, {126, 72, 0, 0x80404040, 0, 0}};
    d.DrawPrimitiveUP(kPrimLineStrip, 1, glass, sizeof(TexturedVertex));
    d.EndScene();
    return t.Read();
}

// The pixels must number kW * kH; the stride is in bytes. Returns false when libpng cannot write
// the file.
bool WritePng(const std::string& path, const std::vector<uint32_t>& px) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    image.format = PNG_FORMAT_BGRA;  // A8R8G8B8 words in memory on a little-endian machine
    return png_image_write_to_file(&image, path.c_str(), 0, px.data(), kW * 4, nullptr) != 0;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>& px) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The header read has just filled in the file's own format; replacing it makes libpng convert
    // to the layout of the rendered words.
    image.format = PNG_FORMAT_BGRA;
    if (image.width != kW || image.height != kH) {
        // Leaving between the begin and finish calls means libpng's read state has to be freed by
        // hand.
        png_image_free(&image);
        return false;
    }
    px.assign(static_cast<size_t>(kW * kH), 0);
    return png_image_finish_read(&image, nullptr, px.data(), kW * 4, nullptr) != 0;
}

TEST(GoldenSceneTest, MatchesTheCommittedImage) {
    const std::vector<uint32_t> got = RenderScene();
    const std::string golden = std::string(CORVANE_FIXTURES) + "/sw3d/scene.png";
    // Being set is enough, whatever the value. The run then goes on to read the new file back and
    // compare it.
    if (std::getenv("SW3D_WRITE_GOLDEN")) {
        ASSERT_TRUE(WritePng(golden, got));
    }
    std::vector<uint32_t> want;
    ASSERT_TRUE(ReadPng(golden, want)) << golden;
    size_t differing = 0;
    // The comparison is exact, with no tolerance, and a mismatch in one channel counts the pixel
    // once.
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
    if (differing) WritePng(std::string(CORVANE_BINARY_DIR) + "/sw3d_scene_actual.png", got);
    EXPECT_EQ(differing, 0u) << "see " << CORVANE_BINARY_DIR << "/sw3d_scene_actual.png";
}

}  // namespace
