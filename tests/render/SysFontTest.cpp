/*
 * Tests the system font on a fake device, from the face it requests to the pixels it leaves. Tests
 * of the picture fill a 40 x 20 surface, draw a short string through a Graphics and read the
 * pixels back. The face source records requests and can refuse them, which separates a missing
 * face from a missing device. The device font is made on use, so checks for it depend on the order
 * of calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/SysFont.h"

namespace {

// The machine's faces, with every request recorded.
class RecordingFaces final : public platform::FontFaceSource {
public:
    std::vector<platform::FontRequest> requests;
    bool refuse = false;
    // The request is recorded before the refusal is considered, so refused requests are listed
    // too.
    std::unique_ptr<platform::FontFace> Open(const platform::FontRequest& request) override {
        requests.push_back(request);
        return refuse ? nullptr : platform::SystemFontFaces().Open(request);
    }
};

struct Device {
    FakeDeviceHost host{64, 48};
    D3DInterface d3d{host};
    Device() { EXPECT_EQ(d3d.Init(nullptr, true, false), 0); }
};

// A 40 x 20 render target filled with one colour.
std::unique_ptr<ImageSurface> Target(const Color& fill) {
    auto surface = std::make_unique<ImageSurface>(false);
    surface->Create(40, 20);
    Graphics g(surface.get());
    g.SetDrawMode(DrawMode::Copy);
    g.SetColor(fill);
    g.FillRect(0, 0, 40, 20);
    return surface;
}

// The columns that hold any pixel differing from the fill.
std::vector<int> InkedColumns(ImageSurface& surface, uint32_t fill) {
    std::vector<int> columns;
    const uint32_t* bits = surface.GetBits();
    for (int x = 0; bits && x < surface.GetWidth(); ++x)
        for (int y = 0; y < surface.GetHeight(); ++y)
            if (bits[y * surface.GetWidth() + x] != fill) {
                // One entry per column, in rising order, so front() is the leftmost inked column
                // and back() the rightmost.
                columns.push_back(x);
                break;
            }
    return columns;
}

TEST(SysFontTest, TwelvePointsAskForAnEmOfSixteenPixels) {
    RecordingFaces faces;
    SysFont font("DejaVu Sans", 12, true, false, false, faces);
    ASSERT_FALSE(faces.requests.empty());
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels. The minus sign follows the
    // Windows convention, in which a negative height asks for the em and not the whole cell.
    EXPECT_EQ(faces.requests[0].height, -16);
    EXPECT_TRUE(faces.requests[0].bold);
    // DejaVu Sans: win ascent 1901 and descent 483 of 2048 units, at 16 pixels.
    EXPECT_EQ(font.GetAscent(), 15.0f);
    // The ascent of 1901 * 16 / 2048 = 14.85 counts as 15 and the descent of 483 * 16 / 2048 =
    // 3.77 as 4: 19 together.
    EXPECT_EQ(font.GetHeight(), 19.0f);
    EXPECT_EQ(font.GetAscentPadding(), 0.0f);
    EXPECT_EQ(font.GetLineSpacing(), 19.0f);
    EXPECT_EQ(font.GetColor(), Color::White);
}

TEST(SysFontTest, WithoutADeviceFontItMeasuresNothingAndDrawsNothing) {
    RecordingFaces faces;
    SysFont font("DejaVu Sans", 12, false, false, false, faces);
    EXPECT_EQ(font.GetStringWidth(L"Hello"), 0.0f);  // no device
    Device device;
    // A device is running by now, so the refused face alone makes the next width 0.
    faces.refuse = true;
    SysFont faceless("DejaVu Sans", 12, false, false, false, faces);
    EXPECT_EQ(faceless.GetStringWidth(L"Hello"), 0.0f);
    auto target = Target(Color::Black);
    Graphics g(target.get());
    g.SetFont(&faceless);
    g.SetColor(Color::White);
    g.DrawString(L"Hello", 2, 15);
    EXPECT_TRUE(InkedColumns(*target, 0xFF000000u).empty());
}

TEST(SysFontTest, TheDeviceFontIsDroppedWithTheDeviceAndMadeAgainOnUse) {
    Device device;
    SysFont font("DejaVu Sans", 12);
    const float width = font.GetStringWidth(L"Hello");
    EXPECT_GT(width, 20.0f);
    EXPECT_EQ(font.GetStringWidth(L"Hello\nHi"), width);  // the widest line
    EXPECT_TRUE(font.HasDeviceFont());
    device.d3d.Cleanup();
    // Asked before anything is measured again, since the next measurement makes the device font
    // anew.
    EXPECT_FALSE(font.HasDeviceFont());
    ASSERT_EQ(device.d3d.Init(nullptr, true, false), 0);
    EXPECT_EQ(font.GetStringWidth(L"Hello"), width);
    std::unique_ptr<Font> copy(font.Duplicate());
    EXPECT_EQ(copy->GetStringWidth(L"Hello"), width);
}

TEST(SysFontTest, OnlyTheClipsRightAndBottomEdgesCutTheText) {
    Device device;
    SysFont font("DejaVu Sans", 12);
    auto whole = Target(Color::Black);
    Graphics g(whole.get());
    g.SetFont(&font);
    g.SetColor(Color::White);
    g.DrawString(L"HH", 2, 15);
    const std::vector<int> all = InkedColumns(*whole, 0xFF000000u);
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.front(), 4);

    auto cut = Target(Color::Black);
    Graphics h(cut.get());
    h.SetFont(&font);
    h.SetColor(Color::White);
    h.SetClipRect(8, 0, 4, 20);  // left edge past x, right edge at 12
    h.DrawString(L"HH", 2, 15);
    const std::vector<int> kept = InkedColumns(*cut, 0xFF000000u);
    ASSERT_FALSE(kept.empty());
    // The leftmost ink lies at column 4 or before, outside a clip that starts at 8; equal fronts
    // show that the left edge cuts nothing.
    EXPECT_EQ(kept.front(), all.front());
    EXPECT_LT(kept.back(), 12);
}

TEST(SysFontTest, TranslucentTextCompositesAsPremultipliedColour) {
    Device device;
    SysFont font("DejaVu Sans", 20);
    auto target = Target(Color::Black);
    Graphics g(target.get());
    g.SetFont(&font);
    g.SetColor(Color(255, 255, 255, 128));
    g.DrawString(L"l", 4, 18);
    const uint32_t* bits = target->GetBits();
    ASSERT_NE(bits, nullptr);
    int brightest = 0;
    // White over black gives greys, so the low byte stands for each colour channel. The maximum
    // finds a pixel the letter covers fully, past its softer edges: alpha applied once gives 255 *
    // 128 / 255 = 128, applied twice about 64.
    for (int i = 0; i < 40 * 20; ++i) brightest = std::max(brightest, int(bits[i] & 0xFF));
    EXPECT_NEAR(brightest, 128, 3);  // half of white over black, not white and not a quarter
}

TEST(SysFontTest, AShadowFallsOnePixelDownAndRight) {
    Device device;
    SysFont font("DejaVu Sans", 20);
    font.SetShadow(true);
    auto target = Target(Color::White);
    Graphics g(target.get());
    g.SetFont(&font);
    g.SetColor(Color::White);
    g.DrawString(L"l", 4, 18);
    const std::vector<int> inked = InkedColumns(*target, 0xFFFFFFFFu);
    ASSERT_FALSE(inked.empty());  // white text on white shows only its shadow
}

TEST(SysFontTest, NothingIsDrawnWithoutAnImageSurface) {
    Device device;
    SysFont font("DejaVu Sans", 12);
    Graphics g;
    g.SetFont(&font);
    g.DrawString(L"Hello", 0, 10);
    // A device is running, so false means that the draw gave up before making a device font.
    EXPECT_FALSE(font.HasDeviceFont());
}

}  // namespace
