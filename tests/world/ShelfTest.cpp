/*
 * Places shelves and outfit items on a small grid and checks how stock, slots, refresh tasks,
 * shelf filters and drag-and-drop work together. The fixture builds the grid from the two XML
 * strings and helps the tests add a shelf and count its refresh tasks. Stock goes in through
 * SetOutfit and AddOutfit and out through RemoveOutfit, and the filters and the drop checks read
 * it back from the same shelves. A drag keeps one order: name the outfit, BeginPlacement,
 * DragOver, then StopDrag, which stocks the shelf the outfit has snapped to. Ticks in between let
 * tasks and widget positions move on.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PropHelpers.h"
#include "gamedata/GameStats.h"
#include "render/ImageSurface.h"
#include "world/grid/GridFilters.h"
#include "world/shop/Outfit.h"
#include "world/shop/Reminder.h"
#include "world/shop/Shelf.h"
#include "support/Installed.h"

namespace {

// A rack of three slots (the middle one without a mask), a shelf without slots and the outfit
// item the player drags; the racks are used from the tiles in front of them.
const char kShelfItems[] = R"(<items>
<shelf>
  <prop type="rack">AA
    cc<slot mask="tile_states" x="4" y="6"/><slot x="10" y="7"/><slot mask="tile_states" x="16" y="8"/></prop>
  <prop type="ledge">A</prop>
</shelf>
<outfit><prop type="outfit_item">A</prop></outfit>
</items>)";

// Ten columns by eight rows: the tests' tile numbers must stay within columns 0 to 9 and rows 0 to
// 7.
const char kFloor[] = R"(<levels><level name="floor"><tiles>
oooooooooo
oooooooooo
oooooooooo
oooooooooo
oooooooooo
oooooooooo
oooooooooo
oooooooooo
</tiles></level></levels>)";

struct ShelfTest : testing::Test {
    WorldRig rig{kFloor};
    // Declared after rig because its initializer uses rig; members are initialized in declaration
    // order.
    CorvaneGrid* grid = AddGridWithItems(rig, "shelf_items.xml", kShelfItems);

    Shelf* AddShelf(const wchar_t* type, int col, int row) {
        // The cast gives null for an item of another class. The expectation below records that but
        // does not stop the test, so callers assert the pointer before using it.
        auto* shelf = dynamic_cast<Shelf*>(grid->AddItem(type, col, row, 0, L""));
        EXPECT_NE(shelf, nullptr) << "a shelf type makes a Shelf";
        return shelf;
    }

    // Counts the running refresh and the waiting ones together. The sequence keeps its current
    // task apart from the pending list, so both are looked at; a shelf without a sequence counts
    // as 0.
    int RefreshTasks(Shelf* shelf) {
        const TaskSequence* root = shelf->GetTaskSequence();
        if (!root) return 0;
        int count = root->GetCurrent() && root->GetCurrent()->GetName() == Shelf::kRefreshTask ? 1 : 0;
        for (const Task* task : root->GetPending()) count += task->GetName() == Shelf::kRefreshTask;
        return count;
    }
};

TEST_F(ShelfTest, SlotsCapacityAndBounds) {
    Shelf* rack = AddShelf(L"rack", 4, 4);
    Shelf* ledge = AddShelf(L"ledge", 6, 6);
    ASSERT_TRUE(rack && ledge);
    EXPECT_EQ(rack->GetCapacity(), 3);
    EXPECT_EQ(rack->GetProperty(L"capacity").ToInt(), 3);
    const struct {
        int x, y;
        bool image;
    } slots[] = {{4, 6, true}, {10, 7, false}, {16, 8, true}};
    // Kept in slot order so that the end of the test can compare identities, not just names.
    std::vector<DynamicWidget*> children;
    for (int i = 0; i < 3; ++i) {
        const std::wstring name = L"slot" + std::to_wstring(i);
        const PropertyValue* value = rack->FindVariable(name);
        DynamicWidget* slot = value ? value->ToWidget() : nullptr;
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot->GetParent(), rack) << i;
        EXPECT_EQ(slot->GetIdName(), name);
        EXPECT_EQ(slot->GetX(), float(slots[i].x)) << i;
        EXPECT_EQ(slot->GetY(), float(slots[i].y)) << i;
        EXPECT_EQ(slot->GetImage() != nullptr, slots[i].image) << i;
        children.push_back(slot);
    }
    // The names count from 0, so three slots end at slot2 and this shows that no fourth was made.
    EXPECT_EQ(rack->FindVariable(L"slot3"), nullptr);

    // Each step and the stock after it: at most the capacity, never below 0.
    const struct Step {
        const char* name;
        void (*act)(Shelf*);
        const wchar_t* outfit;
        int quantity;
    } steps[] = {
        {"stocked full", [](Shelf* s) { s->SetOutfit(L"casual"); }, L"casual", 3},
        {"add to a full shelf", [](Shelf* s) { s->AddOutfit(); }, L"casual", 3},
        {"one taken", [](Shelf* s) { s->RemoveOutfit(); }, L"casual", 2},
        {"sold out", [](Shelf* s) { for (int i = 0; i < 2; ++i) s->RemoveOutfit(); }, L"casual", 0},
        {"take from a sold-out shelf", [](Shelf* s) { s->RemoveOutfit(); }, L"casual", 0},
        {"one added back", [](Shelf* s) { s->AddOutfit(); }, L"casual", 1},
        {"emptied", [](Shelf* s) { s->SetOutfit(L""); }, L"", 0},
    };
    // The steps build on each other on one rack, so their order matters: 3, 3, 2, 0, 0, 1, 0.
    // Selling out keeps the outfit's name with a quantity of 0; only SetOutfit with an empty name
    // clears both.
    for (const Step& step : steps) {
        step.act(rack);
        EXPECT_EQ(rack->GetOutfit(), step.outfit) << step.name;
        EXPECT_EQ(rack->GetQuantity(), step.quantity) << step.name;
        EXPECT_EQ(rack->GetProperty(L"quantity").ToInt(), step.quantity) << step.name;
    }
    // With a capacity of 0 the stock is full and sold out at the same time, so neither SetOutfit
    // nor AddOutfit can raise it.
    ledge->SetOutfit(L"casual");
    EXPECT_EQ(ledge->GetQuantity(), 0) << "no slots: sold out at once";
    ledge->AddOutfit();
    EXPECT_EQ(ledge->GetQuantity(), 0);

    // Every change of stock replays the shelf's script: the slots stay.
    rig.Tick();
    // The same pointers must come back: slots made anew by the replay would pass a check by name
    // but lose whatever held on to the old ones.
    for (int i = 0; i < 3; ++i) {
        const PropertyValue* value = rack->FindVariable(L"slot" + std::to_wstring(i));
        EXPECT_EQ(value ? value->ToWidget() : nullptr, children[size_t(i)]) << i;
        EXPECT_EQ(children[size_t(i)]->GetParent(), rack) << i;
    }
}

TEST_F(ShelfTest, RefreshTasksStayBoundedOverDays) {
    Shelf* rack = AddShelf(L"rack", 4, 4);
    ASSERT_NE(rack, nullptr);
    rack->SetOutfit(L"casual");
    rack->SetDraggable(false, false);
    EXPECT_EQ(RefreshTasks(rack), 0) << "the library has no refresh: none is started";

    // A refresh whose script never finishes, as a slow one would: the days go on regardless.
    rig.DefineAnimations(R"(<animation name="shelf_refresh_start"/>)");
    int most = 0;
    // The first refresh never ends, so nothing makes room in the sequence. If further requests
    // were queued while one is already waiting, the count would grow with the days instead of
    // stopping at 2.
    for (int day = 0; day < 100; ++day) {
        rack->SetDraggable(false, false);  // the day starts
        rack->SetOutfit(L"casual");
        rig.Tick();
        rack->SetDraggable(true, false);  // the day stops: the shelf is emptied
        rack->SetOutfit(L"");
        rig.Tick();
        most = std::max(most, RefreshTasks(rack));
    }
    EXPECT_EQ(most, 2) << "one running, one waiting";
    EXPECT_EQ(rack->GetTaskSequence()->GetChildren().size(), 2u) << "no other task piled up";

    // Once the running one ends, the waiting one runs and the next request waits again.
    rack->GetTaskSequence()->GetCurrent()->SetFinished();
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(RefreshTasks(rack), 1);
    // One refresh is running and none waits, so this change of stock may queue one more: 1 + 1 =
    // 2.
    rack->SetOutfit(L"casual");
    EXPECT_EQ(RefreshTasks(rack), 2);
}

TEST_F(ShelfTest, FiltersReadTheShelfsStock) {
    OutfitTable outfits;
    outfits[L"casual"] = std::make_unique<OUTFIT>();
    outfits[L"casual"]->clothing = {L"tee", L"jeans", L""};
    // Declared after outfits and therefore destroyed before it, while the table it was given still
    // exists.
    Installed<OutfitTable> installed(gOutfits, &outfits);
    Shelf* empty = AddShelf(L"rack", 1, 1);
    Shelf* soldOut = AddShelf(L"rack", 4, 1);
    Shelf* stocked = AddShelf(L"rack", 7, 1);
    // Will hold an outfit that the table lacks: its pieces count for the quantity filter, but it
    // has no clothing to match.
    Shelf* unknown = AddShelf(L"rack", 1, 4);
    GridItem* notShelf = grid->AddItem(L"crate", 4, 4, 0, L"");
    ASSERT_TRUE(empty && soldOut && stocked && unknown);
    soldOut->SetOutfit(L"casual");
    // Three removals use up the capacity of 3 and leave the name casual with no pieces, unlike
    // empty, which has neither.
    for (int i = 0; i < 3; ++i) soldOut->RemoveOutfit();
    stocked->SetOutfit(L"casual");
    unknown->SetOutfit(L"gala");

    // A quantity of 0 is a case of its own and accepts only shelves with nothing on them, not the
    // ones holding 3. A quantity of 2 is a minimum, so shelves holding 3 pass.
    PreferShelfByQuantity none(0), two(2);
    PreferShelfByOutfit casual(L"casual");
    PreferShelfByClothing jeans(std::set<std::wstring>{L"jeans"}), coat(std::set<std::wstring>{L"coat"});
    const struct {
        const char* name;
        GridItemFilter* filter;
        std::vector<GridItem*> accepted;
    } cases[] = {
        {"quantity 0", &none, {empty, soldOut}},
        {"quantity 2", &two, {stocked, unknown}},
        {"outfit", &casual, {soldOut, stocked}},
        {"clothing subset", &jeans, {soldOut, stocked}},
        {"garment of no outfit", &coat, {}},
    };
    for (const auto& c : cases) {
        std::vector<GridItem*> accepted;
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        // Accepted items are collected in this order, so the expected lists must follow it too.
        for (GridItem* item : {static_cast<GridItem*>(empty), static_cast<GridItem*>(soldOut),
                               static_cast<GridItem*>(stocked), static_cast<GridItem*>(unknown), notShelf})
            if (c.filter->Accept(item)) accepted.push_back(item);
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
    // Both hold casual, so the stock decides: 3 pieces against 0. In the next check the stocks are
    // equal at 0 and neither is preferred.
    EXPECT_EQ(casual.Prefer(soldOut, stocked), stocked) << "the fuller shelf";
    EXPECT_EQ(none.Prefer(empty, soldOut), nullptr) << "both hold none";
}

TEST_F(ShelfTest, OutfitsSnapOntoTheNearestShelfAndRestockItWhenDropped) {
    Shelf* rack = AddShelf(L"rack", 4, 4);  // columns 3 and 4 of row 4
    ASSERT_NE(rack, nullptr);
    rack->SetMouseVisible(true);
    // Distance counts from the nearer of the rack's two tiles. (4, 6) is two rows below column 4
    // and snaps; (0, 4) is three columns from column 3 and does not; (6, 6) is two columns and two
    // rows off, which is also too far. (4, 5) is just one row away, so there only the mouse
    // visibility keeps the outfit from snapping.
    const struct {
        const char* name;
        TilePoint drop;
        bool visible;
        bool restocked;
    } cases[] = {
        {"2 tiles in front", {4, 6}, true, true},
        {"on the shelf", {3, 4}, true, true},
        {"diagonally (2, 2) away", {6, 6}, true, false},
        {"3 tiles away", {0, 4}, true, false},
        {"the day has disabled the shelf", {4, 5}, false, false},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that stock from an earlier drop cannot pass for a restock.
        rack->SetOutfit(L"");
        rack->SetMouseVisible(c.visible);
        // (-1, -1) is no tile of the floor; the outfit gets its place from the drag below.
        auto* outfit = dynamic_cast<Outfit*>(grid->AddItem(L"outfit_item", -1, -1, 1, L""));
        ASSERT_NE(outfit, nullptr) << c.name;
        outfit->SetOutfitName(L"casual");
        outfit->BeginPlacement();
        EXPECT_EQ(rig.app.widgets->GetPointer(WidgetManager::kMouseSource)->GetDownWidget(), outfit)
            << c.name << ": the release will come to the outfit";
        outfit->StopDrag();
        EXPECT_EQ(outfit->GetParent(), grid) << c.name << ": a release without motion keeps it in hand";

        DragOver(outfit, c.drop);
        EXPECT_EQ(outfit->GetShelf(), c.restocked ? rack : nullptr) << c.name;
        EXPECT_EQ(outfit->GetProperty(L"has_shelf").ToBool(), c.restocked) << c.name;
        // A snapped outfit takes over the shelf's tile and whole footprint; otherwise it stays on
        // the drop tile with its own 1 x 1 footprint.
        EXPECT_EQ(outfit->GetTilePosition(), c.restocked ? rack->GetTilePosition() : c.drop) << c.name;
        EXPECT_EQ(outfit->GetFootprintRect(), c.restocked ? rack->GetFootprintRect() : Rect(c.drop.x, c.drop.y, 1, 1))
            << c.name;
        // The same call as before, but now the outfit has moved, so it counts as the drop and
        // takes the outfit off the grid whether or not a shelf was found.
        outfit->StopDrag();
        EXPECT_EQ(outfit->GetParent(), nullptr) << c.name << ": gone after the drop";
        EXPECT_EQ(rack->GetOutfit(), c.restocked ? L"casual" : L"") << c.name;
        EXPECT_EQ(rack->GetQuantity(), c.restocked ? 3 : 0) << c.name;
        rig.Tick();
    }
}

// A shelf's reminder icon under the middle of the held outfit wins over the nearest shelf; the icon
// is out of the pointer's way while it is chosen and takes the mouse again after the drop. A
// reminder that goes while an outfit is held is never read again.
TEST_F(ShelfTest, AnOutfitOverAShelfsReminderRestocksThatShelf) {
    Shelf* nearby = AddShelf(L"rack", 4, 4);
    // Six rows from the drop tile (4, 6), far beyond snapping distance, so only its reminder can
    // make the outfit choose it.
    Shelf* remote = AddShelf(L"rack", 9, 0);
    ASSERT_TRUE(nearby && remote);
    nearby->SetMouseVisible(true);
    remote->SetMouseVisible(true);
    ImageSurface icon, arrow;
    // Sized for the 32 x 32 icon; the 8 x 8 arrow needs only part of it.
    const std::vector<uint32_t> opaque(32 * 32, 0xFFFFFFFFu);
    icon.SetBits(opaque.data(), 32, 32, false);
    arrow.SetBits(opaque.data(), 8, 8, false);

    const auto holdOutfit = [&] {
        auto* outfit = dynamic_cast<Outfit*>(grid->AddItem(L"outfit_item", -1, -1, 1, L""));
        outfit->SetOutfitName(L"casual");
        outfit->BeginPlacement();
        DragOver(outfit, {4, 6});
        return outfit;
    };
    Outfit* outfit = holdOutfit();
    ASSERT_EQ(outfit->GetShelf(), nearby);
    // The remote shelf's reminder, held by its bounds (the arrow's half height, 4, inside a point)
    // right where the middle of the outfit's frame is.
    const FRect middle = outfit->LocalToScreenRect(
        FRect(outfit->GetFrameCenterX(), outfit->GetFrameOffsetY() + outfit->GetFrameHeight() * 0.5f, 1, 1));
    auto* reminder = new Reminder(remote, &icon, &arrow, L"");
    // With no width, the upper limit wins: (middle.x + 4) + 0 - 4 = middle.x, and the same for y.
    // The 32 x 32 icon, centred there, then reaches well past the outfit's middle on each side.
    reminder->SetBounds(FRect(middle.x + 4, middle.y + 4, 0, 0));
    grid->GetParent()->AddWidget(reminder);
    // The reminder takes its position in the update, so it must tick before the outfit is dragged
    // over it.
    rig.Tick();
    ASSERT_FLOAT_EQ(reminder->GetX(), middle.x);

    // The outfit already lies on (4, 6) with nearby chosen; moving off and back makes it choose
    // again now that the reminder is there.
    DragOver(outfit, {4, 5});
    DragOver(outfit, {4, 6});
    EXPECT_EQ(outfit->GetShelf(), remote);
    EXPECT_EQ(outfit->GetTilePosition(), remote->GetTilePosition());
    EXPECT_FALSE(reminder->GetIcon()->IsMouseVisible());
    outfit->StopDrag();
    EXPECT_EQ(remote->GetOutfit(), L"casual");
    EXPECT_EQ(nearby->GetOutfit(), L"");
    EXPECT_TRUE(reminder->GetIcon()->IsMouseVisible());
    rig.Tick();

    outfit = holdOutfit();
    // The reminder still stands at the same spot, so the new outfit picks remote on its first
    // move.
    EXPECT_EQ(outfit->GetShelf(), remote);
    reminder->RemoveSelf();
    rig.Tick();
    DragOver(outfit, {4, 5});
    // Without the icon the distance decides again, and (4, 5) is one row from nearby.
    EXPECT_EQ(outfit->GetShelf(), nearby);
    outfit->StopDrag();
    // nearby was still empty after the first drop, so this stock can only come from the second
    // one.
    EXPECT_EQ(nearby->GetOutfit(), L"casual");
}

}  // namespace
