/*
 * Draws fixed scenes through Graphics on a fake 64 x 48 device and compares the captured screen
 * with a stored PNG or with a second rendering of the same scene. The comparisons against golden
 * files and between batched and unbatched drawing are exact, so one differing pixel fails them.
 * The device layer must be initialised before the draw buffer is asked for, and each scene first
 * fills that buffer in Copy mode so that nothing left from earlier drawing can show. Sprites are
 * made from one pixel array in two forms, premultiplied and straight.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageData.h"
#include "render/ImageFile.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "support/Files.h"
#include "support/GoldenImage.h"

namespace {

// A scene that uses every draw mode and both stencil tests. Set CORVANE_UPDATE_GOLDEN=1 to rewrite
// the golden picture after a deliberate change, and look at it before committing.
const std::string kGolden = std::string(CORVANE_FIXTURES) + "/render/scene.png";

void DrawScene(ImageSurface& sprite, ImageSurface& straight) {
    ImageSurface* buffer = gD3DInterface->GetDrawBuffer();
    Graphics g(buffer);
    // Copy replaces what is there, so this fill over the full 64 x 48 makes the scene independent
    // of the buffer's former contents.
    g.SetDrawMode(DrawMode::Copy);
    g.SetColor(Color(40, 60, 90, 255));
    g.FillRect(0, 0, 64, 48);
    g.SetColor(Color(200, 200, 200, 255));
    g.FillRect(4, 4, 56, 6);
    const DrawMode modes[] = {DrawMode::Normal,    DrawMode::Additive,    DrawMode::Multiply,      DrawMode::Overlay,
                              DrawMode::SoftLight, DrawMode::Subtractive, DrawMode::StraightAlpha, DrawMode::Copy};
    // The sprites are 6 wide and 7 apart, from x = 2 to 51, so they never touch. They span rows 2
    // to 7 and the light bar starts at row 4, so the modes are seen over both dark and light.
    for (int i = 0; i < 8; ++i) {
        g.SetDrawMode(modes[i]);
        // StraightAlpha expects colours not yet multiplied by alpha, so it gets the image stored
        // without premultiplying.
        g.DrawImageCel(modes[i] == DrawMode::StraightAlpha ? &straight : &sprite, 0, float(2 + i * 7), 2);
    }
    // The stencil is kept apart from the colours, so the Copy fill does not reset it.
    buffer->ClearStencil();
    g.SetDrawMode(DrawMode::StencilSet);  // a stencil shape, then a hole cut into it and part of it inverted
    g.FillRect(4, 20, 40, 20);
    g.SetDrawMode(DrawMode::StencilClear);
    g.FillRect(10, 24, 8, 8);
    g.SetDrawMode(DrawMode::StencilInvert);
    // The shape spans x = 4 to 43 and this fill x = 36 to 51. The overlap, 36 to 43, is therefore
    // taken out of the shape, and 44 to 51 is added to it.
    g.FillRect(36, 20, 16, 20);
    g.SetDrawMode(DrawMode::Normal);
    g.SetStencilMode(1);
    g.SetColor(Color(255, 200, 0, 255));
    // Both tested fills cross the shape's edge: this one covers rows 16 to 43 around a shape on
    // rows 20 to 39, and the next starts at row 36. Each therefore has pixels that pass and pixels
    // that fail.
    g.FillRect(0, 16, 64, 28);
    g.SetStencilMode(2);
    g.SetColor(Color(0, 120, 0, 128));
    g.FillRect(0, 36, 64, 12);
    // The stencil test has to be off again, or the frame and the turned sprite would be cut by the
    // shape.
    g.SetStencilMode(0);
    g.SetColor(Color(255, 255, 255, 255));
    g.DrawRectFrame(64, 48);
    Transform t;
    t.Scale(2, 1.5f);
    t.Rotate(30, 0, 0, 1);
    g.DrawImageTransformed(&sprite, t, 54, 30);
}

std::vector<uint32_t> Capture() {
    std::unique_ptr<ImageSurface> shot(gD3DInterface->CaptureScreen());
    const uint32_t* bits = shot ? shot->GetBits() : nullptr;
    // A failed capture gives an empty vector, so callers check the size before comparing. The
    // pixels are copied out because the captured surface is freed on return.
    if (!bits) return {};
    return std::vector<uint32_t>(bits, bits + size_t{64} * 48);
}

TEST(SceneGoldenTest, EveryModeMatchesTheGoldenBeforeAndAfterARebuild) {
    FakeDeviceHost host(64, 48);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    std::vector<uint32_t> px(6 * 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Every third diagonal is clear and the rest is half transparent: at (1, 1) the sum is
            // 2, giving 0x80282860, with 1 * 40 = 0x28 in both red and green.
            px[y * 6 + x] = (x + y) % 3 == 0 ? 0 : 0x80000000u | static_cast<uint32_t>((x * 40) << 16 | (y * 40) << 8 | 0x60);
        }
    }
    ImageSurface sprite, straight;
    sprite.SetBits(px.data(), 6, 6, true);
    straight.SetBits(px.data(), 6, 6, false);

    DrawScene(sprite, straight);
    ASSERT_TRUE(di.Present());
    const std::vector<uint32_t> first = Capture();
    ASSERT_EQ(first.size(), 64u * 48u);
    // What was presented is what was captured.
    ASSERT_EQ(host.sink.pixels.size(), first.size());
    // The top byte is masked off, so the presented and captured pixels are compared by colour
    // alone.
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(host.sink.pixels[i] & 0xFFFFFF, first[i] & 0xFFFFFF) << i;

    // After a rewrite the file is read back and compared like any other golden, so the picture
    // must survive being saved as PNG.
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(UpdateGolden(kGolden, 64, 48, first, GoldenReportPath()));
    }
    const std::unique_ptr<ImageData> golden = ReadPNGImage(kGolden);
    ASSERT_NE(golden, nullptr) << kGolden;
    ASSERT_EQ(golden->GetWidth(), 64);
    const std::vector<uint32_t> expected(golden->GetBits(), golden->GetBits() + golden->GetPixelCount());
    EXPECT_EQ(first, expected);

    // A lost device makes Present fail until the layer is cleaned up and initialised again. The
    // two sprites are not given their pixels a second time, so the new device has to be supplied
    // from what they already hold.
    di.Device()->SimulateDeviceLoss();
    EXPECT_FALSE(di.Present());
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    DrawScene(sprite, straight);
    ASSERT_TRUE(di.Present());
    EXPECT_EQ(Capture(), expected);
}

// Sprites that never overlap, in several layers and draw modes, cut by clips, turned, masked and
// tinted: whether they wait in the batch table or not, the picture is the same.
void DrawSeparateSprites(Graphics& g, ImageSurface& sprite, ImageSurface& straight) {
    g.SetDrawMode(DrawMode::Copy);
    g.SetColor(Color(40, 60, 90, 255));
    g.FillRect(0, 0, 64, 48);
    const DrawMode modes[] = {DrawMode::Normal, DrawMode::Additive, DrawMode::Subtractive, DrawMode::Copy};
    for (int i = 0; i < 8; ++i) {
        g.SetDrawMode(modes[i % 4]);
        // The layers passed go -1, 0, 1 and round again, so draw order and layer order differ.
        // This may not change the picture, since the sprites are 6 wide and 8 apart.
        g.AddBatchLayer(i % 3 - 1);
        g.DrawImageCel(i % 2 ? &straight : &sprite, 0, float(1 + i * 8), 1.5f);
    }
    g.SetDrawMode(DrawMode::Normal);
    g.SetColorizeImages(true);
    g.SetColor(Color(255, 160, 80, 200));
    g.DrawImageCel(&sprite, 0, 2, 10);
    g.SetColorizeImages(false);
    {
        // The clip is set on a copy of the Graphics, so it ends with the block and g goes on
        // unclipped.
        Graphics clipped(g);
        clipped.ClipRect(12, 10, 9, 4);  // cuts the sprite on three sides
        // The sprite covers x = 10 to 15 and y = 9 to 14, and the clip x = 12 to 20 and y = 10 to
        // 13, so the left, top and bottom are cut.
        clipped.DrawImageCel(&sprite, 0, 10, 9);
    }
    Transform turn;
    turn.Rotate(30, 0, 0, 1);
    turn.Scale(1.5f, 1.5f);
    g.DrawImageTransformed(&sprite, turn, 32, 14);
    {
        Graphics clipped(g);
        clipped.ClipRect(40, 8, 14, 14);  // the turned sprite lies wholly inside
        clipped.DrawImageTransformed(&sprite, turn, 47, 15);
    }
    g.DrawImageMasked(&sprite, 0, FRect(0, 0, 6, 6), &straight, 0, FRect(0, 0, 6, 6), 4, 24);
    g.DrawImageMasked(&sprite, 0, FRect(0, 0, 6, 6), &straight, 0, FRect(0, 0, 6, 6), 60, 40);  // cut at the edge
}

TEST(SceneGoldenTest, SeparateSpritesLookTheSameWithBatchingOnAndOff) {
    FakeDeviceHost host(64, 48);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    std::vector<uint32_t> px(6 * 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) px[y * 6 + x] = 0xC0000000u | static_cast<uint32_t>((x * 40) << 16 | (y * 40) << 8 | 0x60);
    ImageSurface sprite, straight;
    sprite.SetBits(px.data(), 6, 6, true);
    straight.SetBits(px.data(), 6, 6, false);
    std::vector<uint32_t> pictures[2];
    // The flag is also the index of the picture: 0 without batching, 1 with it.
    for (const bool batching : {false, true}) {
        {
            Graphics g(gD3DInterface->GetDrawBuffer());
            g.SetBatching(batching);
            DrawSeparateSprites(g, sprite, straight);
        }
        pictures[batching] = Capture();
    }
    // Without this check two failed captures, both empty, would count as equal.
    ASSERT_EQ(pictures[0].size(), 64u * 48u);
    EXPECT_EQ(pictures[1], pictures[0]);
}

// Every blend mode over a backdrop with opaque, partly and fully transparent parts: plain, tinted,
// clipped and turned. Set CORVANE_UPDATE_GOLDEN=1 to rewrite blend.png after a deliberate change.
TEST(SceneGoldenTest, BlendDrawsMatchTheGolden) {
    FakeDeviceHost host(64, 48);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    // The host is given plain pointers, so this vector has to keep the programs alive while they
    // draw. It may grow freely, since the programs themselves do not move.
    std::vector<std::unique_ptr<ShaderProgram>> programs;
    const std::pair<DrawMode, const char*> files[] = {
        {DrawMode::Multiply, "multiply"}, {DrawMode::Overlay, "overlay"}, {DrawMode::SoftLight, "softlight"}};
    for (const auto& [mode, name] : files) {
        // The shaders are read from the content folder, so an edit to one of them can change the
        // golden picture.
        const std::string source = ReadFile(std::string(CORVANE_SOURCE_DIR) + "/content/properties/" + name + ".hlsl");
        programs.push_back(std::make_unique<ShaderProgram>(name, source));
        host.blendShaders[mode] = programs.back().get();
    }
    std::vector<uint32_t> px(12 * 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // Every fourth diagonal is clear; elsewhere alpha rises with x from 96 to 96 + 11 * 13
            // = 239.
            const uint32_t a = (x + y) % 4 == 0 ? 0 : 96 + static_cast<uint32_t>(x * 13);
            px[static_cast<size_t>(y * 12 + x)] = a << 24 | static_cast<uint32_t>(x * 21) << 16 |
                                                  static_cast<uint32_t>(255 - y * 20) << 8 | 0x40;
        }
    ImageSurface image;
    image.SetBits(px.data(), 12, 12, true);
    {
        Graphics g(gD3DInterface->GetDrawBuffer());
        g.SetDrawMode(DrawMode::Copy);
        for (int band = 0; band < 4; ++band) {  // dark to light, the last band half transparent
            g.SetColor(band == 3 ? Color(200, 220, 240, 128) : Color(30 + band * 80, 90 + band * 50, 160 - band * 40, 255));
            g.FillRect(0, band * 12, 64, 12);
        }
        // The strip covers x = 52 to 63 and is reached by the third mode, whose tinted draw spans
        // x = 48 to 59.
        g.ClearRect(52, 0, 12, 48);  // and a fully transparent strip
        for (int i = 0; i < 3; ++i) {
            g.SetDrawMode(files[i].first);
            g.DrawImageBlended(FRect(0, 0, 12, 12), &image, float(2 + i * 20), 2, 0);
            g.SetColorizeImages(true);
            g.SetColor(Color(255, 200, 120, 220));
            g.DrawImageBlended(FRect(0, 0, 12, 12), &image, float(8 + i * 20), 18, 0);
            g.SetColorizeImages(false);
            {
                Graphics clipped(g);
                // The image covers 12 x 12 from (20 * i, 30) and the clip 8 x 6 from (20 * i + 2,
                // 33), so all four sides are cut.
                clipped.ClipRect(float(2 + i * 20), 33, 8, 6);
                clipped.DrawImageBlended(FRect(0, 0, 12, 12), &image, float(i * 20), 30, 0);
            }
            Transform turn;
            // The angles are 25, 55 and 85 degrees, so no two modes are tested at the same turn.
            turn.Rotate(25.0f + 30.0f * float(i), 0, 0, 1);
            g.DrawImageTransformedBlended(&image, turn, 0, FRect(0, 0, 12, 12), float(14 + i * 20), 40);
        }
    }
    const std::vector<uint32_t> picture = Capture();
    ASSERT_EQ(picture.size(), 64u * 48u);
    const std::string golden = std::string(CORVANE_FIXTURES) + "/render/blend.png";
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(UpdateGolden(golden, 64, 48, picture, GoldenReportPath()));
    }
    const std::unique_ptr<ImageData> expected = ReadPNGImage(golden);
    ASSERT_NE(expected, nullptr) << golden;
    EXPECT_EQ(picture, std::vector<uint32_t>(expected->GetBits(), expected->GetBits() + expected->GetPixelCount()));
}

}  // namespace
