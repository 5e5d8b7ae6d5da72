#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldRig.h"
#include "support/CapturedLog.h"
#include "world/grid/Person.h"
#include "world/shop/CorvanePerson.h"
#include "world/shop/Customer.h"

namespace {

// An 8 x 8 shop floor with two walls, (3, 2) and (2, 3), on either side of the diagonal from
// (2, 2) to (3, 3). One line per column.
const char kFloor[] = R"(<levels><level name="floor"><tiles>
oooooooo
oooooooo
oooHoooo
ooHooooo
oooooooo
oooooooo
oooooooo
oooooooo
</tiles></level></levels>)";

// Walkers at 4 steps a second; a still one; one whose feet are given; a stroller with no task of
// its own; a stranger whose category has none either; a customer.
const char kPeople[] = R"(<items>
<visitor>
  <person type="walker" path_speed="4"/>
  <person type="still" path_speed="0"/>
  <person type="tall" path_speed="4" foot_offset="5"/>
  <person type="stroller" path_speed="4"/>
</visitor>
<passer><person type="stranger" path_speed="4"/></passer>
<customer><person type="buyer" path_speed="4"/></customer>
</items>)";

// The person's remaining steps, which the test sets to walk a path it chose.
struct PathOf : Person {
    static TilePath& Of(Person* person) { return person->*(&PathOf::m_path); }
};

// A shop grid whose people are plain persons, or shop persons.
struct PeopleGrid : CorvaneGrid {
    bool shop = false;
    GridItem* CreateItem(const std::wstring& type) override {
        if (dynamic_cast<const PERSON_TYPE*>(gItemStats->GetItemType(type)))
            return shop ? new CorvanePerson(type) : new Person(type);
        return CorvaneGrid::CreateItem(type);
    }
};

struct PersonTest : testing::Test {
    WorldRig rig{kFloor};
    PeopleGrid* grid = nullptr;

    PersonTest() {
        EXPECT_TRUE(rig.items.ParseFile(WriteScratchFile("people.xml", kPeople)));
        grid = new PeopleGrid();
        rig.app.widgets->AddWidget(grid);
    }

    // One update step as the main loop makes it: the updates, then the tweens.
    void Tick() {
        rig.app.app.UpdateOnce();
        rig.app.app.UpdateSmooth(1.0f);
        rig.app.app.FlushDeferredDeletes();
    }

    template <class T = Person>
    T* Add(const wchar_t* type, TilePoint at) {
        auto* person = dynamic_cast<T*>(grid->AddItem(type, at.x, at.y, 0, L""));
        EXPECT_NE(person, nullptr);
        person->SetSize(32, 64);
        person->SetTilePosition(at.x, at.y);
        return person;
    }

    // Where a person standing on the tile is drawn.
    FPoint StandingAt(Person* person, TilePoint p) {
        const FPoint s = grid->TileToScreen(p.x, p.y);
        return FPoint(std::trunc(s.x) - float(person->GetWidth() / 2),
                      std::trunc(s.y) + float(grid->GetTileImages().stepHeight / 2) - float(person->GetHeight()));
    }

    // Ticks until the walk ends; the tiles under the person's feet, in order, and the ticks.
    std::vector<TilePoint> Walk(Person* person, int& ticks, int limit = 2000) {
        std::vector<TilePoint> visited{person->GetTilePosition()};
        for (ticks = 0; person->IsFollowingPath() && ticks < limit; ++ticks) {
            Tick();
            if (!(person->GetTilePosition() == visited.back())) visited.push_back(person->GetTilePosition());
            EXPECT_TRUE(std::isfinite(person->GetX()) && std::isfinite(person->GetY()));
        }
        return visited;
    }

    void WalkPath(Person* person, TilePath path) {
        PathOf::Of(person) = std::move(path);
        person->WalkToFilter(nullptr);
    }
};

TEST_F(PersonTest, GridsMakePeopleOfPersonTypes) {
    auto* plain = new Grid();
    rig.app.widgets->AddWidget(plain);
    EXPECT_NE(dynamic_cast<Person*>(plain->AddItem(L"walker", 1, 1, 0, L"")), nullptr);
    GridItem* crate = plain->AddItem(L"crate", 2, 2, 0, L"");
    EXPECT_EQ(dynamic_cast<Person*>(crate), nullptr);
    EXPECT_NE(crate, nullptr);
    // The shop grid: customers by their category, any other person but an employee a shop person.
    CorvaneGrid* shop = rig.AddGrid();
    EXPECT_NE(dynamic_cast<Customer*>(shop->AddItem(L"buyer", 1, 1, 0, L"")), nullptr);
    GridItem* walker = shop->AddItem(L"walker", 2, 1, 0, L"");
    EXPECT_NE(dynamic_cast<CorvanePerson*>(walker), nullptr);
    EXPECT_EQ(dynamic_cast<Customer*>(walker), nullptr);
}

TEST_F(PersonTest, ATickedWalkReachesItsGoalWithTheFootprintFollowing) {
    Person* person = Add(L"walker", {1, 1});
    TilePath expected;
    grid->FindPathToTile(expected, {1, 1}, {5, 4}, person);
    ASSERT_EQ(expected.size(), 7u);
    person->WalkToTile({5, 4});
    EXPECT_TRUE(person->GetProperty(L"following_path").ToBool());
    EXPECT_TRUE(person->IsStepInProgress());
    int ticks = 0;
    const std::vector<TilePoint> visited = Walk(person, ticks);
    // The feet went over every tile of the path, one at a time, and the one tile covered is the last.
    std::vector<TilePoint> path{{1, 1}};
    path.insert(path.end(), expected.begin(), expected.end());
    EXPECT_EQ(visited, path);
    EXPECT_EQ(person->GetTilePosition(), (TilePoint{5, 4}));
    ASSERT_EQ(person->GetTiles().size(), 1u);
    EXPECT_EQ(*person->GetTiles().begin(), grid->GetTile(5, 4));
    const FPoint end = StandingAt(person, {5, 4});
    EXPECT_EQ(person->GetX(), end.x);
    EXPECT_EQ(person->GetY(), end.y);
    EXPECT_FALSE(person->GetProperty(L"following_path").ToBool());
    EXPECT_FALSE(person->IsStepInProgress());
    // 4 steps a second: a tile step is 25 ticks, and one more finds that the tween ended.
    EXPECT_GE(ticks, 7 * 25);
    EXPECT_LE(ticks, 7 * 27);
}

TEST_F(PersonTest, BlockedDiagonalsReplanOnceAndStraightStepsNever) {
    Person* person = Add(L"walker", {2, 2});
    // Both side tiles of the diagonal are walls: the walk re-plans toward its last tile.
    TilePath around;
    grid->FindPathToTile(around, {2, 2}, {4, 3}, person);
    WalkPath(person, {{3, 3}, {4, 3}});
    ASSERT_TRUE(person->IsFollowingPath());
    EXPECT_EQ(person->GetNext(), around.front());
    around.pop_front();
    EXPECT_EQ(person->GetPath(), around);
    int ticks = 0;
    Walk(person, ticks);
    EXPECT_EQ(person->GetTilePosition(), (TilePoint{4, 3}));

    // Straight along a wall: one of the side tiles is the next tile itself.
    Person* other = Add(L"walker", {2, 1});
    WalkPath(other, {{2, 2}});
    EXPECT_TRUE(other->IsStepInProgress());
    EXPECT_EQ(other->GetNext(), (TilePoint{2, 2}));
    EXPECT_TRUE(other->GetPath().empty());
}

TEST_F(PersonTest, AWalkStopsWhereItCannotGoOn) {
    const struct {
        const char* name;
        TilePath path;
    } cases[] = {
        // The re-plan toward a wall finds nothing.
        {"replan_fails", {{3, 3}, {3, 2}}},
        // Nothing left to re-plan toward.
        {"blocked_last_step", {{3, 3}}},
        // A path of the person's own tile alone.
        {"own_tile_only", {{2, 2}}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Person* person = Add(L"walker", {2, 2});
        const float x = person->GetX(), y = person->GetY();
        WalkPath(person, c.path);
        EXPECT_FALSE(person->IsFollowingPath());
        EXPECT_FALSE(person->IsStepInProgress());
        EXPECT_TRUE(person->GetPath().empty());
        Tick();
        EXPECT_EQ(person->GetTilePosition(), (TilePoint{2, 2}));
        EXPECT_EQ(person->GetX(), x);
        EXPECT_EQ(person->GetY(), y);
        person->RemoveSelf();
        Tick();
    }
}

// Lets the search and the corner test through any tile, past the grid's edge too.
struct Roamer : Person {
    using Person::Person;
    bool CanEnter(int, int) override { return true; }
};

TEST_F(PersonTest, AStepOffTheGridStopsTheWalk) {
    CapturedLog log;
    auto* roamer = new Roamer(L"walker");
    grid->AddWidget(roamer);
    roamer->SetGrid(grid);
    roamer->SetSize(32, 64);
    roamer->SetTilePosition(0, 1);
    const float x = roamer->GetX(), y = roamer->GetY();
    WalkPath(roamer, {{-1, 1}, {-2, 1}});
    EXPECT_FALSE(roamer->IsFollowingPath());
    EXPECT_FALSE(roamer->IsStepInProgress());
    Tick();
    EXPECT_EQ(roamer->GetX(), x);
    EXPECT_EQ(roamer->GetY(), y);
    EXPECT_EQ(log.Count("next step (-1, 1) is off the grid"), 1);
}

TEST_F(PersonTest, APathMayBeginWithTheOwnTile) {
    Person* person = Add(L"walker", {1, 1});
    WalkPath(person, {{1, 1}, {1, 1}, {2, 1}, {3, 1}});
    EXPECT_EQ(person->GetNext(), (TilePoint{2, 1}));
    EXPECT_EQ(person->GetPath(), (TilePath{{3, 1}}));
    EXPECT_EQ(person->GetOrientation(), 1);
}

TEST_F(PersonTest, FeetAreAQuarterTileAboveTheBaseUnlessTheTypeSays) {
    Person* walker = Add(L"walker", {1, 1});
    Person* tall = Add(L"tall", {2, 2});
    EXPECT_EQ(grid->GetTileImages().stepHeight, 32);
    EXPECT_EQ(walker->GetFootOffset(), 8.0f);
    EXPECT_EQ(walker->GetProperty(L"foot_offset").ToReal(), 8.0f);
    EXPECT_EQ(tall->GetFootOffset(), 5.0f);
    // The tile under the feet: a quarter of a tile step above the base point's tile centre is
    // still that tile; half a step more is the tile behind.
    EXPECT_EQ(walker->GetTileUnder(0, 0), (TilePoint{1, 1}));
    EXPECT_EQ(walker->GetTileUnder(0, -9), (TilePoint{0, 0}));
}

TEST_F(PersonTest, ASpeedOfZeroStepsOneTickAtATime) {
    CapturedLog log;
    Person* person = Add(L"still", {1, 1});
    EXPECT_EQ(person->GetProperty(L"path_speed").ToReal(), 0.0f);
    person->WalkToTile({4, 1});
    int ticks = 0;
    Walk(person, ticks, 100);
    EXPECT_EQ(person->GetTilePosition(), (TilePoint{4, 1}));
    EXPECT_LE(ticks, 3 * 3);
    EXPECT_EQ(log.Count("walks with path_speed 0"), 1);
    // A script can speed the person up through the animatable property.
    int bits = 0;
    float* speed = person->FindAnimatableProperty(L"path_speed", bits);
    ASSERT_NE(speed, nullptr);
    *speed = 2.0f;
    EXPECT_EQ(person->GetPathSpeed(), 2.0f);
}

TEST_F(PersonTest, ThePersonsTaskIsNamedAfterItsTypeBeforeItsCategory) {
    rig.DefineAnimations(R"(<animation name="walker_task_start"><wait/></animation>
<animation name="visitor_task_update"><wait/></animation>)");
    const struct {
        const wchar_t* type;
        const wchar_t* task;
    } cases[] = {{L"walker", L"walker_task"}, {L"stroller", L"visitor_task"}};
    for (const auto& c : cases) {
        Person* person = Add(c.type, {1, 1});
        person->StartTask();
        EXPECT_EQ(person->GetProperty(L"task").ToString(), c.task);
    }
    Person* none = Add(L"stranger", {2, 1});
    none->StartTask();
    EXPECT_EQ(none->GetProperty(L"task").ToString(), L"");
}

TEST_F(PersonTest, PickingUpAPersonStopsItsWalk) {
    Person* person = Add(L"walker", {1, 1});
    person->WalkToTile({5, 1});
    Tick();
    person->StartDrag(0, 0);
    EXPECT_FALSE(person->IsFollowingPath());
    EXPECT_FALSE(person->IsStepInProgress());
    EXPECT_TRUE(person->GetPath().empty());
}

struct ShopPersonTest : PersonTest {
    ShopPersonTest() { grid->shop = true; }

    wchar_t StateAt(TilePoint p) {
        grid->RefreshTiles();
        return grid->GetTile(p.x, p.y)->state;
    }
};

TEST_F(ShopPersonTest, StandingLeavesOWalkingNothingAndHeldNothing) {
    CorvanePerson* person = Add<CorvanePerson>(L"walker", {1, 1});
    EXPECT_EQ(StateAt({1, 1}), L'o');
    person->WalkToTile({4, 1});
    EXPECT_EQ(StateAt({1, 1}), L'_');
    int ticks = 0;
    Walk(person, ticks);
    EXPECT_EQ(StateAt({4, 1}), L'o');
    person->StartDrag(0, 0);
    EXPECT_EQ(StateAt({4, 1}), L'_');
}

TEST_F(ShopPersonTest, AWalkerWhoseDestinationIsTakenSnapsBackToItsTile) {
    Add<CorvanePerson>(L"walker", {4, 1});
    CorvanePerson* person = Add<CorvanePerson>(L"walker", {1, 1});
    Tick();
    person->WalkToTile({4, 1});
    int ticks = 0;
    const std::vector<TilePoint> visited = Walk(person, ticks);
    EXPECT_EQ(visited, (std::vector<TilePoint>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_FALSE(person->IsStepInProgress());
    const FPoint stand = StandingAt(person, {3, 1});
    EXPECT_NEAR(person->GetX(), stand.x, 0.5f);
    EXPECT_NEAR(person->GetY(), stand.y, 0.5f);
    EXPECT_EQ(StateAt({3, 1}), L'o');
    // Only a standing person on every remaining tile stops a walk: this one goes on past.
    CorvanePerson* passer = Add<CorvanePerson>(L"walker", {4, 4});
    WalkPath(passer, {{4, 3}, {4, 2}, {4, 1}, {4, 0}});
    Walk(passer, ticks);
    EXPECT_EQ(passer->GetTilePosition(), (TilePoint{4, 0}));
}

TEST_F(ShopPersonTest, APersonReleasedOnTheSpotStaysInHand) {
    CorvanePerson* person = Add<CorvanePerson>(L"walker", {2, 1});
    person->StartDrag(10, 10);
    EXPECT_EQ(person->GetOpacity(), 0.5f);
    EXPECT_EQ(grid->GetSelectedItem(), person);
    EXPECT_EQ(person->GetDragStartX(), person->GetX());
    person->StopDrag();
    EXPECT_TRUE(person->IsDragging());
    EXPECT_EQ(person->GetOpacity(), 0.5f);
    EXPECT_EQ(grid->GetSelectedItem(), person);
    // Carried to the tile (4, 4) and let go: it lands on the tile under its feet.
    const FPoint there = StandingAt(person, {4, 4});
    person->SetPosition(there.x, there.y);
    person->StopDrag();
    EXPECT_FALSE(person->IsDragging());
    EXPECT_EQ(person->GetOpacity(), 1.0f);
    EXPECT_EQ(person->GetTilePosition(), (TilePoint{4, 4}));
    EXPECT_EQ(StateAt({4, 4}), L'o');
    EXPECT_EQ(grid->GetSelectedItem(), nullptr);
}

// Dropped where it cannot stand, a person goes back to the tile it was picked up from, and walks
// from there again.
TEST_F(ShopPersonTest, APersonDroppedOffTheGridOrOnAWallGoesBack) {
    const struct {
        const char* name;
        TilePoint drop, lands;
    } drops[] = {
        {"off the grid", {-1, 3}, {2, 1}},
        {"past the last column", {8, 3}, {2, 1}},
        {"on a wall", {3, 2}, {2, 1}},
        {"on the floor", {4, 4}, {4, 4}},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.name);
        CorvanePerson* person = Add<CorvanePerson>(L"walker", {2, 1});
        person->StartDrag(10, 10);
        const FPoint there = StandingAt(person, d.drop);
        person->SetPosition(there.x, there.y);
        ASSERT_EQ(person->GetTileUnder(0, 0), d.drop);
        person->StopDrag();
        EXPECT_FALSE(person->IsDragging());
        EXPECT_EQ(person->GetOpacity(), 1.0f);
        EXPECT_EQ(grid->GetSelectedItem(), nullptr);
        EXPECT_EQ(person->GetTilePosition(), d.lands);
        EXPECT_EQ(person->GetTiles().size(), 1u);
        EXPECT_EQ(StateAt(d.lands), L'o');
        if (!(d.drop == d.lands)) {
            if (GridTile* tile = grid->GetTile(d.drop.x, d.drop.y)) {
                EXPECT_FALSE(tile->HasItem(person));
                EXPECT_NE(tile->state, L'o');
            }
        }
        person->WalkToTile({5, 5});
        int ticks = 0;
        Walk(person, ticks);
        EXPECT_EQ(person->GetTilePosition(), (TilePoint{5, 5}));
        person->RemoveSelf();
        Tick();
    }
}

TEST_F(ShopPersonTest, ThePointerSelectsAPersonWhoThenStampsF) {
    CorvanePerson* person = Add<CorvanePerson>(L"walker", {2, 1});
    person->MouseEnter();
    EXPECT_EQ(grid->GetSelectedItem(), person);
    EXPECT_EQ(StateAt({2, 1}), L'F');
    // Selected while walking too; only the held person stamps nothing.
    person->WalkToTile({5, 1});
    EXPECT_EQ(StateAt({2, 1}), L'F');
    person->MouseLeave();
    EXPECT_EQ(grid->GetSelectedItem(), nullptr);
    EXPECT_EQ(StateAt({2, 1}), L'_');
    // Entered while held: the selection stays with what is held.
    CorvanePerson* other = Add<CorvanePerson>(L"walker", {4, 4});
    person->StartDrag(0, 0);
    other->StartDrag(0, 0);
    person->MouseEnter();
    EXPECT_EQ(grid->GetSelectedItem(), other);
}

}  // namespace
