// Dragging and pushing: the push velocity against the push box and its margins, a confined widget
// held over the screen with the grab point taking up what the clamp refused, a dragged child that
// scrolls its parent and stays under the pointer, and the hit test and bounding box.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/ImageSurface.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/widgets/WidgetManager.h"
#include "world/grid/DragWidget.h"
#include "support/HostScopes.h"

namespace {

// A 1024 x 768 screen, as the game's.
class DragGame final : public GameApp {
public:
    DragGame() : GameApp("Dragging", "1.0", 1024, 768) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
};

// Widgets of a test, freed by the manager's deferred deletion when it ends.
struct DragScene {
    DragGame game;
    AppHosts hosts{game};
    WidgetManager& manager = *game.GetWidgetManager();

    DragWidget* Add(WidgetContainer& parent, float x, float y, int width, int height, bool confined) {
        auto* widget = new DragWidget(L"", 0, 0, false, confined);
        widget->SetPosition(x, y);
        widget->SetSize(width, height);
        parent.AddWidget(widget);
        return widget;
    }
    ~DragScene() {
        manager.RemoveAllWidgets(true, true);
        game.FlushDeferredDeletes();
    }
};

constexpr float kSpeed = 5.0f;

struct PushCase {
    const char* name;
    float margin;  // asked of SetPushMargin, both axes
    float x;       // the pushing point, y inside the box
    float velocityX;
};
void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

// A 1000 x 600 widget, not confined: with margin 200 its box spans x 200 to 800.
const PushCase kPushCases[] = {
    {"far_left_clamped", 200, -300, 1 * kSpeed},
    {"one_margin_left", 200, 0, 1 * kSpeed},
    {"half_margin_left", 200, 100, 0.5f * kSpeed},
    {"on_the_left_edge", 200, 200, 0},
    {"inside", 200, 500, 0},
    {"on_the_right_edge", 200, 800, 0},
    {"half_margin_right", 200, 900, -0.5f * kSpeed},
    // The margin is held to half the widget.
    {"margin_above_half", 900, -500, 1 * kSpeed},
    // No margin: nothing pushes, however far out the point lies.
    {"margin_zero_far", 0, -300, 0},
    {"margin_zero_right", 0, 5000, 0},
};

class PushTest : public testing::TestWithParam<PushCase> {};

TEST_P(PushTest, VelocityFromThePushBox) {
    const PushCase& c = GetParam();
    DragScene scene;
    DragWidget* widget = scene.Add(scene.manager, 0, 0, 1000, 600, false);
    widget->SetPushing(true);
    widget->SetPushMargin(c.margin, c.margin);
    widget->MouseMove(int(c.x), 300);
    EXPECT_FLOAT_EQ(widget->GetPushVelocityX(), c.velocityX);
    EXPECT_EQ(widget->GetPushVelocityY(), 0);
    EXPECT_TRUE(std::isfinite(widget->GetPushVelocityX()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PushTest, testing::ValuesIn(kPushCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DragWidgetTest, PushMarginsAndBoxes) {
    DragScene scene;
    // A negative margin takes half the smaller of widget and screen.
    DragWidget* wide = scene.Add(scene.manager, 0, 0, 2000, 300, false);
    wide->SetPushMargin(-1, -1);
    EXPECT_EQ(wide->GetPushMarginX(), 512);
    EXPECT_EQ(wide->GetPushMarginY(), 150);
    EXPECT_EQ(wide->GetPushBox(), FRect(512, 150, 2000 - 1024, 0));
    // Confined: the screen less its margins, in the widget's coordinates.
    DragWidget* grid = scene.Add(scene.manager, -300, -100, 2000, 1000, true);
    grid->SetPushMargin(100, 50);
    EXPECT_EQ(grid->GetPushBox(), FRect(400, 150, 824, 668));
    // Pushing stopped clears the velocity.
    grid->SetPushing(true);
    grid->MouseMove(0, 0);
    EXPECT_NE(grid->GetPushVelocityX(), 0);
    grid->SetPushing(false);
    EXPECT_EQ(grid->GetPushVelocityX(), 0);
    grid->MouseMove(0, 0);
    EXPECT_EQ(grid->GetPushVelocityX(), 0) << "no longer pushable";
}

// However far it is pushed, a confined grid 2000 wide on a 1024 screen keeps covering it, and its
// push box stays on the screen.
TEST(DragWidgetTest, AConfinedWidgetIsPushedNoFurtherThanTheScreen) {
    DragScene scene;
    DragWidget* grid = scene.Add(scene.manager, 0, 0, 2000, 1000, true);
    grid->SetPushMargin(100, 100);
    grid->SetPushing(true);
    grid->MouseMove(1020, 700);  // near the right and bottom edges: pushed left and up
    for (int tick = 0; tick < 500; ++tick) grid->Update();
    EXPECT_EQ(grid->GetX(), -976);
    EXPECT_EQ(grid->GetY(), -232);
    EXPECT_EQ(grid->GetPushBox().x, 100 + 976) << "the box follows, so the screen's edges still push";
    grid->MouseMove(-976 + 5, -232 + 5);  // the screen's top left corner
    for (int tick = 0; tick < 500; ++tick) grid->Update();
    EXPECT_EQ(grid->GetX(), 0);
    EXPECT_EQ(grid->GetY(), 0);
}

// A widget smaller than the screen on an axis has no range that covers it: that axis is left
// free, where clamping to an empty range would throw it off the screen.
TEST(DragWidgetTest, AConfinedAxisSmallerThanTheScreenIsLeftFree) {
    DragScene scene;
    DragWidget* small = scene.Add(scene.manager, 100, 0, 800, 1000, true);
    small->StartDrag(10, 10);
    small->DragTo(60, 2000);
    EXPECT_EQ(small->GetX(), 150) << "x is not confined: 800 < 1024";
    EXPECT_EQ(small->GetY(), 0) << "y is: 1000 >= 768";
    small->StopDrag();
    small->SetPushMargin(100, 100);
    small->SetPushing(true);
    small->MouseMove(-500, 300);
    for (int tick = 0; tick < 10; ++tick) small->Update();
    EXPECT_EQ(small->GetX(), 150 + 10 * kSpeed);
}

TEST(DragWidgetTest, DragFollowsTheGrabPoint) {
    DragScene scene;
    DragWidget* item = scene.Add(scene.manager, 100, 50, 40, 40, false);
    item->StartDrag(10, 20);
    EXPECT_TRUE(item->IsDragging());
    EXPECT_EQ(item->GetGrabOffsetX(), 10);
    EXPECT_EQ(item->GetGrabOffsetY(), 20);
    item->DragTo(30, 25);  // 20 right and 5 down of the grab point
    EXPECT_EQ(item->GetX(), 120);
    EXPECT_EQ(item->GetY(), 55);
    item->StopDrag();
    EXPECT_FALSE(item->IsDragging());
}

// Clamped at an edge, the grab point takes the excess: the widget follows again at the first
// move back instead of waiting for the mouse to return as far.
TEST(DragWidgetTest, TheGrabOffsetAbsorbsTheClampedExcess) {
    DragScene scene;
    DragWidget* grid = scene.Add(scene.manager, 0, 0, 2000, 1000, true);
    // The mouse at x on the screen, in the grid's coordinates as the grid hears it.
    auto mouseAt = [grid](int x) { grid->DragTo(x - int(grid->GetX()), 100); };
    grid->StartDrag(100, 100);
    mouseAt(300);  // would move the grid to x 200
    EXPECT_EQ(grid->GetX(), 0);
    EXPECT_EQ(grid->GetGrabOffsetX(), 300);
    mouseAt(250);  // 50 back
    EXPECT_EQ(grid->GetX(), -50);
    mouseAt(-5000);
    EXPECT_EQ(grid->GetX(), -976);
    mouseAt(-4999);  // one pixel back to the right
    EXPECT_EQ(grid->GetX(), -975);
}

TEST(DragWidgetTest, MouseStartsAndEndsDrags) {
    DragScene scene;
    DragWidget* item = scene.Add(scene.manager, 0, 0, 40, 40, false);
    item->MouseDown(5, 5, 2);
    item->MouseDown(5, 5, -1);
    EXPECT_FALSE(item->IsDragging()) << "a double click and the right button start no drag";
    item->MouseDown(5, 5, 1);
    ASSERT_TRUE(item->IsDragging());
    item->MouseDrag(15, 5);
    EXPECT_EQ(item->GetX(), 10);
    item->MouseMove(25, 5);
    EXPECT_EQ(item->GetX(), 30);
    item->MouseReleased(25, 5);
    EXPECT_FALSE(item->IsDragging());
    item->MouseDrag(100, 100);
    EXPECT_EQ(item->GetX(), 30);

    // Switched off mid-drag, the drag goes on unless it is to stop.
    item->MouseDown(5, 5, 1);
    item->SetDraggable(false, false);
    EXPECT_TRUE(item->IsDragging());
    item->SetDraggable(true, true);
    item->SetDraggable(false, true);
    EXPECT_FALSE(item->IsDragging());
    item->MouseDown(5, 5, 1);
    EXPECT_FALSE(item->IsDragging()) << "not draggable";
}

// A dragged child near the screen's edge scrolls its parent and stays under the still pointer;
// dropping it, or taking it away, stops the scroll.
TEST(DragWidgetTest, ADraggedChildPushesItsParentAndStaysUnderThePointer) {
    DragScene scene;
    DragWidget* grid = scene.Add(scene.manager, 0, 0, 2000, 1000, true);
    grid->SetMouseVisible(true);
    grid->SetPushMargin(100, 100);
    DragWidget* item = scene.Add(*grid, 100, 100, 50, 50, false);
    item->SetPushable(true);
    item->StartDrag(10, 10);
    scene.manager.MouseMove(1000, 400);
    item->DragTo(900, 300);  // the pointer's point in the item's coordinates
    EXPECT_EQ(item->GetX(), 990);
    EXPECT_FLOAT_EQ(grid->GetPushVelocityX(), -(1000.0f - 924.0f) / 100.0f * kSpeed);
    for (int tick = 0; tick < 20; ++tick) scene.manager.UpdateWidgets();
    EXPECT_LT(grid->GetX(), -60);
    const float screenX = item->GetScreenPosition().x;
    EXPECT_NEAR(screenX + 10, 1000, 1.0f) << "the item keeps its grab point under the pointer";

    item->StopDrag();
    EXPECT_EQ(grid->GetPushVelocityX(), 0);
    item->StartDrag(10, 10);
    item->DragTo(900, 300);
    EXPECT_NE(grid->GetPushVelocityX(), 0);
    item->SetPushable(false);
    EXPECT_EQ(grid->GetPushVelocityX(), 0);
    item->SetPushable(true);
    item->DragTo(900, 300);
    item->RemoveSelf();
    EXPECT_EQ(grid->GetPushVelocityX(), 0) << "a removed item pushes no more";
}

TEST(DragWidgetTest, HitTestAndBoundingBox) {
    DragScene scene;
    DragWidget* item = scene.Add(scene.manager, 0, 0, 40, 30, false);
    // Without an image the bounding box is the widget.
    EXPECT_EQ(item->GetProperty(L"bounding_box_offset_x").ToReal(), 0);
    EXPECT_EQ(item->GetProperty(L"bounding_box_width").ToReal(), 40);
    EXPECT_EQ(item->GetProperty(L"bounding_box_height").ToReal(), 30);
    EXPECT_EQ(item->GetProperty(L"bounding_box_center_x").ToReal(), 20);
    EXPECT_EQ(item->GetProperty(L"bounding_box_center_y").ToReal(), 15);
    EXPECT_TRUE(item->HitTest(39, 29));
    EXPECT_FALSE(item->HitTest(40, 10));
    EXPECT_FALSE(item->HitTest(-1, 10));
    item->StartDrag(5, 5);
    EXPECT_TRUE(item->HitTest(500, -500)) << "a dragged widget keeps the pointer";
    EXPECT_TRUE(item->GetProperty(L"dragging").ToBool());
    EXPECT_TRUE(item->GetProperty(L"draggable").ToBool());
    EXPECT_FALSE(item->GetProperty(L"pushable").ToBool());
    EXPECT_EQ(item->GetProperty(L"width").ToInt(), 40) << "the rest is the base's";
}

// A trimmed cel: the frame list puts the visible 20 x 10 at (10, 5) of the 40 x 30 cel; the top
// left 5 x 5 of those pixels are clear. Readable pixels decide alone; without them the bounding
// box counts.
TEST(DragWidgetTest, PixelsOrElseTheTrimmedFrameDecideTheHitTest) {
    ImageSurface image;
    std::vector<uint32_t> pixels(40 * 30, 0xFFFFFFFFu);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) pixels[size_t(y * 40 + x)] = 0;
    }
    image.SetBits(pixels.data(), 40, 30, true);
    image.m_frames = {CelFrame{0, 0, 20, 10, 10, 5, 40, 30}};
    DragScene scene;
    DragWidget* item = scene.Add(scene.manager, 0, 0, 0, 0, false);
    item->SetImage(&image);
    EXPECT_EQ(item->GetProperty(L"bounding_box_offset_x").ToReal(), 10);
    EXPECT_EQ(item->GetProperty(L"bounding_box_center_y").ToReal(), 10);
    EXPECT_FALSE(item->HitTest(12, 7)) << "a clear pixel inside the box";
    EXPECT_TRUE(item->HitTest(16, 11));
    item->SetAlphaHitTest(false);
    EXPECT_TRUE(item->HitTest(12, 7));
    EXPECT_FALSE(item->HitTest(35, 25));
    EXPECT_FALSE(item->HitTest(9, 8));
    EXPECT_TRUE(item->HitTest(10, 5));
    EXPECT_TRUE(item->HitTest(30, 15)) << "the far edges belong to the box";
    EXPECT_FALSE(item->HitTest(30, 16));
    item->RemoveSelf();
}

}  // namespace
