/*
 * Exercises how shop props are placed, turned, picked up, dropped and selected on a small floor.
 * The fixture puts a counting grid under a screen that records drag actions, so a test can follow
 * one gesture from the press to the resulting tiles, actions and removals. Tile states are a
 * snapshot: a test adds or moves props, calls RefreshTiles, then reads the states. A drag runs
 * StartDrag or BeginPlacement, then DragTo, then StopDrag. Tests that repeat a scene take a new
 * grid or remove their prop, so that one round leaves nothing for the next.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldRig.h"
#include "render/ImageSurface.h"
#include "world/grid/GridFilters.h"
#include "world/shop/CorvaneProp.h"
#include "world/shop/CorvaneTile.h"

namespace {

// An 8 x 8 floor: walls along the right of row 6, entrance tiles on the left of row 7.
const char kShop[] = R"(<levels><level name="shop"><tiles>
oooooooo
oooooooo
oooooooo
oooooooo
oooooooo
oooooooo
ooooHHHH
eeeeoooo
</tiles></level></levels>)";

// booth: one way in at the front; twin: ways in left and right; till: a clerk's place '1' at the
// front; counter: 3 x 2 with a clerk's place behind and a way in at the front; crate: no doors.
const char kPropItems[] = R"(<items>
<changing_room>
  <prop type="booth" orientations="4">A
    e</prop>
  <prop type="twin" orientations="4">eAe</prop>
</changing_room>
<cash_register>
  <prop type="till" orientations="4">A
    1</prop>
  <prop type="counter" cost="150" delay="2" appeal="3" orientations="4">_1_
    AAA
    AAA
    _e_</prop>
</cash_register>
<decoration>
  <prop type="crate" orientations="4">A</prop>
  <prop type="one_way" orientations="1">A</prop>
  <prop type="two_ways" orientations="2">A</prop>
  <prop type="odd_ways" orientations="3">A</prop>
</decoration>
</items>)";

// Stands in for the play screen: hears the drag actions and, on "cancel_drag", has the prop
// remove itself, as the screen does.
class Screen : public AnimationWidget {
public:
    Screen() : AnimationWidget(L"", 0, 0, false) {}
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override {
        // Recorded before the removal below, as one string such as "start_drag crate", so that a
        // test can compare the whole sequence, order included, with a single vector.
        actions.push_back(action + L" " + parameter);
        if (action == L"cancel_drag")
            if (DynamicWidget* prop = object.ToWidget()) prop->RemoveSelf();
    }
    std::vector<std::wstring> actions;
};

// Counts the removals that took a child away.
class CountingGrid : public CorvaneGrid {
public:
    void RemoveWidget(Widget* widget) override {
        // The parent is checked before the base class runs, while the widget is still attached. A
        // second call for the same item finds another parent or none and is not counted, nor is a
        // menu, which is no GridItem.
        if (widget && widget->GetParent() == this && dynamic_cast<GridItem*>(widget)) ++removals;
        CorvaneGrid::RemoveWidget(widget);
    }
    int removals = 0;
};

// The screen and the grid are plain pointers to widgets that live in the widget tree; the grid
// changes with each NewGrid, so a test must not keep pointers to items across that call.
struct PropsTest : testing::Test {
    WorldRig rig{kShop};
    CorvaneItemStats props;
    Screen* screen = nullptr;
    CountingGrid* grid = nullptr;

    void SetUp() override {
        ASSERT_TRUE(props.ParseFile(WriteScratchFile("props.xml", kPropItems)));
        // Set before the first grid is built, because the item types the tests name are known only
        // to this catalogue.
        gItemStats = &props;
        // The long wait keeps the menu's script from ending during a test, so a menu that
        // disappears was taken away by the code under test.
        rig.DefineAnimations(R"(<animation name="selection_menu"><wait time="1000"/></animation>)");
        screen = new Screen();
        rig.app.widgets->AddWidget(screen);
        NewGrid();
    }

    // An empty one: the last grid wrote its items into the level as it left.
    void NewGrid() {
        // The order matters: cleared before the old grid left, the level would be filled again by
        // it and the next grid would not start empty. On the first call there is no grid yet.
        if (grid) grid->RemoveSelf();
        rig.Level().items.clear();
        grid = new CountingGrid();
        screen->AddWidget(grid);
    }

    CorvaneProp* Add(const wchar_t* type, int col, int row, int orientation = 0) {
        // Null when the item made is not a CorvaneProp, which is why tests that depend on the type
        // check the result.
        return dynamic_cast<CorvaneProp*>(grid->AddItem(type, col, row, orientation, L""));
    }

    // The press on the foot point, where the item stands on its tile.
    static void Grab(DragProp* prop, const Grid* grid) {
        // The foot point is the middle of the width, half a tile step above the bottom edge: with
        // a step height of 32, that is 16 pixels up.
        prop->StartDrag(prop->GetWidth() / 2, prop->GetHeight() - grid->GetTileImages().stepHeight / 2);
    }
    // The pointer moved over the tile: the grabbed foot point follows it there.
    void DragOnto(DragProp* prop, TilePoint tile) {
        const FPoint s = grid->TileToScreen(tile.x, tile.y);
        // TileToScreen answers in the grid's coordinates while DragTo wants the pointer relative
        // to the prop, so the point is converted as a rectangle of no size. The result depends on
        // where the prop is now and must be worked out anew for each move.
        const FRect local = prop->ParentToLocal(FRect(s.x, s.y, 0, 0));
        prop->DragTo(int(local.x), int(local.y));
    }

    static std::vector<TilePoint> Doors(const Building* b) { return b->GetDoorPoints(); }
};

// Each case puts neighbours down, adds one prop and compares the verdict with the preview. A way
// in may be lost as long as another stays free: the twin at (3, 6) has (4, 6) in the wall but
// keeps (2, 6). Sharing is stricter: the twin at (2, 4) is refused because (3, 4) is the booth's
// way in, although its own (1, 4) is free.
TEST_F(PropsTest, PlacementKeepsDoorsUsable) {
    struct Placed {
        const wchar_t* type;
        int col, row;
    };
    struct Case {
        const char* name;
        // Left out of the verdict check: these are only asserted to exist, so a case must list
        // neighbours that can stand together.
        std::vector<Placed> before;  // on the grid already
        Placed placing;
        bool placeable;
    } cases[] = {
        {"on open floor", {}, {L"booth", 1, 1}, true},
        {"way in on an entrance tile", {}, {L"booth", 1, 6}, false},
        {"way in on a wall", {}, {L"booth", 5, 5}, false},
        {"way in off the grid", {}, {L"booth", 5, 7}, false},
        {"footprint on a wall", {}, {L"crate", 5, 6}, false},
        {"one of two ways in on a wall", {}, {L"twin", 3, 6}, true},
        {"both ways in blocked", {{L"crate", 1, 2}, {L"crate", 3, 2}}, {L"twin", 2, 2}, false},
        {"one of two ways in blocked", {{L"crate", 1, 2}}, {L"twin", 2, 2}, true},
        {"clerk's place blocked", {{L"crate", 1, 5}}, {L"till", 1, 4}, false},
        {"way in on a neighbour's way in", {{L"booth", 3, 3}}, {L"twin", 2, 4}, false},
        {"over a neighbour's only way in", {{L"booth", 3, 3}}, {L"crate", 3, 4}, false},
        {"over one of a neighbour's two ways in", {{L"twin", 3, 3}}, {L"crate", 2, 3}, true},
        {"over a neighbour's last free way in", {{L"twin", 3, 3}, {L"crate", 4, 3}}, {L"crate", 2, 3}, false},
        {"over a neighbour's clerk's place", {{L"till", 3, 3}}, {L"crate", 3, 4}, false},
        {"a way in on a neighbour's clerk's place", {{L"till", 3, 3}}, {L"twin", 4, 4}, false},
        {"beside a neighbour's clerk's place", {{L"till", 3, 3}}, {L"booth", 4, 3}, true},
    };
    for (const Case& c : cases) {
        NewGrid();
        for (const Placed& p : c.before) ASSERT_NE(Add(p.type, p.col, p.row), nullptr) << c.name;
        // Makes the neighbours part of the tile states before the new prop arrives, so that it is
        // judged against them and not against an empty floor.
        grid->RefreshTiles();
        CorvaneProp* prop = Add(c.placing.type, c.placing.col, c.placing.row);
        ASSERT_NE(prop, nullptr) << c.name;
        // The preview letters belong to the selected prop, so it has to be selected before the
        // refresh that writes them.
        grid->SelectItem(prop);
        grid->RefreshTiles();
        EXPECT_EQ(prop->CanPlaceHere(), c.placeable) << c.name;
        const GridTile* tile = grid->GetTile(c.placing.col, c.placing.row);
        if (tile) {
            EXPECT_EQ(tile->state, c.placeable ? L'O' : L'X') << c.name << ": the preview";
        }
        // A refused prop marks its door tiles too, including a door that is free by itself. A door
        // may lie off the grid, as (5, 8) does for the booth at (5, 7), and then there is no tile
        // to look at.
        for (const TilePoint& door : Doors(prop)) {
            const GridTile* doorTile = grid->GetTile(door.x, door.y);
            if (doorTile && !c.placeable) {
                EXPECT_EQ(doorTile->state, L'X') << c.name << ": a door's preview";
            }
        }
    }
}

// The question goes to the owner of the doors, with the possible intruder as argument. The answer
// rests on the last refresh: the crates are added after it, so at first the twin still sees its
// other way in as free, and only the second refresh turns the same question into a conflict.
TEST_F(PropsTest, ConflictsAreAskedOfTheNeighbourWhoseDoorsSuffer) {
    CorvaneProp* twin = Add(L"twin", 3, 3);  // ways in at (2, 3) and (4, 3)
    CorvaneProp* till = Add(L"till", 6, 3);  // clerk's place at (6, 4)
    grid->RefreshTiles();
    CorvaneProp* left = Add(L"crate", 2, 3);
    CorvaneProp* right = Add(L"crate", 4, 3);
    CorvaneProp* onPlace = Add(L"crate", 6, 4);
    CorvaneProp* aside = Add(L"crate", 0, 0);
    // A building does not conflict with itself, so a walk over all items need not leave it out.
    EXPECT_FALSE(twin->Conflicts(twin));
    EXPECT_FALSE(twin->Conflicts(left)) << "the other way in stays free";
    EXPECT_FALSE(twin->Conflicts(aside));
    // Needs no second refresh: the clerk's place is the till's one door, so covering it leaves
    // nothing to fall back on.
    EXPECT_TRUE(till->Conflicts(onPlace));
    EXPECT_FALSE(till->Conflicts(aside));
    grid->RefreshTiles();  // both crates beside the twin now stand there
    EXPECT_TRUE(twin->Conflicts(left)) << "the other way in is covered by a crate";
    EXPECT_TRUE(twin->Conflicts(right));
}

// A footprint is named by its last column and row and extends backwards from there: (5, 5) with 3
// x 2 tiles covers columns 3 to 5 and rows 4 to 5. The doors lie just outside, the clerk's place
// in row 3 and the way in in row 6, and are listed in that order.
TEST_F(PropsTest, DoorsTurnAndMirrorWithTheFootprint) {
    CorvaneProp* counter = Add(L"counter", 5, 5);  // columns 3-5, rows 4-5
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->GetProperty(L"doors").ToInt(), 2);
    EXPECT_EQ(Doors(counter), (std::vector<TilePoint>{{4, 3}, {4, 6}}));
    EXPECT_EQ(counter->GetProperty(L"cost").ToInt(), 150);
    EXPECT_EQ(counter->GetProperty(L"appeal").ToInt(), 3);
    EXPECT_EQ(counter->GetProperty(L"delay").ToInt(), 2);
    // Each quarter turn keeps the clerk's place in the middle of the side opposite the way in.
    struct Step {
        // The first turn gives columns 4 to 5 and rows 4 to 6, so the middle row is 5, with the
        // clerk's place at column 6 and the way in at column 3.
        Rect footprint;
        std::vector<TilePoint> doors;
    } steps[] = {
        {Rect(5, 6, 2, 3), {{6, 5}, {3, 5}}},
        {Rect(6, 6, 3, 2), {{5, 7}, {5, 4}}},
        {Rect(6, 7, 2, 3), {{4, 6}, {7, 6}}},
        {Rect(7, 7, 3, 2), {{6, 5}, {6, 8}}},
    };
    for (int turn = 0; turn < 4; ++turn) {
        // Goes through 1, 2, 3 and back to 0, each turn starting from the footprint the last one
        // left.
        counter->SetOrientation((turn + 1) % 4);
        EXPECT_EQ(counter->GetFootprintRect(), steps[turn].footprint) << "turn " << turn + 1;
        EXPECT_EQ(Doors(counter), steps[turn].doors) << "turn " << turn + 1;
        // A door is found only when tile and code both match: asking for a way in on the clerk's
        // tile gives null.
        EXPECT_EQ(counter->FindDoor(steps[turn].doors[0], L'1'), counter->GetDoors()[0].get());
        EXPECT_EQ(counter->FindDoor(steps[turn].doors[0], L'e'), nullptr);
    }
    // Back where it started, relative to its corner.
    const Rect f = counter->GetFootprintRect();
    // Four turns moved the corner from (5, 5) to (7, 7), so the doors are compared by their
    // distance from it: one column back, and two rows back or one row on.
    EXPECT_EQ(Doors(counter), (std::vector<TilePoint>{{f.x - 1, f.y - 2}, {f.x - 1, f.y + 1}}));

    // Mirrored across the diagonal through the corner (5, 5).
    CorvaneProp* other = Add(L"counter", 5, 5);
    // The corner stays and the distances from it swap: the clerk's place at (-1, -2) from the
    // corner goes to (-2, -1), which is (3, 4), and the way in at (-1, 1) goes to (1, -1), which
    // is (6, 4).
    EXPECT_TRUE(other->TurnFootprint(90));
    EXPECT_EQ(other->GetFootprintRect(), Rect(5, 5, 2, 3));
    EXPECT_EQ(Doors(other), (std::vector<TilePoint>{{3, 4}, {6, 4}}));
    // Moving takes the doors along; a person at a door stands on the building.
    other->MoveToTile(TilePoint{6, 6});
    EXPECT_EQ(Doors(other), (std::vector<TilePoint>{{4, 5}, {7, 5}}));
    EXPECT_TRUE(other->HasTile(grid->GetTile(7, 5)));
    // The building's tiles include its doors: 2 x 3 for the footprint and one for each door.
    EXPECT_EQ(other->GetProperty(L"tiles").ToInt(), 6 + 2);
}

// Code '0' accepts a door of either kind but not the footprint, while '1' and 'e' accept their own
// kind alone.
TEST_F(PropsTest, DoorsMarkTheirTilesForFilters) {
    CorvaneProp* till = Add(L"till", 2, 2);   // clerk's place (2, 3)
    CorvaneProp* booth = Add(L"booth", 5, 2);  // way in (5, 3)
    grid->RefreshTiles();
    EXPECT_EQ(grid->GetTile(2, 3)->state, L'1');
    EXPECT_EQ(grid->GetTile(5, 3)->state, L'e');
    EXPECT_EQ(grid->GetTile(2, 2)->state, L'x');
    struct Case {
        wchar_t code;
        TilePoint tile;
        bool accepted;
    } cases[] = {{L'0', {2, 3}, true}, {L'0', {5, 3}, true}, {L'1', {2, 3}, true},
                 {L'1', {5, 3}, false}, {L'e', {5, 3}, true}, {L'0', {2, 2}, false}};
    for (const Case& c : cases) {
        // The filter owns the item filter it is given. With null in its place, as in the next
        // line, the door of any item will do.
        AcceptTileByDoor filter(std::make_unique<AcceptItemByCategory>(L"cash_register"), c.code);
        AcceptTileByDoor any(nullptr, c.code);
        // In this table column 2 belongs to the till and column 5 to the booth, so the category
        // filter must refuse the booth's door even where the code fits.
        const bool ofTill = c.tile.x == 2;
        EXPECT_EQ(filter.Accept(grid->GetTile(c.tile.x, c.tile.y)), c.accepted && ofTill) << char(c.code);
        EXPECT_EQ(any.Accept(grid->GetTile(c.tile.x, c.tile.y)), c.accepted) << char(c.code);
    }
    // Selected and held, the doors show how they would be used.
    grid->SelectItem(booth);
    booth->SetDraggable(true, false);
    grid->RefreshTiles();
    EXPECT_EQ(grid->GetTile(5, 3)->state, L'E');
    grid->SelectItem(till);
    grid->RefreshTiles();
    EXPECT_EQ(grid->GetTile(2, 3)->state, L'C');
    // The preview follows the selection: once the till is selected, the booth's door shows its
    // plain letter again.
    EXPECT_EQ(grid->GetTile(5, 3)->state, L'e');
}

// A type with one orientation takes 1 whatever is asked; with two it takes 1 or 2 and falls back
// to 1; with four it takes 0 to 3 and falls back to 0, so 7 and -1 both give 0.
TEST_F(PropsTest, AllowedOrientations) {
    struct Case {
        const wchar_t* type;
        int asked, taken;
    } cases[] = {
        {L"one_way", 3, 1}, {L"one_way", 0, 1},  {L"two_ways", 0, 1}, {L"two_ways", 3, 1},
        {L"two_ways", 2, 2}, {L"crate", 3, 3},   {L"crate", 7, 0},    {L"crate", -1, 0},
        {L"odd_ways", 3, 3},
    };
    for (const Case& c : cases) {
        // Starts at 2 to show that a refused value is replaced and does not leave the old one:
        // two_ways asked for 3 goes from 2 to 1.
        CorvaneProp* prop = Add(c.type, 3, 3, 2);
        prop->SetOrientation(c.asked);
        EXPECT_EQ(prop->GetOrientation(), c.taken) << std::string(c.type, c.type + wcslen(c.type)) << " " << c.asked;
        prop->RemoveSelf();
    }
}

// A click picks a prop up and a second click puts it down, so a release before any motion must not
// end the drag. This holds for a prop taken from the floor and for one just being placed.
TEST_F(PropsTest, AReleaseWithoutMotionKeepsThePropInHand) {
    Add(L"till", 6, 5);  // its clerk's place (6, 6) shows as taken only while a prop is held
    grid->RefreshTiles();
    const auto* clerksPlace = static_cast<const CorvaneTile*>(grid->GetTile(6, 6));
    ASSERT_EQ(clerksPlace->state, L'1');
    // The tile has had its clerk's letter since the refresh, yet draws no mark: -1 stands for no
    // cel here, and the mark comes and goes with the drag, without another refresh.
    EXPECT_EQ(clerksPlace->GetStateCel(), -1);
    for (const bool placed : {true, false}) {
        screen->actions.clear();
        CorvaneProp* crate = Add(L"crate", 2, 2);
        if (placed)
            Grab(crate, grid);
        else
            crate->BeginPlacement();
        EXPECT_TRUE(crate->IsDragging());
        EXPECT_TRUE(grid->IsDraggingProp());
        EXPECT_EQ(grid->GetSelectedItem(), crate);
        EXPECT_FLOAT_EQ(crate->GetOpacity(), 0.5f);
        EXPECT_TRUE(crate->TakesNoMouseInput());
        EXPECT_EQ(clerksPlace->GetStateCel(), 0);
        crate->StopDrag();
        EXPECT_TRUE(crate->IsDragging()) << "released where it was picked up";
        DragOnto(crate, TilePoint{4, 3});
        crate->StopDrag();
        EXPECT_FALSE(crate->IsDragging());
        EXPECT_FALSE(grid->IsDraggingProp());
        EXPECT_EQ(clerksPlace->GetStateCel(), -1);
        EXPECT_FALSE(crate->TakesNoMouseInput());
        EXPECT_EQ(crate->GetTilePosition(), (TilePoint{4, 3}));
        EXPECT_FLOAT_EQ(crate->GetOpacity(), 1.0f);
        EXPECT_EQ(grid->GetSelectedItem(), nullptr);
        // One stop for two releases: the first, without motion, is not reported at all.
        EXPECT_EQ(screen->actions, (std::vector<std::wstring>{L"start_drag crate", L"stop_drag crate"}));
        crate->RemoveSelf();
    }
}

TEST_F(PropsTest, TheMenuShowsWhileThePointerIsOverAProp) {
    CorvaneProp* booth = Add(L"booth", 2, 2);
    booth->MouseEnter();
    AnimationWidget* menu = grid->GetSelectionMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(grid->GetSelectedItem(), booth);
    // While the menu is up the whole rectangle of the prop counts as hit, not just its opaque
    // pixels; leaving the prop brings the finer test back.
    EXPECT_FALSE(booth->HasAlphaHitTest());
    EXPECT_EQ(menu->GetZOrder(), CorvaneGrid::kSelectionMenuZOrder);
    // The menu's script reaches the prop through this variable, so it must be set by the time the
    // menu is shown.
    ASSERT_NE(menu->FindVariable(L"item"), nullptr);
    EXPECT_EQ(menu->FindVariable(L"item")->ToWidget(), booth);
    booth->MouseLeave();
    EXPECT_TRUE(booth->HasAlphaHitTest());
    EXPECT_EQ(grid->GetSelectionMenu(), menu) << "its script decides when it goes";
    booth->MouseEnter();
    EXPECT_EQ(grid->GetSelectionMenu(), menu) << "shown again";
    // Picked up: the menu goes at once, the prop stays selected while it is held.
    Grab(booth, grid);
    EXPECT_EQ(menu->GetParent(), nullptr);
    EXPECT_EQ(grid->GetSelectionMenu(), nullptr);
    EXPECT_EQ(grid->GetSelectedItem(), booth);
    booth->MouseEnter();
    EXPECT_EQ(grid->GetSelectionMenu(), nullptr) << "no menu while held";
}

// Leaving the grid cancels a prop that stood on the floor as well as a new one. The grid does not
// take it away twice: the screen removes it on "cancel_drag", and a second request finds it
// already detached.
TEST_F(PropsTest, ADropOutsideTheGridCancelsAndRemovesOnce) {
    for (const bool placed : {false, true}) {
        NewGrid();
        screen->actions.clear();
        CorvaneProp* prop = Add(L"booth", 2, 2);
        if (placed)
            Grab(prop, grid);
        else
            prop->BeginPlacement();
        DragOnto(prop, TilePoint{-3, 2});
        prop->StopDrag();
        EXPECT_EQ(screen->actions, (std::vector<std::wstring>{L"start_drag booth", L"cancel_drag booth"}))
            << (placed ? "placed" : "new");
        // The count starts at zero in each round because NewGrid builds a new counting grid.
        EXPECT_EQ(grid->removals, 1);
        EXPECT_TRUE(grid->GetItems().empty());
        EXPECT_EQ(grid->GetSelectedItem(), nullptr);
        prop->RemoveSelf();  // as a late "cancel_drag" would
        EXPECT_EQ(grid->removals, 1);
        // The tick comes last because the prop is still used after its removal.
        rig.Tick();
    }
}

// Dropped inside the grid on a wall, where it cannot stand: a prop that stood on the grid goes back
// there; a new one, built off the grid as the play screen builds it, has no place to go back to and
// is cancelled (it was never paid for), not left off the grid as if bought.
TEST_F(PropsTest, ADropWhereItCannotStandSendsItBackOrCancelsANewOne) {
    for (const bool placed : {true, false}) {
        NewGrid();
        screen->actions.clear();
        // A start at (-1, -1) leaves the new prop without a tile to return to, which is what
        // separates the two outcomes.
        CorvaneProp* prop = placed ? Add(L"crate", 2, 2) : Add(L"crate", -1, -1, 1);
        if (placed)
            Grab(prop, grid);
        else
            prop->BeginPlacement();
        DragOnto(prop, TilePoint{5, 6});
        // Guards the scene: if the wall tile accepted the crate, the drop would simply succeed and
        // the checks below would prove nothing.
        ASSERT_FALSE(prop->CanPlaceHere());
        prop->StopDrag();
        if (placed) {
            // Going back counts as a normal end of the drag, so the screen hears a stop and does
            // not remove the prop.
            EXPECT_EQ(screen->actions, (std::vector<std::wstring>{L"start_drag crate", L"stop_drag crate"}));
            EXPECT_EQ(prop->GetTilePosition(), (TilePoint{2, 2}));
            EXPECT_EQ(grid->removals, 0);
            prop->RemoveSelf();
        } else {
            EXPECT_EQ(screen->actions, (std::vector<std::wstring>{L"start_drag crate", L"cancel_drag crate"}));
            EXPECT_EQ(grid->removals, 1);
            EXPECT_TRUE(grid->GetItems().empty());
        }
        EXPECT_EQ(grid->GetSelectedItem(), nullptr);
        rig.Tick();
    }
}

// Half of a height of four steps reaches two tiles along the column. From (5, 4) the wall at (5,
// 6) is two away and is taken; from (5, 3) it is three away, so the prop stays. Column 1 has no
// wall in row 6, so (1, 5) stays as well.
TEST_F(PropsTest, AWallMountedPropSnapsToAWallWithinHalfItsHeightInTileSteps) {
    const int step = grid->GetTileImages().stepWidth;
    ASSERT_GT(step, 0);
    CorvaneProp* mirror = Add(L"crate", 5, 3);
    mirror->SetWallMounted(true);
    mirror->Resize(0, 0, 20, step * 4);  // reaches two tile steps: the walls of row 6 from row 4
    struct Case {
        TilePoint over, under;
    } cases[] = {{{5, 4}, {5, 6}}, {{5, 3}, {5, 3}}, {{7, 5}, {7, 6}}, {{1, 5}, {1, 5}}};
    for (const Case& c : cases) {
        mirror->MoveToTile(c.over);
        EXPECT_EQ(mirror->GetTileUnder(0, 0), c.under);
    }
    // The same tile that snapped to the wall before now answers for itself, so the snap depends on
    // the flag and not on the size.
    mirror->SetWallMounted(false);
    mirror->MoveToTile(TilePoint{5, 4});
    EXPECT_EQ(mirror->GetTileUnder(0, 0), (TilePoint{5, 4}));
}

// The pointer stays still while the prop turns under it. Going from orientation 0 to 1 moves the
// visible part from (2, 3) to (12, 8) within its cel, so the prop has to shift 10 left and 5 up
// for the pointer to stay on the same spot of the picture.
TEST_F(PropsTest, TurningWhileDraggingKeepsTheGrabbedPoint) {
    // Four orientation columns whose visible parts sit at different places of their cels.
    ImageSurface sheet;
    std::vector<uint32_t> pixels(4 * 40 * 30, 0xFFFFFFFFu);
    sheet.SetBits(pixels.data(), 160, 30, true);
    sheet.m_columns = 4;
    sheet.m_rows = 1;
    sheet.m_frames = {CelFrame{0, 0, 20, 10, 2, 3, 40, 30}, CelFrame{40, 0, 20, 10, 12, 8, 40, 30},
                      CelFrame{80, 0, 20, 10, 6, 1, 40, 30}, CelFrame{120, 0, 20, 10, 15, 15, 40, 30}};
    CorvaneProp* crate = Add(L"crate", 3, 3);
    crate->SetItemImage(&sheet);
    crate->MoveToTile(TilePoint{3, 3});
    // Grabs a point 5 right and 4 down from the corner of the visible part, the distance that each
    // turn has to preserve.
    crate->StartDrag(int(crate->GetFrameOffsetX()) + 5, int(crate->GetFrameOffsetY()) + 4);
    const FPoint pointer(crate->GetX() + float(crate->GetGrabOffsetX()), crate->GetY() + float(crate->GetGrabOffsetY()));
    for (int o : {1, 3, 2, 0}) {
        crate->SetOrientation(o);
        // Converted after the turn, since the prop may have moved; the second conversion below
        // measures where the drag has left it.
        const FRect local = crate->ParentToLocal(FRect(pointer.x, pointer.y, 0, 0));
        crate->DragTo(int(local.x), int(local.y));
        const FRect under = crate->ParentToLocal(FRect(pointer.x, pointer.y, 0, 0));
        EXPECT_EQ(crate->GetFrame(), o);
        EXPECT_FLOAT_EQ(under.x - crate->GetFrameOffsetX(), 5.0f) << o;
        EXPECT_FLOAT_EQ(under.y - crate->GetFrameOffsetY(), 4.0f) << o;
    }
    // The sheet is local to this test and goes before the fixture's grid does, so the crate must
    // let go of it first.
    crate->SetImage(nullptr);
}

// Changes made to a selected prop are provisional: when the selection passes on while the prop
// cannot stay where it is, its tile, orientation and doors all return to what they were.
TEST_F(PropsTest, SelectingASecondPropRestoresTheFirstAndDropsItsMenu) {
    CorvaneProp* booth = Add(L"booth", 2, 2);
    CorvaneProp* crate = Add(L"crate", 5, 2);
    Add(L"crate", 5, 4);
    grid->ShowSelectionMenu(booth);
    AnimationWidget* first = grid->GetSelectionMenu();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(grid->GetSelectedItem(), booth);
    EXPECT_EQ(grid->GetProperty(L"selected_item"), WidgetValue(booth)) << "scripts read the selection";
    EXPECT_EQ(first->GetParent(), grid);
    // Moved by hand onto the other crate: it cannot stay there.
    booth->SetOrientation(2);
    booth->MoveToTile(TilePoint{5, 4});
    grid->RefreshTiles();
    EXPECT_EQ(grid->GetTile(5, 4)->state, L'X');
    grid->ShowSelectionMenu(crate);
    EXPECT_EQ(first->GetParent(), nullptr) << "the first menu went at once";
    ASSERT_NE(grid->GetSelectionMenu(), nullptr);
    EXPECT_NE(grid->GetSelectionMenu(), first);
    EXPECT_EQ(grid->GetSelectedItem(), crate);
    EXPECT_EQ(grid->GetProperty(L"selected_item"), WidgetValue(crate));
    EXPECT_EQ(booth->GetTilePosition(), (TilePoint{2, 2}));
    EXPECT_EQ(booth->GetOrientation(), 0);
    EXPECT_EQ(Doors(booth), (std::vector<TilePoint>{{2, 3}}));
    // The menu going on its own takes the selection with it.
    grid->GetSelectionMenu()->RemoveSelf();
    EXPECT_EQ(grid->GetSelectedItem(), nullptr);
    EXPECT_EQ(grid->GetSelectionMenu(), nullptr);
    const PropertyValue none = grid->GetProperty(L"selected_item");
    // The tag is checked as well as the pointer, because a script must still get a value of widget
    // kind when nothing is selected.
    EXPECT_EQ(none.GetTag(), PropertyValue::kWidget) << "null, not false";
    EXPECT_EQ(none.ToWidget(), nullptr);
}

}  // namespace
