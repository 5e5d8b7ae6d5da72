/*
 * Draws one wrapped paragraph twice on a 200 x 200 surface, first in an image font and then in the
 * system font, and compares the pixels with a stored picture. The height returned for the first
 * block places the second, so a change in the image font's layout also moves the system font's
 * text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/FontTestFiles.h"
#include "render/Graphics.h"
#include "support/GoldenImage.h"
#include "render/ImageFont.h"
#include "render/SysFont.h"
#include "support/WorkingFolder.h"

namespace {

// One paragraph wrapped in the game's "menu" image font (content/fonts) and, below it, in the
// system font. Set CORVANE_UPDATE_GOLDEN=1 to rewrite the golden picture after a deliberate change,
// and look at it before committing.
const std::string kGolden = std::string(CORVANE_FIXTURES) + "/render/text.png";
constexpr int kWidth = 200, kHeight = 200;
const std::wstring kParagraph = L"Corvane Brindell's shop opens at nine - shelves, racks and a well-kept till.";

TEST(TextGoldenTest, AWrappedParagraphInAnImageFontAndInTheSystemFont) {
    FakeDeviceHost host(64, 48);
    D3DInterface device(host);
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    FontFiles files;
    // The font's path below is relative to this folder, so the switch has to come before the load.
    WorkingFolder content(std::string(CORVANE_SOURCE_DIR) + "/content");
    ImageFont image("fonts/menu.txt", true, 1.0);
    ASSERT_TRUE(image.IsLoaded());
    SysFont system("DejaVu Sans", 10);

    ImageSurface target(false);
    target.Create(kWidth, kHeight);
    Graphics g(&target);
    g.SetDrawMode(DrawMode::Copy);
    g.SetColor(Color(30, 40, 60, 255));
    g.FillRect(0, 0, kWidth, kHeight);
    g.SetDrawMode(DrawMode::Normal);
    g.SetColor(Color(255, 240, 200, 255));
    g.SetFont(&image);
    int widest = 0;
    // A wrap width of 188 leaves the left margin of 6 on the right as well: 6 + 188 + 6 = 200.
    const int height = g.WriteWordWrappedAt(6, 20, kParagraph, 188, -1, &widest);
    EXPECT_LE(widest, 188);
    g.SetFont(&system);
    g.SetColor(Color(160, 220, 255, 255));
    g.WriteWordWrappedAt(6, 20 + height + 10, kParagraph, 188, 0);

    const uint32_t* bits = target.GetBits();
    ASSERT_NE(bits, nullptr);
    const std::vector<uint32_t> drawn(bits, bits + size_t(kWidth) * kHeight);
    ExpectMatchesGolden(kGolden, kWidth, kHeight, drawn);
}

}  // namespace
