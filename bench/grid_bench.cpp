// The grid's depth sort, which runs in every frame in which a walking person changes tile:
// Grid::SortItemsByDepth of 50, 100 and 200 items on a 24 x 20 shop, against Boost Graph's
// topological_sort over the edges that the same depth test builds into an adjacency_list. Both
// take the items' depth keys afresh each time; ours also gives the items their z-orders and
// re-sorts the grid's children, which the peer leaves out.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "Interleaved.h"
#include "RatioReporter.h"
#include "data/GlobalValues.h"
#include "gamedata/PlayerState.h"
#include "world/grid/Grid.h"
#include "world/grid/GridItem.h"

namespace {

constexpr int kCols = 24, kRows = 20;

// A 24 x 20 shop floor with a current player in it; items on footprints that do not overlap,
// three in four of them a person's single tile.
struct Shop {
    CorvanePlayerState player;
    std::unique_ptr<Grid> grid;

    explicit Shop(int count) {
        // The default diamond of a 64 x 32 step, without the tile images.
        gGlobalValues.Set(L"grid_origin_to_next_x", PropertyValue(-32.0f));
        gGlobalValues.Set(L"grid_prev_to_origin_x", PropertyValue(32.0f));
        gGlobalValues.Set(L"grid_origin_to_next_y", PropertyValue(16.0f));
        gGlobalValues.Set(L"grid_prev_to_origin_y", PropertyValue(16.0f));
        auto level = std::make_unique<CORVANE_LEVEL>();
        level->name = L"bench";
        level->cols = kCols;
        level->rows = kRows;
        level->grid_x = 100;
        level->grid_y = 100;
        level->tiles.assign(kCols, std::wstring(kRows, L'o'));
        player.GetLevels()[L"bench"] = std::move(level);
        player.MakeCurrent();
        player.SetCurrentLevel(L"bench");
        grid = std::make_unique<Grid>();
        std::vector<bool> taken(kCols * kRows);
        uint32_t seed = 12345;
        auto next = [&](int range) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % uint32_t(range));
        };
        for (int placed = 0; placed < count;) {
            const int w = placed % 4 == 3 ? 2 : 1, h = placed % 8 == 7 ? 2 : 1;
            const int x = w - 1 + next(kCols - w + 1), y = h - 1 + next(kRows - h + 1);
            bool free = true;
            for (int i = x - w + 1; i <= x; ++i)
                for (int j = y - h + 1; j <= y; ++j) free = free && !taken[size_t(i * kRows + j)];
            if (!free) continue;
            for (int i = x - w + 1; i <= x; ++i)
                for (int j = y - h + 1; j <= y; ++j) taken[size_t(i * kRows + j)] = true;
            GridItem* item = grid->AddItem(L"bench_item", 0, 0, 0, L"");
            item->GetFootprint().SetSize(w, h);
            item->SetSize((w + h) * 32, 96);
            item->SetTilePosition(x, y);
            ++placed;
        }
    }
    ~Shop() {
        grid.reset();
        for (const wchar_t* name : {L"grid_origin_to_next_x", L"grid_prev_to_origin_x", L"grid_origin_to_next_y",
                                    L"grid_prev_to_origin_y"})
            gGlobalValues.Erase(name);
    }
};

void BM_Ours(benchmark::State& state) {
    Shop shop(int(state.range(0)));
    for (auto _ : state) {
        shop.grid->SetDepthDirty();
        shop.grid->SortItemsByDepth();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Ours)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_BoostGraph(benchmark::State& state) {
    Shop shop(int(state.range(0)));
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    const std::vector<GridItem*>& items = shop.grid->GetItems();
    const size_t n = items.size();
    std::vector<GridItem::DepthKey> keys(n);
    std::vector<size_t> order;
    int cycles = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) keys[i] = items[i]->GetDepthKey();
        Graph graph(n);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (j != i && GridItem::DrawsAfter(keys[j], keys[i])) boost::add_edge(i, j, graph);
        order.clear();
        try {
            boost::topological_sort(graph, std::back_inserter(order));
        } catch (const boost::not_a_dag&) {
            ++cycles;
        }
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["cycles"] = cycles;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoostGraph)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"50", "100", "200"}) {
        const double ours = reporter.nsPerIteration[std::string("BM_Ours/") + size];
        const double peer = reporter.nsPerIteration[std::string("BM_BoostGraph/") + size];
        std::printf("ratio ours/boost_graph, %s items: %.2f\n", size, peer > 0 ? ours / peer : 0.0);
    }
    std::printf("ours, 100 items: %.3f ms per sort (goal: under 0.5 ms)\n",
                reporter.nsPerIteration["BM_Ours/100"] / 1e3);  // reported in microseconds
    std::printf("(at most 1 meets the goal: ours is no slower)\n");
    return 0;
}
