// A small shop drawn on the software device: floor styles, a low wall and walls with their joins,
// a marked tile, and three items that overlap in depth order (tests/fixtures/world/grid.png).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldRig.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/ImageSurface.h"
#include "support/GoldenImage.h"
#include "support/WidgetShot.h"

namespace {

// Used for the device, the capture and the comparison alike, so changing either one needs a new
// golden picture.
constexpr int kWidth = 800, kHeight = 600;

// The counter covers columns 3 to 5 and rows 3 to 4, so the crate at (4, 4) stands inside it and
// the picture shows which one is drawn later.
const char kShop[] = R"(<levels>
<level name="golden" background="shop_background" grid_x="112" grid_y="150" camera_x="100" camera_y="1">
  <item type="counter" col="5" row="4" orientation="0"/>
  <item type="crate" col="4" row="4" orientation="0"/>
  <item type="bench" col="6" row="6" orientation="1"/>
  <tiles>
    HHHHHHHHH
    HLLLooooo
    HLooooooo
    Hoooooooo
    Hoooooooo
    Hoooooooo
    Hoooooooo
    aaaaaaaaa
  </tiles>
  <styles>
    012301230
    000011112
    001122334
    001122334
    156677001
    356677001
    223344556
    000000000
  </styles>
</level>
</levels>)";

// A box of one colour with a dark rim, as an item's picture.
std::unique_ptr<ImageSurface> Box(int width, int height, uint32_t colour) {
    // Pixels are 32-bit with alpha in the top byte; 0xFF makes both rim and filling opaque.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                x == 0 || y == 0 || x == width - 1 || y == height - 1 ? 0xFF202020u : colour;
    auto surface = std::make_unique<ImageSurface>();
    surface->SetBits(pixels.data(), width, height, true);
    return surface;
}

TEST(GridGolden, ShopFloorWallsAndItemsInDepthOrder) {
    // Declared before the rig so that the pictures outlive the items, which are given plain
    // pointers to them.
    std::vector<std::unique_ptr<ImageSurface>> pictures;
    WorldRig rig(kShop);
    CorvaneGrid* grid = rig.AddGrid();
    // Must stop the test on failure, since the loop below indexes three items.
    ASSERT_EQ(grid->GetItems().size(), 3u);
    // Paired by index with the grid's items, as are the sizes, so a new item order would change
    // the picture.
    const uint32_t colours[] = {0xFF4080C0u, 0xFFD0A040u, 0xFF60B060u};
    const int sizes[][2] = {{150, 70}, {40, 90}, {90, 50}};
    for (size_t i = 0; i < 3; ++i) {
        GridItem* item = grid->GetItems()[i];
        pictures.push_back(Box(sizes[i][0], sizes[i][1], colours[i]));
        item->SetItemImage(pictures.back().get());
        item->SetSize(sizes[i][0], sizes[i][1]);
        item->SetTilePosition(item->GetTilePosition().x, item->GetTilePosition().y);
    }
    // Both tiles have material o; only their states differ from the rest of the floor.
    grid->GetTile(2, 5)->state = L'X';
    grid->GetTile(3, 5)->state = L'O';
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface device{host};
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    // Draws the whole widget tree, not the grid alone.
    const std::vector<uint32_t> shot = DrawWidgetsAndCapture(device, *rig.app.widgets, 0xFF000000u, kWidth, kHeight);
    // The crate stands on the counter's footprint: drawn after it.
    const std::vector<GridItem*>& order = grid->GetItems();
    // Checked as well as the pixels, so that a wrong depth order is reported by item type and not
    // only as a differing image.
    EXPECT_EQ(order[0]->GetType(), L"counter");
    EXPECT_EQ(order[1]->GetType(), L"crate");
    EXPECT_EQ(order[2]->GetType(), L"bench");
    ExpectMatchesGolden(std::string(CORVANE_FIXTURES) + "/world/grid.png", kWidth, kHeight, shot);
    // Takes the grid out and runs a tick while the pictures, rig and device still exist.
    grid->RemoveSelf();
    rig.Tick();
}

}  // namespace
