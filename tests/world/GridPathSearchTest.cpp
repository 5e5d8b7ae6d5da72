/*
 * Searches a small painted room for paths and checks both the path found and the order in which
 * tiles leave the open set. Paint sets walls and costs, a Recorder serves as the filter and logs
 * the tiles it is asked about, and a Mover can overrule passability. After the fixed cases for
 * turns, costs, ties and goal counts, the last test runs the grid's search and ReferenceSearch
 * over the same random rooms and needs equal paths and equal logs.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldRig.h"
#include "world/grid/GridFilters.h"
#include "world/grid/PathMover.h"

namespace {

// Nine rows of twelve shop floor tiles; the tests paint walls and costly tiles on them.
const char kRoom[] = R"(<levels><level name="room"><tiles>
aaaaaaaaaaaa
aaaaaaaaaaaa
aaaaaaaaaaaa
aaaaaaaaaaaa
aaaaaaaaaaaa
aaaaaaaaaaaa
aaaaaaaaaaaa
aaaaaaaaaaaa
aaaaaaaaaaaa
</tiles></level></levels>)";

// Records every tile the search takes from its open set, accepting those a rule accepts.
class Recorder : public GridTileFilter {
public:
    // Without a rule no tile is accepted, so a filter search that needs at least one goal runs
    // until no open tile is left.
    explicit Recorder(std::function<bool(const GridTile*)> rule = nullptr) : m_rule(std::move(rule)) {}
    bool Accept(GridTile* tile) override {
        taken.push_back(TilePoint{tile->x, tile->y});
        return m_rule && m_rule(tile);
    }
    std::vector<TilePoint> taken;

private:
    std::function<bool(const GridTile*)> m_rule;
};

// Takes passability from a function, so a test can open walls or close floor without painting the
// room again.
class Mover : public PathMover {
public:
    explicit Mover(std::function<bool(int, int)> rule) : m_rule(std::move(rule)) {}
    bool CanEnter(int x, int y) override { return m_rule(x, y); }

private:
    std::function<bool(int, int)> m_rule;
};

struct GridPathSearchTest : testing::Test {
    WorldRig rig{kRoom};
    CorvaneGrid* grid = rig.AddGrid();

    // Rows of '.' floor, '#' wall and 'o' floor that costs 8 to leave, from row 0.
    void Paint(const std::vector<std::string>& rows) {
        for (int y = 0; y < grid->GetRows(); ++y) {
            for (int x = 0; x < grid->GetCols(); ++x) {
                // Cells past the end of a row, or past the last row given, become plain floor;
                // Paint({}) thus resets the whole room.
                const char c = y < int(rows.size()) && x < int(rows[y].size()) ? rows[y][x] : '.';
                GridTile* tile = grid->GetTile(x, y);
                tile->material = c == '#' ? L'H' : L'a';
                tile->state = c == 'o' ? L'o' : L'_';
            }
        }
    }

    TilePath ToTile(TilePoint start, TilePoint goal, PathMover* mover = nullptr) {
        TilePath path;
        grid->FindPathToTile(path, start, goal, mover);
        return path;
    }
};

TilePath Steps(std::initializer_list<TilePoint> points) { return TilePath(points); }

// Counts changes of direction between neighbouring steps. From (0, 0), the path (1, 0), (2, 0),
// (2, 1) has the directions (1, 0), (1, 0), (0, 1) and so one turn.
int Turns(TilePoint start, const TilePath& path) {
    int turns = 0;
    TilePoint prev = start, dir{0, 0};
    for (const TilePoint& p : path) {
        const TilePoint d{p.x - prev.x, p.y - prev.y};
        if (!(dir == TilePoint{0, 0}) && !(d == dir)) ++turns;
        dir = d;
        prev = p;
    }
    return turns;
}

TEST_F(GridPathSearchTest, StartGoalAndCount) {
    Paint({});
    // The path starts with a stale tile, so an empty result shows that the search clears its
    // output.
    TilePath path{TilePoint{9, 9}};
    grid->FindPathToTile(path, TilePoint{2, 2}, TilePoint{2, 2}, nullptr);
    EXPECT_TRUE(path.empty()) << "the start is the goal";
    Recorder startAccepted([](const GridTile* t) { return t->x == 2 && t->y == 2; });
    grid->FindPathToFilter(path, TilePoint{2, 2}, &startAccepted, nullptr, 1);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(startAccepted.taken.size(), 1u) << "the first tile taken is the start";

    Recorder none;
    grid->FindPathToFilter(path, TilePoint{2, 2}, &none, nullptr, 0);
    EXPECT_TRUE(path.empty()) << "goal count 0 ends on the start";
    EXPECT_EQ(none.taken.size(), 1u);

    EXPECT_EQ(ToTile({0, 0}, {3, 0}), Steps({{1, 0}, {2, 0}, {3, 0}}));
    for (const TilePoint outside : {TilePoint{-1, 0}, TilePoint{12, 3}, TilePoint{0, 9}}) {
        Recorder asked;
        grid->FindPath(path, outside, TilePoint{1, 1}, &asked, nullptr, 1);
        EXPECT_TRUE(path.empty());
        EXPECT_TRUE(asked.taken.empty()) << "a start outside the grid searches nothing";
        }
    EXPECT_TRUE(ToTile({0, 0}, {40, 40}).empty()) << "a goal outside the grid";
}

TEST_F(GridPathSearchTest, PassabilityOfStartGoalAndMover) {
    Paint({".#..",
           ".#..",
           "....",
           "##.."});
    // The start need not be passable; the goal must be.
    EXPECT_EQ(ToTile({1, 0}, {2, 0}), Steps({{2, 0}}));
    Recorder everywhere([](const GridTile* t) { return t->x == 1 && t->y == 1; });
    TilePath path;
    grid->FindPath(path, TilePoint{0, 0}, TilePoint{1, 1}, &everywhere, nullptr, 1);
    EXPECT_TRUE(path.empty()) << "a goal on a wall is never taken";
    // Of the 108 tiles four are walls, and row 2 joins the rest, which leaves 104.
    EXPECT_EQ(everywhere.taken.size(), size_t(12 * 9 - 4)) << "every reachable tile was taken once";

    // The mover's answer replaces the tiles'.
    Mover ghost([](int, int) { return true; });
    EXPECT_EQ(ToTile({0, 0}, {2, 0}, &ghost), Steps({{1, 0}, {2, 0}}));
    Mover stuck([](int, int) { return false; });
    EXPECT_TRUE(ToTile({0, 0}, {0, 1}, &stuck).empty());
    const TilePath around = ToTile({0, 0}, {2, 0});
    EXPECT_EQ(around, Steps({{0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}));
}

TEST_F(GridPathSearchTest, TurnsAndCosts) {
    Paint({});
    // Equal lengths on an open floor: one turn beats a zigzag.
    const TilePath open = ToTile({0, 0}, {4, 3});
    EXPECT_EQ(open.size(), 7u);
    EXPECT_EQ(Turns({0, 0}, open), 1);

    // Leaving an 'o' tile costs 8: a detour of two more tiles and their turns is cheaper...
    Paint({"....",
           "..o.",
           "...."});
    const TilePath detour = ToTile({0, 1}, {4, 1});
    // The straight run takes four steps and leaves (2, 1); going round by another row costs one
    // step out and one back.
    EXPECT_EQ(detour.size(), 6u);
    EXPECT_EQ(std::find(detour.begin(), detour.end(), TilePoint{2, 1}), detour.end());
    // ...but a path ending on it pays nothing for it.
    EXPECT_EQ(ToTile({0, 1}, {2, 1}), Steps({{1, 1}, {2, 1}}));
    // Starting on it costs 8 whichever way.
    EXPECT_EQ(ToTile({2, 1}, {4, 1}), Steps({{3, 1}, {4, 1}}));
}

TEST_F(GridPathSearchTest, TiesGoByRowThenColumnAndFiltersCountGoals) {
    Paint({});
    Recorder order;
    TilePath path;
    grid->FindPathToFilter(path, TilePoint{2, 2}, &order, nullptr, 1);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(order.taken.size(), size_t(12 * 9));
    const std::vector<TilePoint> first(order.taken.begin(), order.taken.begin() + 5);
    // The four neighbours cost the same, so row 1 comes first, then row 2 from left to right, then
    // row 3.
    EXPECT_EQ(first, (std::vector<TilePoint>{{2, 2}, {2, 1}, {1, 2}, {3, 2}, {2, 3}}));

    // Column 6 accepted: the first taken is the nearest; a count of 3 walks on to the third.
    const auto column6 = [](const GridTile* t) { return t->x == 6; };
    Recorder one(column6), three(column6);
    grid->FindPathToFilter(path, TilePoint{3, 4}, &one, nullptr, 1);
    EXPECT_EQ(path, Steps({{4, 4}, {5, 4}, {6, 4}}));
    grid->FindPathToFilter(path, TilePoint{3, 4}, &three, nullptr, 3);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back().x, 6);
    EXPECT_EQ(path.size(), 4u);
    int accepted = 0;
    for (const TilePoint& p : three.taken) accepted += p.x == 6;
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(three.taken.back(), path.back());
}

// The search exactly as written, over an ordered multiset that removes an improved tile before it
// goes in again, with its own state per tile: the reference for the order of the pops.
void ReferenceSearch(Grid& grid, TilePath& result, TilePoint start, std::optional<TilePoint> goal,
                     GridTileFilter* filter, unsigned count) {
    result.clear();
    if (!grid.GetTile(start.x, start.y)) return;
    struct State {
        int phase = 0;  // 0 untouched, 1 open, 2 closed
        float g = 0, h = 0;
        TilePoint parent;
    };
    std::vector<State> states(size_t(grid.GetCols() * grid.GetRows()));
    // Tiles are stored row by row; in twelve columns, (3, 2) is state 2 x 12 + 3 = 27.
    const auto at = [&](TilePoint p) -> State& { return states[size_t(p.y * grid.GetCols() + p.x)]; };
    // By g + h, then by row, then by column.
    const auto before = [&](TilePoint a, TilePoint b) {
        const float fa = at(a).g + at(a).h, fb = at(b).g + at(b).h;
        if (fa != fb) return fa < fb;
        // Two different tiles never compare equal, so find below hits exactly the tile it is
        // given.
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    };
    std::multiset<TilePoint, decltype(before)> open(before);
    unsigned goals = 0;
    // The start is its own parent. That mark tells the step loop that no direction exists yet, so
    // leaving the start is not charged as a turn.
    at(start) = State{1, 0.0f, Grid::TileDistance(start, goal), start};
    open.insert(start);
    std::optional<TilePoint> reached;
    while (!open.empty()) {
        const TilePoint c = *open.begin();
        open.erase(open.begin());
        // A tile that is the goal is not put to the filter, and it counts once even if the filter
        // would accept it.
        if ((goal && *goal == c) || (filter && filter->Accept(grid.GetTile(c.x, c.y)))) ++goals;
        if (goals >= count) {
            reached = c;
            break;
        }
        const State& cs = at(c);
        const int steps[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
        for (const auto& d : steps) {
            const TilePoint n{c.x + d[0], c.y + d[1]};
            const GridTile* tile = grid.GetTile(n.x, n.y);
            // The null check comes first because at() does no range check. A closed tile keeps its
            // state even if a cheaper way to it turns up.
            if (!tile || !tile->IsPassable() || at(n).phase == 2) continue;
            float g = cs.g + grid.GetTile(c.x, c.y)->GetCost();
            // A step that differs from the one that led here costs 0.1 more: coming from (1, 2) to
            // (2, 2) the direction is (1, 0), so going on to (2, 3) is a turn.
            if (!(cs.parent == c) && (d[0] != c.x - cs.parent.x || d[1] != c.y - cs.parent.y)) g += 0.1f;
            if (at(n).phase == 1) {
                if (!(g < at(n).g)) continue;
                // The set orders its tiles by their states, so the tile must leave it before its g
                // is overwritten; otherwise find could miss it and the tree would be out of order.
                open.erase(open.find(n));
            }
            at(n) = State{1, g, Grid::TileDistance(n, goal), c};
            open.insert(n);
        }
        at(c).phase = 2;
    }
    // Without a reached tile the walk begins at the start and the path stays empty; otherwise
    // parents are pushed to the front, leaving the start out.
    for (TilePoint p = reached.value_or(start); !(p == start); p = at(p).parent) result.push_front(p);
}

TEST_F(GridPathSearchTest, SameAsAnOrderedSetOnRandomGrids) {
    // The fixed seed gives the same thousand rooms on each run, so a round named in a failure can
    // be repeated.
    uint32_t seed = 20261213;
    auto next = [&](int range) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped; the result lies in 0 to range - 1.
        return int((seed >> 8) % uint32_t(range));
    };
    const int cols = grid->GetCols(), rows = grid->GetRows();
    int found = 0;
    for (int round = 0; round < 1000; ++round) {
        const int walls = next(45), costly = next(30);
        for (int x = 0; x < cols; ++x) {
            for (int y = 0; y < rows; ++y) {
                GridTile* t = grid->GetTile(x, y);
                t->material = next(100) < walls ? L'H' : next(4) == 0 ? L'b' : L'a';
                t->state = next(100) < costly ? L'o' : L'_';
            }
        }
        // Braces evaluate their parts from left to right, which fixes the order of the draws. The
        // start may fall on a wall.
        const TilePoint start{next(cols), next(rows)}, goal{next(cols), next(rows)};
        const unsigned count = unsigned(next(4));
        const auto materialB = [](const GridTile* t) { return t->material == L'b'; };
        SCOPED_TRACE(testing::Message() << "round " << round);

        TilePath ours, theirs;
        Recorder ourTaken, theirTaken;
        grid->FindPath(ours, start, goal, &ourTaken, nullptr, 1);
            ReferenceSearch(*grid, theirs, start, goal, &theirTaken, 1);
        ASSERT_EQ(ours, theirs);
        ASSERT_EQ(ourTaken.taken, theirTaken.taken);
        found += !ours.empty();

        Recorder ourB(materialB), theirB(materialB);
        grid->FindPathToFilter(ours, start, &ourB, nullptr, count);
            ReferenceSearch(*grid, theirs, start, std::nullopt, &theirB, count);
        ASSERT_EQ(ours, theirs);
        ASSERT_EQ(ourB.taken, theirB.taken);
    }
    EXPECT_GT(found, 300) << "enough of the grids have a path to compare";
}

}  // namespace
