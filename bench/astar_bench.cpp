// The grid's path search, Grid::FindPathToTile over shop tiles, against Boost Graph's astar_search
// on a grid_graph<2> filtered to the passable tiles (4 neighbours too), an edge weighing the cost
// of the tile it leaves, the straight-line estimate and a visitor that stops at the goal. The
// peer's graph and its tile tables are built once; its maps are allocated per search, as ours
// starts each search empty. The peer has no cost for turns, so both expansion counts are printed.
#include <benchmark/benchmark.h>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/filtered_graph.hpp>
#include <boost/graph/grid_graph.hpp>
#include <boost/property_map/function_property_map.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "RatioReporter.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/PlayerState.h"
#include "world/grid/GridFilter.h"
#include "world/shop/CorvaneGrid.h"

namespace {

constexpr int kRepetitions = 3;

// Floor rows by character: '.' floor, '#' wall, 'x' a prop's tile, 'o' floor that costs 8 to leave.
struct Layout {
    const char* name;
    int cols, rows;
    std::vector<std::string> cells;  // cells[y][x]
    TilePoint start, goal;
};

uint32_t Next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A 24 x 20 shop: walls round it, a door in the front wall, props of 2 x 1 to 3 x 2 in rows with
// aisles between them, and worn 'o' patches.
Layout Shop() {
    Layout l{"shop_24x20", 24, 20, std::vector<std::string>(20, std::string(24, '.')), {12, 19}, {2, 1}};
    for (int x = 0; x < 24; ++x) l.cells[0][x] = l.cells[19][x] = '#';
    for (int y = 0; y < 20; ++y) l.cells[y][0] = l.cells[y][23] = '#';
    l.cells[19][12] = '.';
    for (int y = 3; y < 17; y += 4)
        for (int x = 2; x < 21; x += 5)
            for (int dx = 0; dx < 3; ++dx)
                for (int dy = 0; dy < 1 + (x % 2); ++dy) l.cells[y + dy][x + dx] = 'x';
    uint32_t seed = 7;
    for (int i = 0; i < 40; ++i) {
        const int x = 1 + int(Next(seed) % 22), y = 1 + int(Next(seed) % 18);
        if (l.cells[y][x] == '.') l.cells[y][x] = 'o';
    }
    return l;
}

Layout OpenFloor() {
    return Layout{"open_128x128", 128, 128, std::vector<std::string>(128, std::string(128, '.')), {0, 0}, {127, 127}};
}

// A maze carved on the odd cells by a depth-first walk, every cell reachable.
Layout Maze() {
    const int n = 256;
    Layout l{"maze_256x256", n, n, std::vector<std::string>(n, std::string(n, '#')), {1, 1}, {253, 253}};
    uint32_t seed = 42;
    std::vector<TilePoint> stack{{1, 1}};
    l.cells[1][1] = '.';
    while (!stack.empty()) {
        const TilePoint c = stack.back();
        TilePoint options[4];
        int count = 0;
        for (const TilePoint d : {TilePoint{2, 0}, TilePoint{-2, 0}, TilePoint{0, 2}, TilePoint{0, -2}}) {
            const int x = c.x + d.x, y = c.y + d.y;
            if (x > 0 && y > 0 && x < n - 1 && y < n - 1 && l.cells[y][x] == '#') options[count++] = d;
        }
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const TilePoint d = options[Next(seed) % uint32_t(count)];
        l.cells[c.y + d.y / 2][c.x + d.x / 2] = '.';
        l.cells[c.y + d.y][c.x + d.x] = '.';
        stack.push_back(TilePoint{c.x + d.x, c.y + d.y});
    }
    return l;
}

// The goal walled in: both searches take every reachable tile.
Layout Unreachable() {
    Layout l{"unreachable_128x128", 128, 128, std::vector<std::string>(128, std::string(128, '.')), {0, 0}, {100, 100}};
    for (int i = 99; i <= 101; ++i) l.cells[99][i] = l.cells[101][i] = l.cells[i][99] = l.cells[i][101] = '#';
    return l;
}

wchar_t Material(char c) { return c == '#' ? L'H' : L'o'; }
wchar_t State(char c) { return c == 'x' ? L'x' : c == 'o' ? L'o' : L'_'; }

// Our side: a shop grid outside the widget tree with its shop tiles made from the layout.
struct Ours {
    CorvanePlayerState player;
    std::unique_ptr<CorvaneGrid> grid;
    const Layout& layout;

    explicit Ours(const Layout& l) : layout(l) {
        auto level = std::make_unique<CORVANE_LEVEL>();
        level->name = L"bench";
        level->cols = l.cols;
        level->rows = l.rows;
        player.GetLevels()[L"bench"] = std::move(level);
        player.MakeCurrent();
        player.SetCurrentLevel(L"bench");
        grid = std::make_unique<CorvaneGrid>();
        TileColumns& tiles = grid->GetTiles();
        tiles.resize(size_t(l.cols));
        for (int x = 0; x < l.cols; ++x)
            for (int y = 0; y < l.rows; ++y) {
                GridTile* tile = grid->CreateTile(Material(l.cells[y][x]), x, y);
                tile->state = State(l.cells[y][x]);
                tiles[size_t(x)].push_back(tile);
            }
    }

    size_t Run(TilePath& path) {
        grid->FindPathToTile(path, layout.start, layout.goal, nullptr);
        return path.size();
    }

    // The tiles the search takes from its open set, counted through a goal filter that accepts
    // only the goal: the same search, observed.
    size_t Expansions() {
        struct Counter : GridTileFilter {
            TilePoint goal;
            size_t taken = 0;
            bool Accept(GridTile* t) override {
                ++taken;
                return t->x == goal.x && t->y == goal.y;
            }
        } counter;
        counter.goal = layout.goal;
        TilePath path;
        grid->FindPath(path, layout.start, std::nullopt, &counter, nullptr, 1);
        return counter.taken;
    }
};

// The peer's side.
struct Peer {
    using Base = boost::grid_graph<2>;
    using Vertex = boost::graph_traits<Base>::vertex_descriptor;
    using Edge = boost::graph_traits<Base>::edge_descriptor;

    struct Passable {
        const std::vector<char>* open = nullptr;
        const Base* base = nullptr;
        bool operator()(Vertex v) const { return (*open)[get(boost::vertex_index, *base, v)] != 0; }
    };
    using Graph = boost::filtered_graph<Base, boost::keep_all, Passable>;

    struct FoundGoal {};
    struct Visitor : boost::default_astar_visitor {
        Vertex goal;
        size_t* examined;
        void examine_vertex(Vertex v, const Graph&) {
            ++*examined;
            if (v == goal) throw FoundGoal{};
        }
    };
    struct Straight : boost::astar_heuristic<Graph, float> {
        Vertex goal;
        explicit Straight(Vertex g) : goal(g) {}
        float operator()(Vertex v) const {
            const float dx = float(goal[0]) - float(v[0]), dy = float(goal[1]) - float(v[1]);
            return std::sqrt(dx * dx + dy * dy);
        }
    };

    const Layout& layout;
    Base base;
    std::vector<char> open;
    std::vector<float> cost;
    Graph graph;
    size_t examined = 0;

    explicit Peer(const Layout& l)
        : layout(l),
          base(boost::array<size_t, 2>{{size_t(l.cols), size_t(l.rows)}}),
          open(size_t(l.cols) * size_t(l.rows)),
          cost(open.size()),
          graph(base, boost::keep_all(), Passable{&open, &base}) {
        for (int x = 0; x < l.cols; ++x)
            for (int y = 0; y < l.rows; ++y) {
                const size_t i = get(boost::vertex_index, base, Vertex{{size_t(x), size_t(y)}});
                const char c = l.cells[y][x];
                open[i] = c != '#' && c != 'x';
                cost[i] = c == 'o' ? 8.0f : 1.0f;
            }
    }

    // Path length in steps; 0 when the goal is not reached.
    size_t Run(std::vector<Vertex>& predecessors) {
        const size_t n = num_vertices(base);
        const auto index = get(boost::vertex_index, base);
        predecessors.assign(n, Vertex{});
        std::vector<float> distance(n), rank(n);
        std::vector<boost::default_color_type> color(n);
        const Vertex start{{size_t(layout.start.x), size_t(layout.start.y)}};
        const Vertex goal{{size_t(layout.goal.x), size_t(layout.goal.y)}};
        const auto weight = boost::make_function_property_map<Edge, float>(
            [this, index](const Edge& e) { return cost[get(index, source(e, base))]; });
        Visitor visitor;
        visitor.goal = goal;
        visitor.examined = &examined;
        examined = 0;
        try {
            boost::astar_search(
                graph, start, Straight(goal), boost::visitor(visitor)
                    .predecessor_map(boost::make_iterator_property_map(predecessors.begin(), index))
                    .distance_map(boost::make_iterator_property_map(distance.begin(), index))
                    .rank_map(boost::make_iterator_property_map(rank.begin(), index))
                    .color_map(boost::make_iterator_property_map(color.begin(), index))
                    .weight_map(weight)
                    .vertex_index_map(index));
        } catch (const FoundGoal&) {
            size_t steps = 0;
            for (Vertex v = goal; v != start; v = predecessors[get(index, v)]) ++steps;
            return steps;
        }
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(argc, argv);
    const std::vector<Layout> layouts{Shop(), OpenFloor(), Maze(), Unreachable()};
    std::vector<std::unique_ptr<Ours>> ours;
    std::vector<std::unique_ptr<Peer>> peers;
    for (const Layout& l : layouts) {
        ours.push_back(std::make_unique<Ours>(l));
        peers.push_back(std::make_unique<Peer>(l));
        Ours* o = ours.back().get();
        Peer* p = peers.back().get();
        benchmark::RegisterBenchmark((std::string(l.name) + "/ours").c_str(), [o](benchmark::State& st) {
            TilePath path;
            for (auto _ : st) benchmark::DoNotOptimize(o->Run(path));
        })->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string(l.name) + "/boost_graph").c_str(), [p](benchmark::State& st) {
            std::vector<Peer::Vertex> predecessors;
            for (auto _ : st) benchmark::DoNotOptimize(p->Run(predecessors));
        })->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
    }
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nours / Boost Graph astar_search, repetition by repetition (min / median / max; the goal is 0.5 "
                "or below),\nwith each side's path length in steps and tiles taken from the open set\n");
    for (size_t i = 0; i < layouts.size(); ++i) {
        const std::string name = layouts[i].name;
        std::vector<double> ratios = reporter.Ratios(name + "/ours", name + "/boost_graph");
        if (ratios.empty()) continue;
        TilePath path;
        const size_t ourSteps = ours[i]->Run(path);
        std::vector<Peer::Vertex> predecessors;
        const size_t peerSteps = peers[i]->Run(predecessors);
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-20s ratio %.2f / %.2f / %.2f   steps ours %zu, peer %zu   expansions ours %zu, peer %zu\n",
                    name.c_str(), *lo, MedianOf(ratios), *hi, ourSteps, peerSteps, ours[i]->Expansions(),
                    peers[i]->examined);
    }
    benchmark::Shutdown();
    return 0;
}
