/*
 * Draws with a D3DInterface running on a fake device, reads the pixels back and compares them with
 * values worked out by hand or with a second way of drawing. Most drawing goes through a Graphics
 * made on an ImageSurface, a few calls go to the surface itself, and GetBits then hands over what
 * the device drew. Tests that change the adapter's limits shut the interface down and start it
 * again before drawing on. The later tests run the same draws immediately and batched, demand
 * equal pixels and count entries in the device's call log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "support/CapturedLog.h"

namespace {

// Compares two colours channel by channel, alpha included, so that rounding in a blend does not
// fail a test. A difference equal to the tolerance still passes: 0xFFA02020 and 0xFF9E2020 are
// near, 0xFFA02020 and 0xFF9D2020 are not.
bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// The host is declared before the interface because the interface is built on it; members are
// destroyed in reverse order, so the host also outlives it.
class BackEnd : public testing::Test {
protected:
    // A fatal assertion here keeps the test body from running on an interface that did not start.
    void SetUp() override { ASSERT_EQ(di.Init(nullptr, true, false), 0); }

    // A 4 x 4 target of one colour, held in memory so that it can be read after drawing.
    std::unique_ptr<ImageSurface> Target(uint32_t fill) {
        auto t = std::make_unique<ImageSurface>();
        const std::vector<uint32_t> px(16, fill);
        t->SetBits(px.data(), 4, 4, false);
        return t;
    }

    // Rows are m_bufferWidth pixels apart, so that, and not the visible width, is the step from
    // row to row. When no bits can be had, the result is a colour that no test here expects, and
    // the check fails instead of reading through null.
    uint32_t At(ImageSurface& s, int x, int y) {
        const uint32_t* bits = s.GetBits();
        return bits ? bits[y * s.m_bufferWidth + x] : 0xDEADBEEFu;
    }

    FakeDeviceHost host{16, 12};
    D3DInterface di{host};
};

// One blend with its result. For normal, red is 0x80 + 0x40 * (1 - 0x80/0xFF), about 0xA0, and
// green is 0 + 0x20. Additive gives red 0x80 + 0x40 = 0xC0. Subtractive takes the source from the
// target: alpha 0xFF - 0x80 = 0x7F, red stops at 0, green stays 0x40.
struct ModeCase {
    const char* name;
    DrawMode mode;
    // Selects both the source pixel and the flag put on the image, so the two agree in each case.
    bool premultiplied;
    uint32_t expected;
};
// Half-transparent red (premultiplied 0x80800000, straight 0x80FF0000) over opaque grey 0xFF404040.
const ModeCase kModes[] = {
    {"normal", DrawMode::Normal, true, 0xFFA02020u},
    {"additive", DrawMode::Additive, true, 0xFFC04040u},
    {"mode2_as_normal", DrawMode::Multiply, true, 0xFFA02020u},
    {"mode3_as_normal", DrawMode::Overlay, true, 0xFFA02020u},
    {"mode4_as_normal", DrawMode::SoftLight, true, 0xFFA02020u},
    {"subtractive", DrawMode::Subtractive, true, 0x7F004040u},
    {"stencil_write_leaves_colour", DrawMode::StencilSet, true, 0xFF404040u},
    {"straight_alpha", DrawMode::StraightAlpha, false, 0xFFA02020u},
    {"normal_of_straight_image_is_mode9", DrawMode::Normal, false, 0xFFA02020u},
    {"copy", DrawMode::Copy, true, 0x80800000u},
};
// Joins the started interface of BackEnd with one row of kModes for each run.
class DrawModeTest : public BackEnd, public testing::WithParamInterface<ModeCase> {};
// The 2 x 2 image drawn at (1, 1) covers (1, 1) to (2, 2), so both ends of it are checked, and (0,
// 0) must keep the grey. The expected value depends on the image's flag as well as on the mode:
// Normal with a straight image has to blend as straight alpha does.
TEST_P(DrawModeTest, BlendsKnownPixels) {
    const ModeCase& c = GetParam();
    ImageSurface image;
    const uint32_t src = c.premultiplied ? 0x80800000u : 0x80FF0000u;
    const std::vector<uint32_t> px(4, src);
    image.SetBits(px.data(), 2, 2, false);
    image.m_premultiplied = c.premultiplied;
    auto target = Target(0xFF404040u);
    target->ClearStencil();
    // A stray state from another mode must not leak into this one.
    {
        // At (3, 3) just one pixel of the image falls on the target, and it is not among the
        // pixels checked below. The draw therefore changes the device's settings without
        // disturbing the result.
        Graphics warm(target.get());
        warm.SetDrawMode(DrawMode::Subtractive);
        warm.DrawImageCel(&image, 0, 3, 3);
    }
    Graphics g(target.get());
    g.SetDrawMode(c.mode);
    g.DrawImageCel(&image, 0, 1, 1);
    EXPECT_TRUE(Near(At(*target, 1, 1), c.expected)) << std::hex << At(*target, 1, 1);
    EXPECT_TRUE(Near(At(*target, 2, 2), c.expected)) << std::hex << At(*target, 2, 2);
    EXPECT_EQ(At(*target, 0, 0), 0xFF404040u);
}
INSTANTIATE_TEST_SUITE_P(Modes, DrawModeTest, testing::ValuesIn(kModes),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The stencil written by one draw has to outlast the changes of draw mode, stencil mode and colour
// that follow. Column 1 lies in the shape and column 3 outside it, and each of the two later fills
// spans the whole target, so only the stencil can keep them apart.
TEST_F(BackEnd, StencilShapeLimitsTheNextDraw) {
    auto target = Target(0xFF000000u);
    Graphics g(target.get());
    // Without this, marks already in the stencil would count as part of the shape.
    target->ClearStencil();
    g.SetColor(Color(255, 255, 255, 255));
    g.SetDrawMode(DrawMode::StencilSet);
    g.FillRect(0, 0, 2, 4);  // the shape: left half
    // The mode has to change before the visible fills, because a StencilSet draw marks the stencil
    // and leaves the colour as it was.
    g.SetDrawMode(DrawMode::Normal);
    g.SetStencilMode(1);
    g.SetColor(Color(0, 0, 255, 255));
    g.FillRect(0, 0, 4, 4);
    EXPECT_EQ(At(*target, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(At(*target, 3, 1), 0xFF000000u);
    g.SetStencilMode(2);  // outside the shape only
    g.SetColor(Color(0, 255, 0, 255));
    g.FillRect(0, 0, 4, 4);
    EXPECT_EQ(At(*target, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(At(*target, 3, 1), 0xFF00FF00u);
}

// The clip keeps columns 0 to 2, so a line running to x = 3 lights (2, 1) and stops there. The
// second line goes straight to the surface and lights (3, 3), which shows that the clip set on the
// Graphics does not apply to a line drawn that way.
TEST_F(BackEnd, LinesClipAndPieceSeams) {
    auto target = Target(0);
    Graphics g(target.get());
    g.SetColor(Color(255, 255, 255, 255));
    g.SetDrawMode(DrawMode::Copy);
    g.ClipRect(0, 0, 3, 4);
    g.DrawPolyline({{0, 1}, {3, 1}});
    EXPECT_EQ(At(*target, 2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(*target, 3, 1), 0u);  // clipped
    target->DrawLine(0, 3, 3, 3, Color(255, 0, 0, 255), g.drawState);
    EXPECT_EQ(At(*target, 3, 3), 0xFFFF0000u);  // the end point is lit too
}

TEST_F(BackEnd, ImageDrawnFromManyPiecesHasNoSeams) {
    // Limits of 16 cut a 37 x 21 image into 3 x 2 pieces; the copy must match pixel for pixel.
    host.adapter.caps.textureCaps = platform::sw3d::kTextureCapsPow2;
    host.adapter.caps.maxTextureWidth = host.adapter.caps.maxTextureHeight = 16;
    // The new limits are set on the adapter, and the interface is restarted so that it works under
    // them. The image is made afterwards.
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    std::vector<uint32_t> px(37 * 21);
    // Neighbouring pixels get scattered colours, so a row or column repeated, dropped or shifted
    // at a seam changes the comparison. A flat colour would hide it. Alpha is forced to 0xFF.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    ImageSurface image;
    image.SetBits(px.data(), 37, 21, false);
    ImageSurface target;
    target.Create(40, 24);
    Graphics g(&target);
    g.SetDrawMode(DrawMode::Copy);
    g.DrawImageCel(&image, 0, 2, 1);
    const uint32_t* bits = target.GetBits();
    ASSERT_NE(bits, nullptr);
    // The image was drawn at (2, 1), so its pixel (x, y) is at (x + 2, y + 1) in rows of 40. It
    // ends at column 38 and row 21, inside the 40 x 24 target, and nothing of it is cut off.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(bits[(y + 1) * 40 + x + 2], px[y * 37 + x]) << x << "," << y;
}

// A picture drawn on goes to the device's surface, and its drawing comes back, straight: a copy of
// the whole surface on the way would hold the picture once more at once (a screen-sized cache holds
// it three times already).
TEST_F(BackEnd, APictureGoesToTheDeviceAndBackWithNoWholeSurfaceCopy) {
    auto target = Target(0xFF112233u);
    // Logging starts after the target is filled and stays on until the pixels have been read, so
    // that both the way to the device and the way back are in the log.
    di.Device()->EnableCallLog(true);
    {
        Graphics g(target.get());
        g.SetColor(Color(255, 0, 0, 255));
        g.FillRect(1, 1, 2, 2);
    }
    // These reads must come before the log is taken, since they are what brings the drawing back.
    // The fill covers (1, 1) to (2, 2), which leaves (0, 0) with the old colour.
    const uint32_t outside = At(*target, 0, 0), inside = At(*target, 2, 2);
    const std::vector<std::string> calls = di.Device()->TakeCallLog();
    di.Device()->EnableCallLog(false);
    EXPECT_EQ(outside, 0xFF112233u);
    EXPECT_EQ(inside, 0xFFFF0000u);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.starts_with("CreateOffscreenPlainSurface"); }),
              0);
}

// The target is made while the device exists and the device is then shut down. Drawing must be
// harmless in that state, and the pixels held in memory must still be readable and unchanged.
TEST_F(BackEnd, DrawsOnANotReadyDeviceDoNothing) {
    auto target = Target(0xFF112233u);
    di.Cleanup();
    Graphics g(target.get());
    g.SetColor(Color(255, 255, 255, 255));
    g.FillRect(0, 0, 4, 4);
    EXPECT_EQ(At(*target, 0, 0), 0xFF112233u);
}

}  // namespace

namespace {

// Covers a surface made with true, whose drawing does not survive a restart of the device. The
// mark appears after the restart and goes when the caller resets it, normally once it is about to
// draw the content again. The surface object itself stays usable, and drawing on it gives it a
// device surface once more.
TEST_F(BackEnd, RenderTargetsLosingTheirDrawingOnARebuildAreMarked) {
    ImageSurface layer(true);
    layer.Create(4, 4);
    {
        // The Graphics ends with this block, so none is still open on the layer when the device is
        // shut down.
        Graphics g(&layer);
        g.SetColor(Color(255, 0, 0, 255));
        g.FillRect(0, 0, 4, 4);
    }
    EXPECT_FALSE(layer.ContentsLost());
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    EXPECT_TRUE(layer.ContentsLost());
    layer.SetContentsLost(false);
    Graphics g(&layer);
    g.FillRect(0, 0, 4, 4);
    EXPECT_NE(layer.DeviceSurface(), nullptr);
}

}  // namespace

namespace {

// White times the mask gives the mask's own colour, so column 3 turns black and the rest stays
// white. In the second half a limit of 4 cuts the 8 x 4 mask at x = 4, and a source from x = 2 to
// 6 crosses that cut. The mask is black all over, so grey left on the target proves that nothing
// was drawn, not even in part.
TEST_F(BackEnd, MaskedDrawModulatesBySecondImageAndRefusesAStraddledMask) {
    ImageSurface image, mask;
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    image.SetBits(white.data(), 4, 4, false);
    std::vector<uint32_t> m(16, 0xFFFFFFFFu);
    for (int y = 0; y < 4; ++y) m[static_cast<size_t>(y) * 4 + 3] = 0xFF000000u;  // last column black
    mask.SetBits(m.data(), 4, 4, false);
    auto target = Target(0xFF808080u);
    Graphics g(target.get());
    g.SetDrawMode(DrawMode::Copy);
    g.DrawImageMasked(&image, 0, FRect(0, 0, 4, 4), &mask, 0, FRect(0, 0, 4, 4), 0, 0);
    EXPECT_EQ(At(*target, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(*target, 3, 2), 0xFF000000u);

    // A mask cut into pieces may only be used where its source lies in one of them.
    host.adapter.caps.textureCaps = platform::sw3d::kTextureCapsPow2;
    host.adapter.caps.maxTextureWidth = host.adapter.caps.maxTextureHeight = 4;
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    ImageSurface wide;
    const std::vector<uint32_t> w(8 * 4, 0xFF000000u);
    wide.SetBits(w.data(), 8, 4, false);
    auto fresh = Target(0xFF808080u);
    Graphics g2(fresh.get());
    g2.SetDrawMode(DrawMode::Copy);
    g2.DrawImageMasked(&image, 0, FRect(0, 0, 4, 4), &wide, 0, FRect(2, 0, 4, 4), 0, 0);
    EXPECT_EQ(At(*fresh, 0, 0), 0xFF808080u);
}

// Sixteen bits reach 65536 vertices, and 301 x 301 is more. Opposite corners of the target are
// checked because a mesh that lost its later vertices, or wrapped round to the first ones, could
// still colour one of them.
TEST_F(BackEnd, MeshTooLargeForSixteenBitIndicesIsDrawnWhole) {
    ImageSurface image;
    const std::vector<uint32_t> red(16, 0xFFFF0000u);
    image.SetBits(red.data(), 4, 4, false);
    auto target = Target(0xFF000000u);
    Graphics g(target.get());
    g.SetDrawMode(DrawMode::Copy);
    Transform t;
    t.UseMatrixForm();
    // 300 x 300 cells: 90601 vertices, more than one 16-bit index range.
    g.DrawImageMatrixEx(&image, 0, t, 2, 2, FRect(0, 0, 4, 4), 300, 300);
    EXPECT_EQ(At(*target, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(*target, 3, 3), 0xFFFF0000u);
}

// A mesh size and the size it is cut to, as the log words it. The square passes no side limit but
// has far too many cells, and 256 x 256 is exactly 65536. The wide one is cut on one side only:
// 4096 x 3 is 12288 cells, well under the total.
struct MeshCutCase {
    const char* name;
    int columns, rows;
    const char* drawnAs;
};
// GoogleTest picks this up to print a parameter; otherwise it would show the bytes of the struct.
void PrintTo(const MeshCutCase& c, std::ostream* os) { *os << c.name; }
const MeshCutCase kMeshCuts[] = {
    {"square", 4096, 4096, "256 x 256"},
    {"one_column", 1, 1000000, "1 x 4096"},
    {"wide", 100000, 3, "4096 x 3"},
};
class MeshCutTest : public BackEnd, public testing::WithParamInterface<MeshCutCase> {};

// Content asks for the mesh; past the caps on its cells it is drawn coarser and the log says so once
// for the image.
TEST_P(MeshCutTest, AMeshPastTheCellCapIsDrawnCoarserAndLoggedOnce) {
    const MeshCutCase& c = GetParam();
    // Has to exist before the first draw, or the line would be missed.
    const CapturedLog log;
    ImageSurface image;
    const std::vector<uint32_t> red(16, 0xFFFF0000u);
    image.SetBits(red.data(), 4, 4, false);
    image.m_name = L"curl";
    auto target = Target(0xFF000000u);
    Graphics g(target.get());
    g.SetDrawMode(DrawMode::Copy);
    Transform t;
    t.UseMatrixForm();
    // The second draw passes the same caps on the same image, and the log must still hold a single
    // line for it.
    for (int i = 0; i < 2; ++i) g.DrawImageMatrixEx(&image, 0, t, 2, 2, FRect(0, 0, 4, 4), c.columns, c.rows);
    EXPECT_EQ(At(*target, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(*target, 3, 3), 0xFFFF0000u);
    const std::string line = "a mesh of " + std::to_string(c.columns) + " x " + std::to_string(c.rows) +
                             " cells on \"curl\" passes the caps (4096 a side, 65536 in all); drawn as " + c.drawnAs;
    EXPECT_EQ(log.Count(line), 1) << log.Text();
}
INSTANTIATE_TEST_SUITE_P(Cases, MeshCutTest, testing::ValuesIn(kMeshCuts),
                         [](const auto& info) { return std::string(info.param.name); });

// The corners are listed top left, top right, bottom left, bottom right, and two triangles share
// the edge from 1 to 2. In the first call the triangle 0, 1, 2 is sound and would cover (1, 1),
// yet one bad index in the other triangle has to stop the whole call.
TEST_F(BackEnd, PolygonsDrawOnlyWithValidIndices) {
    auto target = Target(0xFF000000u);
    const DrawState state;
    const std::vector<FPoint> quad{{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    target->FillPolygon(quad, {0, 1, 2, 2, 1, 9}, FRect(0, 0, 4, 4), 0, 0, Color(0, 255, 0, 255), state);
    EXPECT_EQ(At(*target, 1, 1), 0xFF000000u);  // index 9 does not exist: nothing drawn
    target->FillPolygon(quad, {0, 1, 2, 2, 1, 3}, FRect(0, 0, 4, 4), 0, 0, Color(0, 255, 0, 255), state);
    EXPECT_EQ(At(*target, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(At(*target, 3, 3), 0xFF00FF00u);
}

}  // namespace

namespace {

// Opaque, scattered colours that depend on the index and the seed alone, so a test can build them
// again. A different seed moves the pattern along by that many pixels.
std::vector<uint32_t> Noise(int w, int h, uint32_t seed) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>((i + seed) * 2654435761u >> 8);
    return px;
}

// Copies the pixels so that they outlive the surface. It takes the rows as lying end to end, width
// by width, and gives an empty vector when there are no bits.
std::vector<uint32_t> Pixels(ImageSurface& s) {
    const uint32_t* bits = s.GetBits();
    return bits ? std::vector<uint32_t>(bits, bits + static_cast<size_t>(s.GetWidth()) * s.GetHeight())
                : std::vector<uint32_t>{};
}

// The same draws, one by one and batched, on two fresh targets; the textures the batch set, and its
// calls of texel rectangles, counted.
struct Twice {
    // Pixels of each way of drawing, row by row from the top left, so index 9 in a target 12 wide
    // is x = 9 of the first row.
    std::vector<uint32_t> immediate, batched;
    int64_t batchTextures = 0;
    int64_t texelRectCalls = 0;
};
// Needs a started interface, which it reaches through the global pointer so that a restart between
// two calls does not matter. The callback runs twice and must draw the same both times. Each round
// overwrites the counts, and the batched round comes last, so those are the ones returned.
Twice DrawBothWays(int w, int h, const std::function<void(Graphics&)>& draws) {
    Twice out;
    for (const bool batching : {false, true}) {
        ImageSurface target;
        target.Create(w, h);
        gD3DInterface->Device()->EnableCallLog(batching);
        {
            // The Graphics has to be gone before the log is taken, so that whatever the batch
            // sends up to its end is counted.
            Graphics g(&target);
            g.SetBatching(batching);
            draws(g);
        }
        const std::vector<std::string> calls = gD3DInterface->Device()->TakeCallLog();
        // Logging is off before Pixels reads the target, which keeps the calls of reading back out
        // of the counts.
        gD3DInterface->Device()->EnableCallLog(false);
        out.batchTextures = std::count(calls.begin(), calls.end(), "SetTexture 0 texture");
        out.texelRectCalls = std::count_if(calls.begin(), calls.end(),
                                           [](const std::string& call) { return call.starts_with("DrawTexelRects"); });
        (batching ? out.batched : out.immediate) = Pixels(target);
    }
    return out;
}

TEST_F(BackEnd, ABatchOfOneImageSetsEachPieceOnceAndGivesTheSamePixels) {
    std::vector<uint32_t> px = Noise(6, 5, 1);
    ImageSurface sprite;
    sprite.SetBits(px.data(), 6, 5, false);
    const Twice one = DrawBothWays(40, 30, [&](Graphics& g) {
        g.SetDrawMode(DrawMode::Copy);
        // Twenty sprites in a grid of 5 by 4, each at half a pixel down, with gaps between them.
        // The texture may be set once for all of them.
        for (int i = 0; i < 20; ++i) g.DrawImageCel(&sprite, 0, float(i % 5 * 7), float(i / 5 * 6) + 0.5f);
    });
    EXPECT_EQ(one.batched, one.immediate);
    EXPECT_EQ(one.batchTextures, 1);

    // Limits of 16 cut a 37 x 21 image into 3 x 2 pieces: each is set once.
    host.adapter.caps.textureCaps = platform::sw3d::kTextureCapsPow2;
    host.adapter.caps.maxTextureWidth = host.adapter.caps.maxTextureHeight = 16;
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    px = Noise(37, 21, 7);
    ImageSurface large;
    large.SetBits(px.data(), 37, 21, false);
    // Two draws of six pieces make twelve piece draws, but the batch has to gather those of the
    // same piece: 6 textures set, not 12.
    const Twice pieces = DrawBothWays(80, 50, [&](Graphics& g) {
        g.SetDrawMode(DrawMode::Copy);
        g.DrawImageCel(&large, 0, 1, 2);
        g.DrawImageCel(&large, 0, 40, 25);
    });
    EXPECT_EQ(pieces.batched, pieces.immediate);
    EXPECT_EQ(pieces.batchTextures, 6);
}

// Unscaled draws at whole pixels, as glyphs are, go to the device as one list of texel rectangles and
// give the pixels of the draws one by one, overlapping, cut by the target's edge and tinted, in each
// draw mode, an empty draw among them; one draw at half a pixel sends its batch as quads.
TEST_F(BackEnd, ABatchAtWholePixelsIsOneListOfTexelRectangles) {
    std::vector<uint32_t> px(6 * 5);
    for (size_t i = 0; i < px.size(); ++i) {
        // No channel may exceed alpha in a premultiplied pixel. For i = 5, a is 185 and c is 92,
        // giving red 92, green 93 and blue 30. The steps of 37 spread alpha from clear to nearly
        // opaque.
        const uint32_t a = static_cast<uint32_t>(i * 37 % 256), c = a / 2;
        px[i] = a << 24 | c << 16 | (a - c) << 8 | c / 3;  // premultiplied
    }
    ImageSurface sprite;
    sprite.SetBits(px.data(), 6, 5, false);
    sprite.m_premultiplied = true;
    for (const DrawMode mode : {DrawMode::Normal, DrawMode::Additive, DrawMode::Subtractive, DrawMode::Copy}) {
        for (const bool halfPixel : {false, true}) {
            const Twice both = DrawBothWays(30, 20, [&](Graphics& g) {
                g.SetDrawMode(mode);
                g.SetColorizeImages(true);
                // Columns start at x = -3 and rows at y = -2, so the first of each is cut by the
                // target's edge. Only sprite 5 is moved by half a pixel, from x = 4 to 4.5, and
                // that one is enough to turn the whole batch into quads. Every third sprite is
                // tinted, so the colour changes within a batch.
                for (int i = 0; i < 12; ++i) {
                    g.SetColor(i % 3 ? Color(255, 255, 255, 255) : Color(200, 120, 40, 160));
                    g.DrawImageCel(&sprite, 0, float(i % 4 * 7 - 3) + (halfPixel && i == 5 ? 0.5f : 0.0f),
                                   float(i / 4 * 7 - 2));
                }
                g.DrawImage(&sprite, 0, 9, 9, FRect(2, 1, 0, 3));  // empty, as a space's glyph: nothing
            });
            EXPECT_EQ(both.batched, both.immediate) << int(mode) << (halfPixel ? " half pixel" : "");
            EXPECT_EQ(both.texelRectCalls, halfPixel ? 0 : 1) << int(mode);
        }
    }
}

// One white dot for each pixel of a 170 x 100 target, so a single lost draw leaves a pixel that is
// not white. Drawn as quads, 17000 dots have 68000 corners, more than 16-bit indices reach, and
// the batch must still set its texture just once.
TEST_F(BackEnd, AVeryLongBatchDrawsWhole) {
    const std::vector<uint32_t> white(1, 0xFFFFFFFFu);
    ImageSurface dot;
    dot.SetBits(white.data(), 1, 1, false);
    const Twice many = DrawBothWays(170, 100, [&](Graphics& g) {
        g.SetDrawMode(DrawMode::Copy);
        for (int i = 0; i < 17000; ++i) g.DrawImageCel(&dot, 0, float(i % 170), float(i / 170));
    });
    ASSERT_EQ(many.batched.size(), 17000u);
    EXPECT_EQ(many.batched, many.immediate);
    EXPECT_EQ(std::count(many.batched.begin(), many.batched.end(), 0xFFFFFFFFu), 17000);
    EXPECT_EQ(many.batchTextures, 1);
}

// The sheet holds two cels 4 wide, red as cel 0 and green as cel 1. Drawing 1, 0, 1 checks that a
// batch keeps the cel of each draw, and that returning to an earlier cel works. Columns 1, 5 and 9
// each fall in one of the three draws.
TEST_F(BackEnd, BatchedCelsOfACompactImageEachDrawTheirOwnCel) {
    ImageSurface sheet;
    sheet.m_flags = kImageCompactCels;
    sheet.m_columns = 2;
    std::vector<uint32_t> px(8 * 4, 0xFFFF0000u);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) px[static_cast<size_t>(y) * 8 + x] = 0xFF00FF00u;
    sheet.SetBits(px.data(), 8, 4, false);
    const Twice cels = DrawBothWays(12, 4, [&](Graphics& g) {
        g.SetDrawMode(DrawMode::Copy);
        g.DrawImageCel(&sheet, 1, 0, 0);
        g.DrawImageCel(&sheet, 0, 4, 0);
        g.DrawImageCel(&sheet, 1, 8, 0);
    });
    EXPECT_EQ(cels.batched, cels.immediate);
    // Checked first, and fatally, because the lines below index into the vector.
    ASSERT_EQ(cels.batched.size(), 48u);
    EXPECT_EQ(cels.batched[1], 0xFF00FF00u);
    EXPECT_EQ(cels.batched[5], 0xFFFF0000u);
    EXPECT_EQ(cels.batched[9], 0xFF00FF00u);
}

TEST_F(BackEnd, BatchedMasksModulateAndNeedASecondImageOfOnePiece) {
    ImageSurface image, mask;
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    image.SetBits(white.data(), 4, 4, false);
    std::vector<uint32_t> m(16, 0xFFFFFFFFu);
    for (int y = 0; y < 4; ++y) m[static_cast<size_t>(y) * 4 + 3] = 0xFF000000u;  // last column black
    mask.SetBits(m.data(), 4, 4, false);
    const Twice masked = DrawBothWays(10, 4, [&](Graphics& g) {
        g.SetDrawMode(DrawMode::Copy);
        g.DrawImageMasked(&image, 0, FRect(0, 0, 4, 4), &mask, 0, FRect(0, 0, 4, 4), 0, 0);
        // The second copy starts at x = 6, so its black mask column falls on x = 9, the last pixel
        // of the first row.
        g.DrawImageMasked(&image, 0, FRect(0, 0, 4, 4), &mask, 0, FRect(0, 0, 4, 4), 6, 0);
    });
    EXPECT_EQ(masked.batched, masked.immediate);
    EXPECT_EQ(masked.batched[0], 0xFFFFFFFFu);
    EXPECT_EQ(masked.batched[9], 0xFF000000u);
    EXPECT_EQ(masked.batchTextures, 1);

    host.adapter.caps.textureCaps = platform::sw3d::kTextureCapsPow2;
    host.adapter.caps.maxTextureWidth = host.adapter.caps.maxTextureHeight = 4;
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    ImageSurface wide;
    const std::vector<uint32_t> w(8 * 4, 0xFF000000u);
    wide.SetBits(w.data(), 8, 4, false);
    // This source, x = 0 to 4, would fit in the first piece of the mask, but a batch refuses a
    // mask cut into pieces at all. Drawing would have left opaque black, 0xFF000000, so a target
    // still at 0 shows that nothing was drawn. Only the batched pixels are checked.
    const Twice straddled = DrawBothWays(4, 4, [&](Graphics& g) {
        g.SetDrawMode(DrawMode::Copy);
        g.DrawImageMasked(&image, 0, FRect(0, 0, 4, 4), &wide, 0, FRect(0, 0, 4, 4), 0, 0);
    });
    EXPECT_EQ(straddled.batched, std::vector<uint32_t>(16, 0u));
}

}  // namespace
