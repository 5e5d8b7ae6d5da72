/*
 * Drives Graphics against a target that records what arrives, so that translation, clipping,
 * colour and image source can be checked as numbers with nothing drawn. Graphics holds the state
 * and turns each call into target coordinates; RecordingTarget keeps the results in order, except
 * for lines, where the last call replaces the one before. Fills and images share one list of
 * colours.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/Graphics.h"
#include "render/ImageSurface.h"

namespace {

// Records what reaches the destination.
class RecordingTarget final : public ImageRenderTarget {
public:
    int GetWidth() override { return 100; }
    int GetHeight() override { return 50; }
    void FillRect(const Rect& r, const Color& c, const DrawState&) override {
        fills.push_back(r);
        colors.push_back(c);
    }
    void DrawLines(const std::vector<FPoint>& p, const FRect&, const Color&, const DrawState&) override { lines = p; }
    void DrawImageClipped(ImageSurface*, float x, float y, const FRect& source, const FRect& clip, const Color& c,
                          const DrawState&) override {
        images.push_back({x, y, source, clip});
        colors.push_back(c);
    }
    struct ImageDraw {
        float x, y;
        FRect source, clip;
    };
    std::vector<Rect> fills;
    std::vector<Color> colors;
    std::vector<FPoint> lines;
    std::vector<ImageDraw> images;
};

TEST(GraphicsTest, WithoutDestinationEverythingIsAccepted) {
    Graphics g;
    // With no destination the clip is a single pixel and calls go to a shared null target; even a
    // null image is accepted.
    EXPECT_EQ(g.clip, FRect(0, 0, 1, 1));
    EXPECT_EQ(g.GetDestination(), &NullRenderTarget);
    g.FillRect(0, 0, 10, 10);
    g.DrawRectFrame(3, 3);
    g.DrawImageCel(nullptr, 0, 0, 0);
}

TEST(GraphicsTest, ClipSettersWidenOnlyToTheDestinationAndNarrowOtherwise) {
    RecordingTarget t;
    Graphics g(&t);
    g.Translate(10, 5);
    // The translation moves the left edge to -40 and the right edge to 960, and the destination
    // then cuts the rectangle to 100 x 50.
    g.SetClipRect(-50, -50, 1000, 1000);
    EXPECT_EQ(g.clip, FRect(0, 0, 100, 50));
    g.ClipRect(0, 0, 20, 20);
    EXPECT_EQ(g.clip, FRect(10, 5, 20, 20));
    g.ClipRect(-10, -5, 500, 500);  // never widens
    EXPECT_EQ(g.clip, FRect(10, 5, 20, 20));
    g.FillRect(5, 5, 100, 100);  // translated, then cut by the clip
    ASSERT_EQ(t.fills.size(), 1u);
    // The corner moves to 15, 10, and the clip ends at 30, 25, which leaves 15 x 15 of the 100 x
    // 100.
    EXPECT_EQ(t.fills[0], Rect(15, 10, 15, 15));
}

TEST(GraphicsTest, ModulationMultipliesAndTintsImages) {
    RecordingTarget t;
    Graphics g(&t);
    g.ModulateColor(Color(255, 0, 0, 255));
    g.ModulateColor(Color(0, 255, 0, 255));
    // Pure red times pure green has a zero factor in each colour channel, so white comes out
    // black. A second ModulateColor that replaced the first would leave green.
    const Color e = g.GetEffectiveColor(Color(255, 255, 255, 255));
    EXPECT_EQ(e.red + e.green + e.blue, 0);

    Graphics plain(&t);
    plain.SetColor(Color(10, 20, 30, 255));
    ImageSurface image;
    image.Create(4, 4);
    plain.DrawImageCel(&image, 0, 1, 2);
    plain.SetColorizeImages(true);
    plain.DrawImageCel(&image, 0, 1, 2);
    ASSERT_EQ(t.colors.size(), 2u);
    // Images ignore the current colour and go out white until colorizing is turned on.
    EXPECT_EQ(t.colors[0], Color::White);
    EXPECT_EQ(t.colors[1], Color(10, 20, 30, 255));
}

TEST(GraphicsTest, FrameAndWholeSheet) {
    RecordingTarget t;
    Graphics g(&t);
    g.DrawRectFrame(10, 5);
    // The far corners lie at size minus one, 9 and 4, and the fifth point closes the frame.
    EXPECT_EQ(t.lines, (std::vector<FPoint>{{0, 0}, {9, 0}, {9, 4}, {0, 4}, {0, 0}}));

    ImageSurface sheet;
    sheet.Create(8, 6);
    sheet.m_columns = 2;
    sheet.m_rows = 2;
    g.Translate(3, 4);
    g.DrawWholeImage(&sheet, 1, 1);
    g.DrawImageCel(&sheet, 3, 0, 0);
    ASSERT_EQ(t.images.size(), 2u);
    EXPECT_EQ(t.images[0].source, FRect(0, 0, 8, 6));
    EXPECT_FLOAT_EQ(t.images[0].x, 4);
    // Two columns and two rows split 8 x 6 into cels of 4 x 3; cel 3 is the last, at 4, 3.
    EXPECT_EQ(t.images[1].source, FRect(4, 3, 4, 3));
}

TEST(GraphicsTest, DrawModeIsHeldWhileALayerIsOpenAndCopiesAreIndependent) {
    RecordingTarget t;
    Graphics g(&t);
    g.SetOffscreenLayer(true);
    g.drawState.drawMode = DrawMode::Additive;
    g.SetDrawMode(DrawMode::StencilClear);
    // An open layer makes SetDrawMode do nothing, while the direct write to drawState above still
    // counts.
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Additive);
    g.SetOffscreenLayer(false);

    Graphics copy(g);
    copy.Translate(5, 5);
    copy.SetColor(Color(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(g.translateX, 0);
    EXPECT_EQ(g.color, Color::Black);
    GraphicsState saved = g.GetState();
    g.MultiplyMatrix(Matrix4());
    EXPECT_TRUE(g.drawState.hasMatrix);
    // The saved state is a value taken before the matrix was set, so restoring it removes the
    // matrix.
    g.SetState(saved);
    EXPECT_FALSE(g.drawState.hasMatrix);
}

}  // namespace
