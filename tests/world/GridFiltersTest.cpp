/*
 * Checks the filters that a grid search consults, by calling Accept and Prefer directly and
 * through FindItem, FindTile, FindItems and FindTiles. Accept decides whether a candidate may be a
 * hit; Prefer returns the better of two, or null when it has no view. The fixture gives an empty 8
 * x 8 floor, Scripted plays the members of a composite, and TestDoorFilter and TestShelves
 * override the lookup through which their bases read doors or stock. Tables of cases name the
 * failing case in the message.
 */
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldRig.h"
#include "gamedata/GameStats.h"
#include "world/grid/GridFilters.h"
#include "support/Installed.h"

namespace {

// An 8 x 8 shop floor with nothing on it.
const char kFloor[] = R"(<levels><level name="floor"><tiles>
oooooooo
oooooooo
oooooooo
oooooooo
oooooooo
oooooooo
oooooooo
oooooooo
</tiles></level></levels>)";

// googletest builds a new fixture for each test, so items and altered tiles never carry over. grid
// must stay declared after rig, because members initialise in declaration order and its
// initialiser calls rig.
struct GridFiltersTest : testing::Test {
    WorldRig rig{kFloor};
    CorvaneGrid* grid = rig.AddGrid();

    // col and row are the item's anchor, the highest column and row it covers: a 3 x 2 counter at
    // (2, 5) reaches back to column 0 and row 4.
    GridItem* Add(const wchar_t* type, int col, int row, const wchar_t* action = L"") {
        return grid->AddItem(type, col, row, 0, action);
    }
};

// Answers as told and counts how it is asked; says when it dies, so ownership shows.
template <class Candidate>
class Scripted : public GridFilter<Candidate> {
public:
    // deaths may be null when nobody counts; otherwise the int must outlive the filter, because
    // the destructor writes to it.
    Scripted(bool accept, int prefer, int* deaths = nullptr) : m_accept(accept), m_prefer(prefer), m_deaths(deaths) {}
    ~Scripted() override {
        if (m_deaths) ++*m_deaths;
    }
    // The candidate is ignored. The count lets a test see whether a composite stopped before it
    // reached this filter.
    bool Accept(Candidate*) override {
        ++asked;
        return m_accept;
    }
    // 1 prefers a, 2 prefers b, 0 neither.
    Candidate* Prefer(Candidate* a, Candidate* b) override { return m_prefer == 1 ? a : m_prefer == 2 ? b : nullptr; }
    int asked = 0;

private:
    bool m_accept;
    int m_prefer;
    int* m_deaths;
};

// Distance runs to the nearest tile that an item covers, and both bounds are inclusive: twoAlong,
// at exactly 2, passes max 2, and a tile at exactly 1 passes max 1 with min 1.
TEST_F(GridFiltersTest, DistanceBoundsToItemsAndTiles) {
    GridItem* twoAlong = Add(L"crate", 4, 2);    // 2 tiles from (2, 2) along x
    GridItem* diagonal = Add(L"crate", 4, 3);    // (2, 1) away: 5 > 4
    GridItem* counter = Add(L"counter", 2, 5);  // 3 x 2 over columns 0-2, rows 4-5: 2 below
    GridItem* under = Add(L"crate", 2, 2);      // on the point itself
    struct Case {
        const char* name;
        // A bound of -1 is switched off.
        float max, min;
        std::vector<GridItem*> accepted;
    } cases[] = {
        {"max 2", 2.0f, -1.0f, {twoAlong, counter, under}},
        {"min 1", -1.0f, 1.0f, {twoAlong, diagonal, counter}},
        {"max 2 min 1", 2.0f, 1.0f, {twoAlong, counter}},
        {"both off", -1.0f, -1.0f, {twoAlong, diagonal, counter, under}},
        {"min above max", 1.0f, 2.0f, {}},
    };
    for (const Case& c : cases) {
        PreferItemByDistance filter(TilePoint{2, 2}, c.max, c.min);
        std::vector<GridItem*> accepted;
        // Walks the items in the order used by the expected lists, since comparing vectors is
        // sensitive to order.
        for (GridItem* item : {twoAlong, diagonal, counter, under})
            if (filter.Accept(item)) accepted.push_back(item);
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
    PreferItemByDistance nearer(TilePoint{2, 2}, -1.0f, -1.0f);
    EXPECT_EQ(nearer.Prefer(diagonal, under), under);
    // Both are 2 away, the counter by its tile (2, 4), and a tie gives null rather than the first
    // argument.
    EXPECT_EQ(nearer.Prefer(twoAlong, counter), nullptr) << "equal distances";
    // under was added last, so finding it shows that the search goes on past the first accepted
    // item.
    EXPECT_EQ(grid->FindItem(&nearer, false), under);

    // Tiles: to a point, or to an item's footprint.
    PreferTileByDistance fromPoint(TilePoint{2, 2}, 2.0f, -1.0f);
    EXPECT_TRUE(fromPoint.Accept(grid->GetTile(2, 4)));
    // One along and two down is 1 + 4 = 5, more than 2 squared.
    EXPECT_FALSE(fromPoint.Accept(grid->GetTile(3, 4)));
    // (3, 3) is at the square root of 2, about 1.41, against 2 for (2, 4).
    EXPECT_EQ(fromPoint.Prefer(grid->GetTile(3, 3), grid->GetTile(2, 4)), grid->GetTile(3, 3));
    PreferTileByDistance fromCounter(counter, 1.0f, 1.0f);  // exactly one tile off the counter
    EXPECT_TRUE(fromCounter.Accept(grid->GetTile(3, 4)));
    EXPECT_TRUE(fromCounter.Accept(grid->GetTile(1, 6)));
    EXPECT_FALSE(fromCounter.Accept(grid->GetTile(1, 4))) << "on the counter";
    // The nearest counter tile is (2, 5), one step off in both axes, so the distance is about 1.41
    // and exceeds max 1.
    EXPECT_FALSE(fromCounter.Accept(grid->GetTile(3, 6))) << "diagonal from its corner";
    // The counter ends at row 5, which puts row 7 at distance 2 and row 6 at distance 1.
    EXPECT_EQ(fromCounter.Prefer(grid->GetTile(0, 7), grid->GetTile(0, 6)), grid->GetTile(0, 6));
    PreferTileByDistance farFromPoint(TilePoint{0, 0}, -1.0f, -1.0f);
    EXPECT_EQ(grid->FindTile(&farFromPoint, false), grid->GetTile(0, 0));
}

TEST_F(GridFiltersTest, TileAndItemWords) {
    GridTile* tile = grid->GetTile(3, 3);
    // The material comes from the letters of kFloor, but the state is set here by hand.
    tile->state = L'e';
    EXPECT_TRUE(AcceptTileByMaterial(L'o').Accept(tile));
    EXPECT_FALSE(AcceptTileByMaterial(L'O').Accept(tile)) << "case counts";
    EXPECT_TRUE(AcceptTileByState(L'e').Accept(tile));
    EXPECT_FALSE(AcceptTileByState(L'_').Accept(tile));

    GridItem* crate = Add(L"crate", 1, 1, L"open");
    GridItem* bench = Add(L"bench", 4, 4);
    EXPECT_TRUE(AcceptItem(crate).Accept(crate));
    EXPECT_FALSE(AcceptItem(crate).Accept(bench));
    EXPECT_TRUE(AcceptItemByCategory(L"decoration").Accept(bench));
    // "decor" is a prefix of the bench's category "decoration", so a prefix or substring match
    // would fail here.
    EXPECT_FALSE(AcceptItemByCategory(L"decor").Accept(bench)) << "whole word";
    EXPECT_TRUE(AcceptItemByType(L"bench").Accept(bench));
    EXPECT_FALSE(AcceptItemByType(L"Bench").Accept(bench));
    EXPECT_TRUE(AcceptItemByAction(L"open").Accept(crate));
    // The empty word is no wildcard: it accepts an item without an action and refuses the crate,
    // whose action is "open".
    EXPECT_TRUE(AcceptItemByAction(L"").Accept(bench));
    EXPECT_FALSE(AcceptItemByAction(L"").Accept(crate));
}

TEST_F(GridFiltersTest, CompositesAskInOrderAndOwnTheirFilters) {
    GridItem* crate = Add(L"crate", 1, 1);
    GridItem* bench = Add(L"bench", 4, 4);
    // With no filters, "all" holds as there is nothing to refuse, and "any" fails as there is
    // nothing to accept.
    EXPECT_TRUE(AcceptItemByFilters(true).Accept(crate)) << "empty, all";
    EXPECT_FALSE(AcceptItemByFilters(false).Accept(crate)) << "empty, any";

    // Lives outside the inner block so that it is still there when the composites destroy their
    // filters at its closing brace.
    int deaths = 0;
    {
        PreferItemByFilters all(true), any(false);
        // Kept as raw pointers to read asked later. The composite owns the objects once they are
        // added, so the pointers are good only until the block ends.
        auto* refusing = new Scripted<GridItem>(false, 0, &deaths);
        auto* accepting = new Scripted<GridItem>(true, 0, &deaths);
        all.AddFilter(std::unique_ptr<GridItemFilter>(accepting));
        all.AddFilter(std::unique_ptr<GridItemFilter>(refusing));
        all.AddFilter(std::make_unique<Scripted<GridItem>>(true, 0, &deaths));
        EXPECT_FALSE(all.Accept(crate));
        EXPECT_EQ(accepting->asked, 1);
        EXPECT_EQ(refusing->asked, 1);
        // The third filter was handed over without keeping a pointer, so it is reached through the
        // composite; index 2 relies on GetFilters keeping the order of adding.
        EXPECT_EQ(static_cast<Scripted<GridItem>*>(all.GetFilters()[2].get())->asked, 0) << "the first refusal ends it";
        auto* first = new Scripted<GridItem>(true, 0, &deaths);
        any.AddFilter(std::make_unique<Scripted<GridItem>>(false, 0, &deaths));
        any.AddFilter(std::unique_ptr<GridItemFilter>(first));
        // Reuses the variable for a new filter placed after the accepting one; the earlier
        // refusing filter still belongs to all.
        any.AddFilter(std::unique_ptr<GridItemFilter>(refusing = new Scripted<GridItem>(false, 0, &deaths)));
        EXPECT_TRUE(any.Accept(crate));
        EXPECT_EQ(refusing->asked, 0) << "the first acceptance ends it";
    }
    // Three filters in each composite, each destroyed exactly once.
    EXPECT_EQ(deaths, 6);

    // The vote: a for 1, b for 2, neither for 0.
    struct Vote {
        const char* name;
        std::vector<int> answers;
        // Null when the votes are level or nobody votes.
        GridItem* winner;
    } votes[] = {
        {"no votes", {}, nullptr},
        {"abstentions", {0, 0}, nullptr},
        {"tied", {1, 2, 0}, nullptr},
        {"majority for b", {2, 1, 2}, bench},
        {"one for a", {0, 1, 0}, crate},
    };
    for (const Vote& v : votes) {
        PreferItemByFilters filter(true);
        for (int answer : v.answers) filter.AddFilter(std::make_unique<Scripted<GridItem>>(true, answer));
        // For {2, 1, 2} bench has two votes to one; for {0, 1, 0} a single vote is enough, since
        // abstentions count for neither side.
        EXPECT_EQ(filter.Prefer(crate, bench), v.winner) << v.name;
    }
    // Its only member would vote for a, so the null comes from the composite itself, not from the
    // member.
    AcceptItemByFilters plain(true);
    plain.AddFilter(std::make_unique<Scripted<GridItem>>(true, 1));
    EXPECT_EQ(plain.Prefer(crate, bench), nullptr) << "the accepting kind has no preference";

    // A preferring tile composite as the wall snap builds it: a wall tile within reach, nearest first.
    grid->GetTile(5, 0)->material = L'H';
    // From (6, 2), tile (7, 3) is about 1.41 away, (5, 0) about 2.24 and (0, 0) about 6.32, so the
    // last falls outside the reach of 3.
    grid->GetTile(7, 3)->material = L'H';
    grid->GetTile(0, 0)->material = L'H';
    PreferTileByFilters wall(true);
    wall.AddFilter(std::make_unique<AcceptTileByMaterial>(L'H'));
    wall.AddFilter(std::make_unique<PreferTileByDistance>(TilePoint{6, 2}, 3.0f, -1.0f));
    std::vector<GridTile*> found;
    grid->FindTiles(found, &wall);
    EXPECT_EQ(found, (std::vector<GridTile*>{grid->GetTile(7, 3), grid->GetTile(5, 0)}));
}

// Doors and shelves as the filters read them, given per item.
class TestDoorFilter : public AcceptTileByDoor {
public:
    using AcceptTileByDoor::AcceptTileByDoor;
    // Tile (3, 4) becomes 304. The key stays unique while y is below 100, and including the item
    // lets two items have different codes on one tile.
    std::map<std::pair<GridItem*, int>, wchar_t> doors;  // (item, x * 100 + y) -> code

protected:
    // nullopt means the item has no door on this tile, which is different from a door with another
    // code.
    std::optional<wchar_t> DoorCodeAt(GridItem* item, TilePoint p) override {
        const auto at = doors.find({item, p.x * 100 + p.y});
        return at == doors.end() ? std::nullopt : std::optional<wchar_t>(at->second);
    }
};

TEST_F(GridFiltersTest, DoorsOfAcceptedItems) {
    GridItem* bench = Add(L"bench", 4, 4);  // covers (3, 4) and (4, 4)
    GridItem* crate = Add(L"crate", 3, 4);
    struct Case {
        const char* name;
        wchar_t code;
        const wchar_t* type;
        bool accepted;
    } cases[] = {
        {"any code", L'0', L"bench", true},
        {"that code", L'e', L"bench", true},
        {"another code", L'c', L"bench", false},
        {"door of a refused item", L'0', L"stool", false},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, as the door filter takes ownership of the item filter. The
        // code '0' matches any door.
        TestDoorFilter filter(std::make_unique<AcceptItemByType>(c.type), c.code);
        filter.doors[{bench, 304}] = L'e';
        EXPECT_EQ(filter.Accept(grid->GetTile(3, 4)), c.accepted) << c.name;
        EXPECT_FALSE(filter.Accept(grid->GetTile(4, 4))) << c.name << ": a tile of the item without a door";
    }
    // Both items have a door on (3, 4), but only the crate passes the item filter, so the search
    // must not stop at the bench.
    TestDoorFilter crateDoor(std::make_unique<AcceptItemByType>(L"crate"), L'0');
    crateDoor.doors[{crate, 304}] = L'x';
    crateDoor.doors[{bench, 304}] = L'e';
    EXPECT_TRUE(crateDoor.Accept(grid->GetTile(3, 4))) << "the second item on the tile";
    // Uses the base class itself, whose own lookup reports no door, so even the any-door code
    // accepts nothing.
    EXPECT_FALSE(AcceptTileByDoor(nullptr, L'0').Accept(grid->GetTile(3, 4))) << "no item has doors yet";
}

// Works for each of the shelf filters because they share the StockOf lookup. An item absent from
// shelves yields nullopt and so counts as no shelf.
template <class Base>
class TestShelves : public Base {
public:
    using Base::Base;
    std::map<GridItem*, ShelfStock> shelves;

protected:
    std::optional<ShelfStock> StockOf(GridItem* item) const override {
        const auto at = shelves.find(item);
        return at == shelves.end() ? std::nullopt : std::optional<ShelfStock>(at->second);
    }
};

// One stock with the answer expected from each of the five filters, in the order built in the loop
// below.
struct ShelfCase {
    const char* name;
    ShelfStock stock;
    bool byQuantity0, byQuantity2, byOutfit, byClothing, byNoClothing;
};

TEST_F(GridFiltersTest, ShelvesByQuantityOutfitAndClothing) {
    OutfitTable outfits;
    outfits[L"casual"] = std::make_unique<OUTFIT>();
    outfits[L"casual"]->clothing = {L"tee", L"jeans", L""};
    outfits[L"bare"] = std::make_unique<OUTFIT>();
    outfits[L"bare"]->clothing = {L"", L"", L""};
    // Declared after outfits, so it is destroyed before the table it points to.
    Installed<OutfitTable> installed(gOutfits, &outfits);
    const ShelfCase cases[] = {
        // quantity 0, quantity 2, outfit "casual", clothing {tee, jeans}, clothing {}
        {"empty", {L"", 0}, true, false, false, false, false},
        {"sold out", {L"casual", 0}, true, false, true, true, true},
        {"stocked", {L"casual", 3}, false, true, true, true, true},
        {"one left", {L"casual", 1}, false, false, true, true, true},
        {"unknown outfit", {L"gala", 5}, false, true, false, false, false},
        {"outfit without clothing", {L"bare", 2}, false, true, false, false, true},
        {"outfit names are case-sensitive", {L"Casual", 2}, false, true, false, false, false},
    };
    GridItem* shelf = Add(L"crate", 1, 1);
    GridItem* notShelf = Add(L"crate", 2, 2);
    for (const ShelfCase& c : cases) {
        // Zero asks for an empty shelf, not for "at least none": a stock of 3 is refused by q0. A
        // positive number is a minimum, so q2 takes 2 and 3 but not 1.
        TestShelves<PreferShelfByQuantity> q0(0), q2(2);
        TestShelves<PreferShelfByOutfit> outfit(L"casual");
        // An empty clothing set still needs a known outfit: "bare" passes, while "gala" and the
        // empty name do not.
        TestShelves<PreferShelfByClothing> clothing(std::set<std::wstring>{L"tee", L"jeans"}),
            any(std::set<std::wstring>{});
        // The filters have different types, but their shelves maps share one type, so pointers to
        // the maps can be filled in one loop.
        for (auto* filter : std::initializer_list<std::map<GridItem*, ShelfStock>*>{
                 &q0.shelves, &q2.shelves, &outfit.shelves, &clothing.shelves, &any.shelves})
            (*filter)[shelf] = c.stock;
        EXPECT_EQ(q0.Accept(shelf), c.byQuantity0) << c.name;
        EXPECT_EQ(q2.Accept(shelf), c.byQuantity2) << c.name;
        EXPECT_EQ(outfit.Accept(shelf), c.byOutfit) << c.name;
        EXPECT_EQ(clothing.Accept(shelf), c.byClothing) << c.name;
        EXPECT_EQ(any.Accept(shelf), c.byNoClothing) << c.name;
        EXPECT_FALSE(q0.Accept(notShelf) || q2.Accept(notShelf) || any.Accept(notShelf)) << "not a shelf";
    }
    // Each garment asked for must be in the outfit: "casual" has the tee but no coat.
    TestShelves<PreferShelfByClothing> coat(std::set<std::wstring>{L"tee", L"coat"});
    coat.shelves[shelf] = {L"casual", 3};
    EXPECT_FALSE(coat.Accept(shelf)) << "one garment missing";

    // The fuller shelf is preferred; equal quantities keep the first accepted first.
    GridItem* s2 = Add(L"crate", 3, 3);
    GridItem* s3 = Add(L"crate", 4, 4);
    TestShelves<PreferShelfByOutfit> byOutfit(L"casual");
    byOutfit.shelves = {{shelf, {L"casual", 2}}, {s2, {L"casual", 2}}, {s3, {L"casual", 1}}};
    EXPECT_EQ(byOutfit.Prefer(shelf, s3), shelf);
    EXPECT_EQ(byOutfit.Prefer(s3, s2), s2);
    EXPECT_EQ(byOutfit.Prefer(shelf, s2), nullptr);
    // Without stock on both sides there is nothing to compare, so not even the real shelf wins.
    EXPECT_EQ(byOutfit.Prefer(shelf, notShelf), nullptr);
    std::vector<GridItem*> found;
    grid->FindItems(found, &byOutfit);
    EXPECT_EQ(found, (std::vector<GridItem*>{shelf, s2, s3}));
    byOutfit.shelves[s2].quantity = 3;
    // found still holds three items from the last search; the three expected below show that
    // FindItems replaces the contents rather than appending.
    grid->FindItems(found, &byOutfit);
    EXPECT_EQ(found, (std::vector<GridItem*>{s2, shelf, s3})) << "the former first moved to the end";
}

}  // namespace
