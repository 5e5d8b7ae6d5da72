#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "support/GoldenImage.h"
#include "support/WidgetShot.h"
#include "ui/widgets/DynamicWidget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// A widget turned by 30 degrees, tinted orange, cut by a diamond mask and 60% of the way through a
// crossfade from a green cel to a blue one, on the software device. See
// tests/fixtures/ui/dynamic_widget.md for how the golden picture was made.
const std::string kGolden = std::string(CORVANE_FIXTURES) + "/ui/dynamic_widget.png";
constexpr int kWidth = 64, kHeight = 48;
constexpr uint32_t kBackground = 0xFF202020u;

uint32_t Pixel(const std::vector<uint32_t>& shot, int x, int y) { return shot[static_cast<size_t>(y * kWidth + x)]; }
int Red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
int Green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

struct Scene {
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface di{host};
    ImageSurface cels, mask;
    WidgetManager manager{nullptr};
    std::unique_ptr<DynamicWidget> widget;

    Scene() {
        // Two 16 x 16 cels side by side: green, then blue; each with a white right-hand column.
        std::vector<uint32_t> px(32 * 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool edge = x % 16 == 15;
                px[static_cast<size_t>(y * 32 + x)] = edge ? 0xFFFFFFFFu : (x < 16 ? 0xFF00C000u : 0xFF0000E0u);
            }
        }
        cels.SetBits(px.data(), 32, 16, true);
        cels.m_columns = 2;
        // A diamond: opaque where |x - 7.5| + |y - 7.5| <= 8.
        std::vector<uint32_t> mp(16 * 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const float d = std::abs(float(x) - 7.5f) + std::abs(float(y) - 7.5f);
                mp[static_cast<size_t>(y * 16 + x)] = d <= 8.0f ? 0xFFFFFFFFu : 0;
            }
        }
        mask.SetBits(mp.data(), 16, 16, true);
    }

    void Build() {
        widget = std::make_unique<DynamicWidget>(24, 16, &cels, 1.0f);
        widget->SetTransformEnabled(true);
        widget->SetFloatProperty(L"angle", 30, false);
        widget->SetFloatProperty(L"green", 0.6f, false);
        widget->SetFloatProperty(L"blue", 0.4f, false);
        widget->SetMask(&mask);
        widget->FadeToFrame(1, 10, nullptr);
        widget->UpdateSmooth(4);
        manager.AddWidget(widget.get());
    }

    std::vector<uint32_t> Shoot() { return DrawWidgetsAndCapture(di, manager, kBackground, kWidth, kHeight); }

    ~Scene() { manager.RemoveAllWidgets(false, false); }
};

TEST(DynamicWidgetGoldenTest, TurnedTintedMaskedCrossfadingWidget) {
    Scene scene;
    ASSERT_EQ(scene.di.Init(nullptr, true, false), 0);
    scene.Build();
    ASSERT_EQ(scene.widget->GetCrossfadeAmount(), 0.6f);
    const std::vector<uint32_t> shot = scene.Shoot();
    ASSERT_EQ(shot.size(), size_t{kWidth} * kHeight);

    // The centre: the green cel at alpha 0.6 with the blue one over it at alpha 0.4, tinted
    // (green x 0.6, blue x 0.4), over the background where the composite is not opaque.
    const double before = 153 / 255.0, after = 102 / 255.0, alpha = after + before * (1 - after);
    const double background = 0x20 * (1 - alpha);
    const uint32_t centre = Pixel(shot, 32, 24);
    EXPECT_NEAR(Red(centre), background, 2);
    EXPECT_NEAR(Green(centre), 0xC0 * before * (1 - after) * 0.6 + background, 3);
    EXPECT_NEAR(Blue(centre), 0xE0 * after * 0.4 + background, 3);
    // The widget's corners lie outside the diamond: background there.
    const FRect corner = scene.widget->LocalToParent(FRect(1, 1, 1, 1));
    EXPECT_EQ(Pixel(shot, int(corner.x), int(corner.y)) & 0xFFFFFF, kBackground & 0xFFFFFF);
    // The white column of the right edge turned with the widget: near its right corner of the
    // diamond (local (15, 8)), where the point mapping puts it.
    const FRect edge = scene.widget->LocalToParent(FRect(15.5f, 8, 1, 1));
    const uint32_t white = Pixel(shot, int(edge.x), int(edge.y));
    EXPECT_GT(Red(white), 200) << std::hex << white;
    EXPECT_LT(edge.y, 24.0f) << "the right edge turned up the screen";

    ExpectMatchesGolden(kGolden, kWidth, kHeight, shot);
}

}  // namespace
