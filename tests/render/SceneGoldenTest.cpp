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

namespace {

// A scene that uses every draw mode and both stencil tests. Set CORVANE_UPDATE_GOLDEN=1 to rewrite
// the golden picture after a deliberate change, and look at it before committing.
const std::string kGolden = std::string(CORVANE_FIXTURES) + "/render/scene.png";

void DrawScene(ImageSurface& sprite, ImageSurface& straight) {
    ImageSurface* buffer = gD3DInterface->GetDrawBuffer();
    Graphics g(buffer);
    g.SetDrawMode(DrawMode::Copy);
    g.SetColor(Color(40, 60, 90, 255));
    g.FillRect(0, 0, 64, 48);
    g.SetColor(Color(200, 200, 200, 255));
    g.FillRect(4, 4, 56, 6);
    const DrawMode modes[] = {DrawMode::Normal,    DrawMode::Additive,    DrawMode::Multiply,      DrawMode::Overlay,
                              DrawMode::SoftLight, DrawMode::Subtractive, DrawMode::StraightAlpha, DrawMode::Copy};
    for (int i = 0; i < 8; ++i) {
        g.SetDrawMode(modes[i]);
        g.DrawImageCel(modes[i] == DrawMode::StraightAlpha ? &straight : &sprite, 0, float(2 + i * 7), 2);
    }
    buffer->ClearStencil();
    g.SetDrawMode(DrawMode::StencilSet);  // a stencil shape, then a hole cut into it and part of it inverted
    g.FillRect(4, 20, 40, 20);
    g.SetDrawMode(DrawMode::StencilClear);
    g.FillRect(10, 24, 8, 8);
    g.SetDrawMode(DrawMode::StencilInvert);
    g.FillRect(36, 20, 16, 20);
    g.SetDrawMode(DrawMode::Normal);
    g.SetStencilMode(1);
    g.SetColor(Color(255, 200, 0, 255));
    g.FillRect(0, 16, 64, 28);
    g.SetStencilMode(2);
    g.SetColor(Color(0, 120, 0, 128));
    g.FillRect(0, 36, 64, 12);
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
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(host.sink.pixels[i] & 0xFFFFFF, first[i] & 0xFFFFFF) << i;

    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WritePNGImage(kGolden, 64, 48, first.data()));
    }
    const std::unique_ptr<ImageData> golden = ReadPNGImage(kGolden);
    ASSERT_NE(golden, nullptr) << kGolden;
    ASSERT_EQ(golden->GetWidth(), 64);
    const std::vector<uint32_t> expected(golden->GetBits(), golden->GetBits() + golden->GetPixelCount());
    EXPECT_EQ(first, expected);

    di.Device()->SimulateDeviceLoss();
    EXPECT_FALSE(di.Present());
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    DrawScene(sprite, straight);
    ASSERT_TRUE(di.Present());
    EXPECT_EQ(Capture(), expected);
}

}  // namespace
