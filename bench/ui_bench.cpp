// The widget tree's own cost per frame, for trees of small widgets: one UpdateWidgets and one
// DrawWidgets call while nothing changes (the idle frame), and the full redraw the frame forces
// once a second. Absolute figures: no library does this job to compare with. The draw target
// takes the drawing calls and does nothing with them, so the figures are the tree's, not the
// rasterizer's.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/Widget.h"
#include "ui/WidgetManager.h"

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kWidgetSize = 8;

class NullScreen final : public ImageSurface {
public:
    int GetWidth() override { return kScreenWidth; }
    int GetHeight() override { return kScreenHeight; }
    void FillRect(const Rect&, const Color&, const DrawState&) override {}
    void ClearRect(const Rect&) override {}
};

// Updates nothing, draws its square.
class Tile final : public Widget {
public:
    Tile(float x, float y) {
        m_x = x;
        m_y = y;
        m_width = m_height = kWidgetSize;
        m_mouseVisible = true;
    }
    void Draw(Graphics* g) override { g->FillRect(0, 0, m_width, m_height); }
};

struct Tree {
    NullScreen screen;
    WidgetManager manager{nullptr};
    std::vector<std::unique_ptr<Tile>> tiles;

    explicit Tree(int count) {
        manager.SetDrawImage(&screen);
        const int columns = kScreenWidth / kWidgetSize;
        for (int i = 0; i < count; ++i) {
            tiles.push_back(std::make_unique<Tile>(float(i % columns * kWidgetSize),
                                                   float(i / columns % (kScreenHeight / kWidgetSize) * kWidgetSize)));
            manager.AddWidget(tiles.back().get());
        }
        manager.DrawWidgets();  // the first picture; from here on nothing changes
    }
    ~Tree() { manager.RemoveAllWidgets(false, false); }
};

void BM_IdleFrame(benchmark::State& state) {
    Tree tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.manager.UpdateWidgets());
        benchmark::DoNotOptimize(tree.manager.DrawWidgets());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IdleFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FullRedraw(benchmark::State& state) {
    Tree tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tree.manager.MarkAllDirty();
        benchmark::DoNotOptimize(tree.manager.UpdateWidgets());
        benchmark::DoNotOptimize(tree.manager.DrawWidgets());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullRedraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
