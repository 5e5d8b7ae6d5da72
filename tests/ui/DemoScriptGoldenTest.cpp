// The demo's "demo_motion" script on the software device at ticks 0, 50 and 100: a box slides
// along a tween, a dot bobs on a sine oscillation and a bar fades. Each shot is checked element by
// element before it is compared with its golden picture (tests/fixtures/ui/demo_script_*.png).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "support/GoldenImage.h"
#include "support/ScriptTables.h"
#include "support/WidgetShot.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

constexpr int kWidth = 96, kHeight = 64;
constexpr uint32_t kBackground = 0xFF202020u;
constexpr uint32_t kBox = 0xFFE54C19u;  // red 0.9, green 0.3, blue 0.1, each truncated
constexpr uint32_t kDot = 0xFF00CCE5u;  // green 0.8, blue 0.9

struct Shot {
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * kWidth + x)] | 0xFF000000u; }
};

struct DemoScene {
    SavedScriptTables tables;
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface di{host};
    WidgetManager manager{nullptr};

    Shot Take() { return {DrawWidgetsAndCapture(di, manager, kBackground, kWidth, kHeight)}; }
    ~DemoScene() { manager.RemoveAllWidgets(true, true); }
};

int Grey(uint32_t p) { return static_cast<int>(p & 0xFF); }

void CompareWithGolden(const Shot& shot, int tick) {
    char name[32];
    std::snprintf(name, sizeof name, "demo_script_%03d.png", tick);
    SCOPED_TRACE(name);
    ExpectMatchesGolden(std::string(CORVANE_FIXTURES) + "/ui/" + name, kWidth, kHeight, shot.pixels);
}

TEST(DemoScriptGolden, SlideBobAndFadeAtTicks0_50_100) {
    DemoScene scene;
    ASSERT_EQ(scene.di.Init(nullptr, true, false), 0);
    AnimationStats(false, nullptr, "animations_motion.xml", std::string(CORVANE_SOURCE_DIR) + "/content/properties/");
    auto* demo = new AnimationWidget(L"demo_motion", 0, 0, false);
    scene.manager.AddWidget(demo);
    ASSERT_EQ(demo->GetChildCount(), 3u) << "the script made its three parts";
    ASSERT_NE(demo->FindVariable(L"box")->ToWidget()->GetImage(), nullptr);

    struct Expected {
        int tick;
        int boxX;   // the box's left edge: 8 + 64 x progress
        int dotY;   // the dot's top: 24 + 10 x sin(2 pi x tick / 200)
        int bar;    // the bar's grey: white at the tween's opacity over the background
    };
    const Expected kTicks[] = {{0, 8, 24, 255}, {50, 40, 34, 166}, {100, 72, 24, 77}};
    int tick = 0;
    for (const Expected& e : kTicks) {
        for (; tick < e.tick; ++tick) scene.manager.UpdateFrameSmooth(1.0f);
        SCOPED_TRACE("tick " + std::to_string(e.tick));
        const Shot shot = scene.Take();
        ASSERT_EQ(shot.pixels.size(), size_t{kWidth} * kHeight);
        // The box fills its 16 pixels from its left edge and nothing before it.
        EXPECT_EQ(shot.At(e.boxX, 8), kBox);
        EXPECT_EQ(shot.At(e.boxX + 15, 23), kBox);
        EXPECT_EQ(shot.At(e.boxX - 1, 12), kBackground);
        EXPECT_EQ(shot.At(e.boxX + 16, 12), kBackground);
        // The dot is 8 pixels high from its oscillated top.
        EXPECT_EQ(shot.At(46, e.dotY), kDot);
        EXPECT_EQ(shot.At(46, e.dotY + 7), kDot);
        EXPECT_EQ(shot.At(46, e.dotY - 1), kBackground);
        EXPECT_EQ(shot.At(46, e.dotY + 8), kBackground);
        // The bar fades as a whole.
        EXPECT_NEAR(Grey(shot.At(9, 53)), e.bar, 2);
        EXPECT_NEAR(Grey(shot.At(86, 57)), e.bar, 2);
        CompareWithGolden(shot, e.tick);
    }
}

}  // namespace
