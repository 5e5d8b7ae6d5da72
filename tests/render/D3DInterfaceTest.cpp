/*
 * Runs D3DInterface against a FakeDeviceHost, which answers as the adapter and records what comes
 * out: registry entries, log text, cursor images and the presented pixels. A test sets up the
 * host's adapter first and then calls Init, because Init reads the formats, modes and refresh rate
 * from it. The drawing tests fill the draw buffer on the device, call Present and read the result
 * back from the host's sink. The choices Init makes are checked from tables of cases, and the
 * remaining tests follow one device through stretching, loss and rebuilding, capture and cursors.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/sw3d/Device.h"
#include "render/AspectRatio.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"

namespace d3d = platform::sw3d;

namespace {

// A size in pixels and the ratio expected from it after division by the greatest common divisor:
// 1024 x 768 share 256 and give 4:3, 1920 x 1080 share 120 and give 16:9.
struct RatioCase {
    const char* name;
    uint32_t w, h;
    int n, d;
};
// 7 x 5 has no common divisor and must come through unchanged. The two cases with a zero width
// expect 1:1, so that no zero reaches code that divides by the ratio.
const RatioCase kRatioCases[] = {
    {"four_three", 1024, 768, 4, 3}, {"wide", 1920, 1080, 16, 9}, {"prime", 7, 5, 7, 5},
    {"zero_is_square", 0, 0, 1, 1},  {"zero_width", 0, 10, 1, 1},
};
class AspectRatioTest : public testing::TestWithParam<RatioCase> {};
TEST_P(AspectRatioTest, Reduces) {
    const AspectRatio r(GetParam().w, GetParam().h);
    EXPECT_EQ(r.numerator, GetParam().n);
    EXPECT_EQ(r.denominator, GetParam().d);
}
INSTANTIATE_TEST_SUITE_P(Cases, AspectRatioTest, testing::ValuesIn(kRatioCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Fills a surface on the device with one colour.
void FillOnDevice(ImageSurface& s, uint32_t argb) {
    // A failed ASSERT in a helper returns from the helper only; the calling test runs on.
    d3d::Surface* ds = s.EnsureDeviceSurface();
    ASSERT_NE(ds, nullptr);
    gD3DInterface->Device()->ColorFill(ds, nullptr, argb);
    // ColorFill writes to the device surface without the ImageSurface knowing, so a memory copy
    // would now be stale. Invalidating it makes the next GetBits read the pixels back from the
    // device.
    s.InvalidateBits();
}

// The sink holds its rows one after another with no padding, so (32, 18) in a picture 64 wide is
// at 18 * 64 + 32 = 1184. Coordinates are not checked, and something must have been presented
// before.
uint32_t SinkPixel(const FakeDeviceHost& host, int x, int y) {
    return host.sink.pixels[static_cast<size_t>(y) * host.sink.width + x];
}

TEST(D3DInterfaceTest, ResultNamesAndErrorTexts) {
    EXPECT_STREQ(DeviceResultName(6), "RESULT_INVALID_COLORDEPTH");
    EXPECT_STREQ(DeviceResultName(7), "RESULT_UNKNOWN");
    EXPECT_EQ(D3DInterface::GetDirectXErrorString(0), "No error occurred.");
    EXPECT_EQ(D3DInterface::GetDirectXErrorString(d3d::kErrInvalidArg),
              "An invalid parameter was passed to the returning function ");
    // The code has its top bit set, so it is written unsigned and cast to the result type.
    EXPECT_EQ(D3DInterface::GetDirectXErrorString(static_cast<d3d::Result>(0x887800AAu)), "DSERR_UNINITIALIZED");
    // A code without a known text comes back as its eight hex digits, with no prefix.
    EXPECT_EQ(D3DInterface::GetDirectXErrorString(static_cast<d3d::Result>(0x80001234u)), "80001234");
}

// The return value is true for a failure, the reverse of a success flag. No Init is needed, since
// reporting an error uses the host and not the device.
TEST(D3DInterfaceTest, CheckD3DErrorRecordsOnlyFailures) {
    FakeDeviceHost host(32, 24);
    D3DInterface di(host);
    EXPECT_FALSE(di.CheckD3DError("SetTexture", d3d::kOk));
    EXPECT_TRUE(host.registry.empty());
    EXPECT_TRUE(di.CheckD3DError("Present", d3d::kErrDeviceLost));
    ASSERT_EQ(host.registry.size(), 1u);
    EXPECT_EQ(host.registry[0].first, "Test3D\\RuntimeError");
    // The registry value joins the name of the failed call and the error text with a colon.
    EXPECT_EQ(host.registry[0].second,
              "Present: The device is lost and cannot be restored at the current time, so rendering is not possible.");
}

// What the adapter offers, what Init must return and which formats it must settle on. The chosen
// formats are compared only as far as Init gets: neither for result 6, only the display format for
// result 2, both for 0.
struct AdapterCase {
    const char* name;
    std::vector<d3d::Format> display, texture;
    int result;
    d3d::Format chosenDisplay, chosenSurface;
};
// The first case lists the 16-bit formats first, so taking the first entry would fail it. The last
// offers no texture format and ends in 6, the code DeviceResultName calls
// RESULT_INVALID_COLORDEPTH.
const AdapterCase kAdapterCases[] = {
    {"prefers_32_bit", {d3d::kFormatR5G6B5, d3d::kFormatX8R8G8B8}, {d3d::kFormatA4R4G4B4, d3d::kFormatA8R8G8B8}, 0,
     d3d::kFormatX8R8G8B8, d3d::kFormatA8R8G8B8},
    // The software device draws and presents 32-bit back buffers only: this case stops at the
    // capability check (too few blend stages, result 2), after the formats are chosen.
    {"only_16_bit_display", {d3d::kFormatR5G6B5}, {d3d::kFormatA8R8G8B8}, 2, d3d::kFormatR5G6B5,
     d3d::kFormatA8R8G8B8},
    {"only_4444_textures", {d3d::kFormatX8R8G8B8}, {d3d::kFormatA4R4G4B4}, 0, d3d::kFormatX8R8G8B8,
     d3d::kFormatA4R4G4B4},
    {"nothing_fits", {d3d::kFormatX8R8G8B8}, {}, 6, d3d::kFormatX8R8G8B8, d3d::kFormatA8R8G8B8},
};
class AdapterSelectionTest : public testing::TestWithParam<AdapterCase> {};
TEST_P(AdapterSelectionTest, ChoosesFormats) {
    const AdapterCase& c = GetParam();
    FakeDeviceHost host(32, 24);
    host.adapter.displayFormats = c.display;
    host.adapter.textureFormats = c.texture;
    // The modes are put into the first listed display format, so the mode list cannot name a
    // format the case leaves out. A case therefore needs at least one display format.
    for (auto& m : host.adapter.modes) m.format = c.display[0];
    // The expected result doubles as the switch here: a case that wants 2 gets an adapter with a
    // single blend stage.
    if (c.result == 2) host.adapter.caps.maxTextureBlendStages = 1;
    D3DInterface di(host);
    EXPECT_EQ(di.Init(nullptr, true, false), c.result);
    if (c.result == 6) return;
    EXPECT_EQ(di.DisplayFormat(), c.chosenDisplay);
    if (c.result != 0) return;
    EXPECT_EQ(di.SurfaceFormat(), c.chosenSurface);
    // Without 32-bit textures nothing is made and the device is not ready.
    EXPECT_EQ(di.IsReady(), c.chosenSurface == d3d::kFormatA8R8G8B8);
}
INSTANTIATE_TEST_SUITE_P(Cases, AdapterSelectionTest, testing::ValuesIn(kAdapterCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The rate the desktop reports, or a failing query for it, and what Init makes of it. The interval
// is the whole number of milliseconds per frame, rounded down: 1000 / 75 = 13.3 gives 13, 1000 /
// 60 = 16.7 gives 16.
struct RefreshCase {
    const char* name;
    uint32_t hz;
    bool modeFails;
    int rate, interval;
    bool adjusted;
};
// Rates are held between 60 and 100: 59 goes up, 120 comes down, 75 stays. In the last case the
// query fails, so the 75 stored there must not be used, and falling back to 60 counts as an
// adjustment.
const RefreshCase kRefreshCases[] = {
    {"low_raised", 59, false, 60, 16, true},    {"high_lowered", 120, false, 100, 10, true},
    {"kept", 75, false, 75, 13, false},         {"unknown_is_60", 75, true, 60, 16, true},
};
class RefreshTest : public testing::TestWithParam<RefreshCase> {};
TEST_P(RefreshTest, ClampsIntoRange) {
    const RefreshCase& c = GetParam();
    FakeDeviceHost host(32, 24);
    host.adapter.current.refreshRate = c.hz;
    host.adapter.currentModeFails = c.modeFails;
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    EXPECT_EQ(di.RefreshRate(), c.rate);
    EXPECT_EQ(di.RefreshInterval(), c.interval);
    EXPECT_EQ(host.RefreshAdjusted(), c.adjusted);
    // The host must be told the clamped rate, not the one the adapter reported.
    EXPECT_EQ(host.frameRate, c.rate);
}
INSTANTIATE_TEST_SUITE_P(Cases, RefreshTest, testing::ValuesIn(kRefreshCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct ModeCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> modes;
    uint32_t w, h;
};
// The desktop is 96 x 54, which is 16:9. Its exact size wins even over the larger 640 x 360.
// Without it the widest 16:9 mode wins, so 80 x 45 beats the bigger but square 100 x 100. With no
// 16:9 mode the area decides: 120 x 110 = 13200 beats 130 x 100 = 13000.
const ModeCase kModeCases[] = {
    {"desktop_size_taken", {{640, 360}, {96, 54}, {80, 45}}, 96, 54},
    {"widest_of_desktop_shape", {{64, 36}, {80, 45}, {100, 100}}, 80, 45},
    {"largest_without_the_shape", {{64, 48}, {120, 110}, {130, 100}}, 120, 110},
};
class DisplayModeTest : public testing::TestWithParam<ModeCase> {};
TEST_P(DisplayModeTest, FullScreenChoosesMode) {
    FakeDeviceHost host(32, 24);
    host.adapter.desktopWidth = 96;
    host.adapter.desktopHeight = 54;
    // The host starts with modes of its own, which would compete with those of the case.
    host.adapter.modes.clear();
    for (auto [w, h] : GetParam().modes) host.adapter.modes.push_back({w, h, 60, d3d::kFormatX8R8G8B8});
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, false, true), 0);
    EXPECT_EQ(di.DisplayWidth(), GetParam().w);
    EXPECT_EQ(di.DisplayHeight(), GetParam().h);
}
INSTANTIATE_TEST_SUITE_P(Cases, DisplayModeTest, testing::ValuesIn(kModeCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(D3DInterfaceTest, FullScreenFourThreeOnWideDesktopIsPillarboxedWithBlackBars) {
    FakeDeviceHost host(32, 24);
    host.adapter.desktopWidth = 64;
    host.adapter.desktopHeight = 36;
    host.adapter.modes = {{64, 36, 60, d3d::kFormatX8R8G8B8}};
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, false, false), 0);
    // A 4:3 picture at the full height of 36 is 48 wide, which leaves (64 - 48) / 2 = 8 columns on
    // either side.
    EXPECT_EQ(di.PresentRect(), Rect(8, 0, 48, 36));
    EXPECT_EQ(host.mappedSource, Rect(0, 0, 32, 24));
    EXPECT_EQ(host.mappedDest, Rect(8, 0, 48, 36));
    EXPECT_NE(host.log.find("Desktop is             64 x   36 [16: 9]\n"), std::string::npos) << host.log;

    FillOnDevice(*di.GetDrawBuffer(), 0xFFFF0000u);
    ASSERT_TRUE(di.Present());
    ASSERT_EQ(host.sink.width, 64);
    // The bars cover columns 0 to 7 and 56 to 63. Alpha is masked off because only their colour
    // matters.
    EXPECT_EQ(SinkPixel(host, 0, 10) & 0xFFFFFF, 0u);    // bar
    EXPECT_EQ(SinkPixel(host, 63, 10) & 0xFFFFFF, 0u);   // bar
    EXPECT_EQ(SinkPixel(host, 32, 18), 0xFFFF0000u);     // picture

    // Passing true maps the picture to the whole desktop again, so the bars go.
    di.LogDisplayInfo(true);
    EXPECT_EQ(di.PresentRect(), Rect(0, 0, 64, 36));
}

// A stretched present of a picture the screen holds already draws nothing on the screen but still
// goes out to the window; a redraw, even to the same pixels, is drawn again.
TEST(D3DInterfaceTest, AStretchIsDrawnAgainOnlyForAChangedPicture) {
    FakeDeviceHost host(32, 24);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, false, false), 0);
    // The picture is 32 x 24, so it is stretched exactly twofold, and screen pixel (40, 30) comes
    // from (20, 15).
    ASSERT_EQ(di.PresentRect(), Rect(0, 0, 64, 48));
    // Both counters run on over the life of the device, so the checks compare against values saved
    // earlier. Fills count as written pixels too, which is why a new base is taken after the
    // refill below.
    auto stretched = [&] { return di.Device()->Stats().pixelsWritten; };
    auto uploads = [&] { return di.Device()->Stats().presentUploads; };
    FillOnDevice(*di.GetDrawBuffer(), 0xFFFF0000u);
    ASSERT_TRUE(di.Present());
    int64_t drawn = stretched(), shown = uploads();
    EXPECT_EQ(SinkPixel(host, 40, 30), 0xFFFF0000u);

    ASSERT_TRUE(di.Present());
    EXPECT_EQ(stretched(), drawn);
    EXPECT_EQ(uploads(), shown + 1);
    FillOnDevice(*di.GetDrawBuffer(), 0xFFFF0000u);  // redrawn, to the same pixels
    const int64_t filled = stretched();
    ASSERT_TRUE(di.Present());
    EXPECT_GT(stretched(), filled);
    EXPECT_EQ(uploads(), shown + 2);
    EXPECT_EQ(SinkPixel(host, 40, 30), 0xFFFF0000u);
    drawn = stretched();

    const d3d::Rect one{20, 15, 21, 16};
    // One pixel is changed through the device alone, so Present has to notice the change on the
    // device surface. Source pixel (20, 15) lands on screen pixels 40 to 41 by 30 to 31, and
    // filtering may mix it with red, hence the check for "not red".
    di.Device()->ColorFill(di.GetDrawBuffer()->EnsureDeviceSurface(), &one, 0xFF0000FFu);
    ASSERT_TRUE(di.Present());
    EXPECT_GT(stretched(), drawn);
    EXPECT_NE(SinkPixel(host, 41, 31), 0xFFFF0000u) << "the blue pixel, stretched over its neighbours";
    drawn = stretched();
    shown = uploads();

    // A mapping made anew draws the picture anew.
    di.LogDisplayInfo(false);
    ASSERT_TRUE(di.Present());
    EXPECT_GT(stretched(), drawn);
    EXPECT_EQ(uploads(), shown + 1);
}

TEST(D3DInterfaceTest, WideOnSquarishDesktopIsLetterboxed) {
    FakeDeviceHost host(40, 20);
    host.adapter.desktopWidth = 40;
    host.adapter.desktopHeight = 30;
    host.adapter.modes = {{40, 30, 60, d3d::kFormatX8R8G8B8}};
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, false, false), 0);
    // A 2:1 picture at the full width of 40 is 20 high, leaving (30 - 20) / 2 = 5 rows above and
    // below.
    EXPECT_EQ(di.PresentRect(), Rect(0, 5, 40, 20));
}

TEST(D3DInterfaceTest, PresentShowsTheDrawBufferAndLossIsRecoveredByRebuilding) {
    FakeDeviceHost host(16, 12);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);

    ImageSurface image;
    std::vector<uint32_t> pixels(4 * 3);
    // Each pixel gets its own grey, the last being 0xFF0B0B0B, so swapped or shifted pixels would
    // show after the rebuild.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x10101);
    image.SetBits(pixels.data(), 4, 3, false);
    ASSERT_NE(image.EnsureDeviceSurface(), nullptr);

    FillOnDevice(*di.GetDrawBuffer(), 0xFF00FF00u);
    ASSERT_TRUE(di.Present());
    EXPECT_EQ(SinkPixel(host, 5, 5), 0xFF00FF00u);

    // The order of recovery: Present reports the loss by returning false, Cleanup drops the device
    // along with the device surfaces of living images, and Init builds a new one.
    di.Device()->SimulateDeviceLoss();
    EXPECT_FALSE(di.Present());
    di.Cleanup();
    EXPECT_FALSE(di.IsReady());
    EXPECT_EQ(image.DeviceSurface(), nullptr);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    ASSERT_TRUE(di.IsReady());

    // The memory copy came through the rebuild, and the new device takes it again.
    ASSERT_NE(image.EnsureDeviceSurface(), nullptr);
    // Without this GetBits could hand back the memory copy and prove nothing about the upload to
    // the new device.
    image.InvalidateBits();
    const uint32_t* back = image.GetBits();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(back, back + pixels.size()), pixels);

    FillOnDevice(*di.GetDrawBuffer(), 0xFF0000FFu);
    EXPECT_TRUE(di.Present());
    EXPECT_EQ(SinkPixel(host, 5, 5), 0xFF0000FFu);
}

TEST(D3DInterfaceTest, CaptureScreenCopiesTheDrawBuffer) {
    FakeDeviceHost host(8, 6);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    FillOnDevice(*di.GetDrawBuffer(), 0xFF123456u);
    // The caller owns the captured image.
    std::unique_ptr<ImageSurface> capture(di.CaptureScreen());
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->GetWidth(), 8);
    // Held once: the device surface it was drawn on goes, and its first draw moves it to textures.
    EXPECT_EQ(capture->DeviceSurface(), nullptr);
    // The buffer is blacked out so that the colour found by the second capture can only have come
    // from drawing the first one.
    FillOnDevice(*di.GetDrawBuffer(), 0xFF000000u);
    {
        Graphics g(di.GetDrawBuffer());
        g.SetDrawMode(DrawMode::Copy);
        g.DrawImageRegion(capture.get(), 0, 0, FRect(0, 0, 8, 6));
    }
    EXPECT_FALSE(capture->HasMemoryPixels());
    EXPECT_NE(capture->Textures(), nullptr);
    std::unique_ptr<ImageSurface> again(di.CaptureScreen());
    ASSERT_NE(again, nullptr);
    for (ImageSurface* image : {again.get(), capture.get()}) {
        const uint32_t* bits = image->GetBits();
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(bits[0], 0xFF123456u);
        // Index 47 is the last pixel of the 8 x 6 picture.
        EXPECT_EQ(bits[47], 0xFF123456u);
    }
}

TEST(D3DInterfaceTest, HardwareCursorMadeOncePerImageAndForgottenWithIt) {
    FakeDeviceHost host(8, 6);
    // Hot spots are looked up by image name. An image whose name is in this table gets a hardware
    // cursor; the others are drawn in software.
    host.hotSpots = {{L"arrow", {1, 2}}};
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    auto arrow = std::make_unique<ImageSurface>();
    arrow->m_name = L"arrow";
    arrow->Create(4, 4);
    ImageSurface custom;
    custom.Create(6, 6);

    bool software = true;
    di.SetCursorImage(arrow.get(), &software);
    EXPECT_FALSE(software);
    di.SetCursorImage(arrow.get(), &software);  // the same image: nothing happens
    EXPECT_EQ(host.cursors.images, 1);

    di.SetCursorImage(&custom, &software);  // not in the table: drawn in the picture
    EXPECT_TRUE(software);
    EXPECT_TRUE(di.IsSoftwareCursor());
    di.SetCursorPosition(3, 3);
    EXPECT_TRUE(di.Present());

    // The switch to the custom image gave up the arrow's cursor, so it is made a second time.
    di.SetCursorImage(arrow.get(), &software);
    EXPECT_EQ(host.cursors.images, 2);
    // With no image there is no cursor of either kind, so the software flag must go back to false.
    di.SetCursorImage(nullptr, &software);
    EXPECT_FALSE(software);
    EXPECT_FALSE(di.IsSoftwareCursor());
    // A new image at the old address must not reuse the dead image's cursor.
    arrow.reset();
    // The allocator may or may not hand out the old address; the count must reach 3 either way.
    auto again = std::make_unique<ImageSurface>();
    again->m_name = L"arrow";
    again->Create(4, 4);
    di.SetCursorImage(again.get(), &software);
    EXPECT_EQ(host.cursors.images, 3);
}

}  // namespace

namespace {

TEST(D3DInterfaceTest, SoftwareCursorIsDrawnIntoThePresentedPictureOnly) {
    FakeDeviceHost host(16, 12);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    FillOnDevice(*di.GetDrawBuffer(), 0xFF000000u);
    ImageSurface cursor;
    const std::vector<uint32_t> red(4, 0xFFFF0000u);
    cursor.SetBits(red.data(), 2, 2, false);
    di.SetCursorPosition(9, 5);
    di.SetCursorImage(&cursor);  // not in the table: drawn by us, hotspot at its centre
    ASSERT_TRUE(di.IsSoftwareCursor());
    ASSERT_TRUE(di.Present());
    // The cursor is 2 x 2 with its hotspot at (1, 1), so at position (9, 5) it covers columns 8 to
    // 9 and rows 4 to 5. Pixel (10, 6) lies just outside.
    EXPECT_EQ(SinkPixel(host, 8, 4), 0xFFFF0000u);
    EXPECT_EQ(SinkPixel(host, 9, 5), 0xFFFF0000u);
    EXPECT_EQ(SinkPixel(host, 10, 6), 0xFF000000u);
    // The draw buffer itself never gets the cursor.
    std::unique_ptr<ImageSurface> shot(di.CaptureScreen());
    // This is row 5, column 9 of the 16-wide buffer, the same place where the presented picture
    // was red.
    EXPECT_EQ(shot->GetBits()[5 * 16 + 9], 0xFF000000u);
}

}  // namespace
