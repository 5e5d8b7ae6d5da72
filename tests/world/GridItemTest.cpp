/*
 * Checks how a single item reacts to turning, facing a direction and changing its action. The
 * items sit in the widget tree without a grid, and the fixture gives them blank sheets whose
 * columns stand for orientations. A table drives the turns and compares footprint, mirroring and
 * frame after each one. The last test shows how an action word selects an image and an animation
 * by name.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldRig.h"
#include "render/ImageSurface.h"

namespace {

const char kFloor[] = R"(<levels><level name="s"><tiles>oooooooo oooooooo oooooooo oooooooo
  oooooooo oooooooo oooooooo oooooooo</tiles></level></levels>)";

struct ItemTest : testing::Test {
    // Before the rig: the items still show them while the rig takes them down.
    std::vector<std::unique_ptr<ImageSurface>> sheets;
    WorldRig rig{kFloor, false};

    // An item in the widget tree (no grid) with a sheet of `columns` x 2 cels, showing cel 1.
    GridItem* Item(const wchar_t* type, int columns) {
        auto* item = new GridItem(type);
        rig.app.widgets->AddWidget(item);
        if (columns > 0) {
            sheets.push_back(std::make_unique<ImageSurface>());
            sheets.back()->Create(columns * 8, 16);
            sheets.back()->m_columns = columns;
            sheets.back()->m_rows = 2;
            item->SetItemImage(sheets.back().get());
            item->SetFrame(1);
        }
        return item;
    }
};

// from and to are orientations, and columns 0 means an item without an image. firstFrame is the
// top cel of the column shown.
struct TurnCase {
    const char* name;
    int columns;
    bool autoFlip;
    int from, to;
    int orientation;
    Rect footprint;
    bool mirrored;
    int firstFrame;
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

// A 2 x 1 footprint at (5, 5) turned from one orientation to another; sheets of 2 rows.
const TurnCase kTurns[] = {
    {"no_image_0_to_1", 0, false, 0, 1, 1, {5, 6, 1, 2}, false, 0},
    {"no_image_1_to_0", 0, false, 1, 0, 0, {5, 6, 1, 2}, false, 0},
    {"four_columns_0_to_3", 4, false, 0, 3, 3, {5, 6, 1, 2}, false, 6},
    {"four_columns_2_to_1", 4, false, 2, 1, 1, {5, 6, 1, 2}, false, 2},
    {"one_column_0_to_1", 1, false, 0, 1, 1, {5, 6, 1, 2}, false, 0},
    {"one_column_1_to_2_mirrored", 1, false, 1, 2, 2, {5, 6, 1, 2}, true, 0},
    {"one_column_flip_0_to_1", 1, true, 0, 1, 1, {5, 6, 1, 2}, false, 0},
    {"one_column_flip_0_to_2", 1, true, 0, 2, 2, {5, 6, 2, 1}, true, 0},
    {"one_column_flip_1_to_0", 1, true, 1, 0, 0, {5, 6, 1, 2}, true, 0},
    {"two_columns_1_to_0", 2, false, 1, 0, 0, {5, 6, 1, 2}, false, 2},
    {"two_columns_2_to_0", 2, false, 2, 0, 0, {5, 5, 2, 1}, false, 2},
    {"two_columns_0_to_1", 2, false, 0, 1, 1, {5, 6, 1, 2}, false, 0},
    {"two_columns_flip_0_to_3", 2, true, 0, 3, 3, {5, 5, 1, 2}, true, 0},
    {"two_columns_flip_3_to_2", 2, true, 3, 2, 2, {5, 6, 1, 2}, true, 2},
    {"two_columns_flip_0_to_1", 2, true, 0, 1, 1, {5, 6, 1, 2}, false, 2},
    {"three_columns_do_not_turn", 3, false, 0, 1, 0, {5, 5, 2, 1}, false, 0},
};

// Joins the fixture with the parameter interface, because TestWithParam would bring in a second
// testing::Test base.
class ItemTurnTest : public ItemTest, public testing::WithParamInterface<TurnCase> {};

// With four columns the orientation is the column: orientation 3 starts at 3 * 2 = 6, and the item
// shows frame 7. With fewer columns, orientations share cels, and some are told apart by
// mirroring. A sheet of three columns is not turned at all, so orientation and footprint stay as
// they were.
TEST_P(ItemTurnTest, TurnsFootprintAndShowsTheOrientationsColumn) {
    const TurnCase& c = GetParam();
    GridItem* item = Item(c.autoFlip ? L"stool" : L"bench", c.columns);
    // The table depends on stool flipping by itself and bench not; stop here if the item data says
    // otherwise.
    ASSERT_EQ(item->IsAutoFlip(), c.autoFlip);
    // Sets only the starting orientation on the footprint, without resizing it, so the item is
    // still 2 x 1 at (5, 5) even when it starts from 1.
    item->GetFootprint().SetOrientation(c.from);
    item->SetTilePosition(5, 5);
    item->SetOrientation(c.to);
    EXPECT_EQ(item->GetOrientation(), c.orientation);
    EXPECT_EQ(item->GetFootprintRect(), c.footprint);
    EXPECT_EQ(item->IsFlippedHorizontally(), c.mirrored);
    EXPECT_EQ(item->GetFirstFrame(), c.firstFrame);
    // Without a sheet there is no row to keep.
    if (c.columns > 0) {
        EXPECT_EQ(item->GetFrame(), c.firstFrame + 1) << "the row within the column is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemTurnTest, testing::ValuesIn(kTurns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemTest, TheSameOrientationChangesNothing) {
    GridItem* item = Item(L"bench", 1);
    item->SetOrientation(1);
    // The turn to 1 leaves a one-column sheet unmirrored, so the mirroring comes from this call.
    // If the repeated SetOrientation did its work again, it would be lost.
    item->Flip(false);
    ASSERT_TRUE(item->IsFlippedHorizontally());
    item->SetOrientation(1);
    EXPECT_TRUE(item->IsFlippedHorizontally()) << "not even the frame is laid out again";
}

TEST_F(ItemTest, FacesTheLongerAxis) {
    GridItem* item = Item(L"crate", 0);
    // Equal lengths count as the y axis, so (2, -2) faces 0, toward lower y.
    item->FaceDirection(2, -2);
    EXPECT_EQ(item->GetOrientation(), 0);
    // Here x is longer, 3 against 1, and negative, which gives 3.
    item->FaceDirection(-3, 1);
    EXPECT_EQ(item->GetOrientation(), 3);
    item->FaceDirection(0, 5);
    EXPECT_EQ(item->GetOrientation(), 2);
}

TEST_F(ItemTest, ActionPicksImageAndTheFirstAnimationThatExists) {
    {
        // The image path is relative to the content folder, so the working folder is changed just
        // for this block. The image is stored as "bench_open", the type and action joined, which
        // is the name SetAction looks up.
        WorkingFolder content(CORVANE_SOURCE_DIR "/content");
        ASSERT_NE(AssetManager::GetOrLoadImage(L"bench_open", "images/shop/tile_states"), nullptr);
    }
    // bench_open and decoration_open both exist, so "open" tests which comes first. "shut" exists
    // only for the category, and "wobble" only as the bare word.
    rig.DefineAnimations(R"(<animation name="bench_open"><wait time="100"/></animation>
        <animation name="decoration_open"><wait time="100"/></animation>
        <animation name="decoration_shut"><wait time="100"/></animation>
        <animation name="wobble"><wait time="100"/></animation>)");
    GridItem* item = Item(L"bench", 0);
    // The names above are built on this category; with another one the fallback would not be
    // tested.
    ASSERT_EQ(item->GetCategory(), L"decoration");
    const auto playing = [&] { return item->GetCurrentScript() ? item->GetCurrentScript()->name : L"(none)"; };

    item->SetAction(L"open");
    EXPECT_EQ(item->GetImage(), AssetManager::GetImage(L"bench_open"));
    EXPECT_EQ(playing(), L"bench_open") << "the type's own animation first";
    EXPECT_EQ(item->GetProperty(L"action").ToString(), L"open");

    item->SetAction(L"shut");
    // The picture of the previous action does not stay behind when the new one has none.
    EXPECT_EQ(item->GetImage(), nullptr) << "no image is named bench_shut";
    EXPECT_EQ(playing(), L"decoration_shut") << "then the category's";

    item->SetAction(L"wobble");
    EXPECT_EQ(playing(), L"wobble") << "then the action word itself";
}

}  // namespace
