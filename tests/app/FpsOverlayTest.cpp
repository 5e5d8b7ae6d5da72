/*
 * Checks the overlay in two stages: the text it prepares, either frame rate or pointer position,
 * and the image of that text as drawn into a larger buffer. The device is set up first on a fake
 * host.
 */
#include <gtest/gtest.h>

#include "app/FpsOverlay.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/ImageSurface.h"
#include "render/SysFont.h"

namespace {

TEST(FpsOverlayTest, ShowsTheRateOrThePointerInTheLowerRightCorner) {
    FakeDeviceHost host(64, 48);
    D3DInterface device(host);
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    FpsOverlay overlay;
    overlay.PrepareFrameRate();  // a reset is pending at first: 0 at once
    EXPECT_EQ(overlay.GetText(), L"FPS: 0");
    ImageSurface* image = overlay.GetImage();
    ASSERT_NE(image, nullptr);
    SysFont font("Tahoma", 8);
    EXPECT_EQ(image->GetWidth(), 50);
    EXPECT_EQ(image->GetHeight(), int(font.GetHeight()) + 4);
    overlay.PrepareFrameRate();  // within the second: unchanged
    EXPECT_EQ(overlay.GetText(), L"FPS: 0");
    overlay.PreparePointer(12, 34);
    EXPECT_EQ(overlay.GetText(), L"12,34");

    // White text on black: the image holds both.
    const uint32_t* bits = image->GetBits();
    ASSERT_NE(bits, nullptr);
    // The mask leaves out the top byte, so black counts whatever its alpha; a low byte above 200
    // counts as text.
    bool black = false, lit = false;
    for (int i = 0; i < image->GetWidth() * image->GetHeight(); ++i) {
        black |= (bits[i] & 0xFFFFFF) == 0;
        lit |= (bits[i] & 0xFF) > 200;
    }
    EXPECT_TRUE(black && lit);

    ImageSurface buffer(false);
    buffer.Create(100, 60);
    overlay.Draw(&buffer, 100, 60);
    const uint32_t* drawn = buffer.GetBits();
    ASSERT_NE(drawn, nullptr);
    // The image keeps 10 pixels from the right and bottom edges: 100 - 50 - 10 puts its left edge
    // at 40. Opaque black, 0xFF000000, differs from the untouched buffer's 0, which is how the
    // neighbouring pixels show where the image ends.
    const int left = 100 - 50 - 10, top = 60 - image->GetHeight() - 10;
    EXPECT_EQ(drawn[top * 100 + left], 0xFF000000u);  // the image's black corner
    EXPECT_EQ(drawn[(top - 1) * 100 + left], 0u);     // nothing above it
    EXPECT_EQ(drawn[top * 100 + left - 1], 0u);
}

}  // namespace
