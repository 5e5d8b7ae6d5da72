// The widget tree's own cost per frame, for trees of small widgets: one UpdateWidgets and one
// DrawWidgets call while nothing changes (the idle frame), and the full redraw the frame forces
// once a second. Absolute figures: no library does this job to compare with. The draw target
// takes the drawing calls and does nothing with them, so the figures are the tree's, not the
// rasterizer's.
//
// BM_DynamicFrame: 1,000 DynamicWidgets, each turned, scaled and tinted with a running Tweener,
// updated once (controllers and curves) and drawn once per frame onto the software device's back
// buffer; the counters split the frame into its update and its drawing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/sw3d/Direct3D.h"
#include "platform/sw3d/PresentSink.h"
#include "render/D3DInterface.h"
#include "render/DeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/widgets/DynamicWidget.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetManager.h"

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
        Resize(x, y, kWidgetSize, kWidgetSize);
        SetMouseVisible(true);
    }
    void Draw(Graphics* g) override { g->FillRect(0, 0, GetWidth(), GetHeight()); }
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

// The software device at the game's screen size, presenting to memory.
class BenchHost final : public DeviceHost {
public:
    BenchHost() {
        adapter = platform::sw3d::DefaultAdapterConfig();
        adapter.modes = {adapter.current};
    }
    int AppWidth() const override { return kScreenWidth; }
    int AppHeight() const override { return kScreenHeight; }
    platform::sw3d::Direct3D* CreateDirect3D() override { return platform::sw3d::CreateDirect3D(adapter); }
    platform::sw3d::PresentSink* PresentSink() override { return &sink; }

    platform::sw3d::AdapterConfig adapter;
    platform::sw3d::MemorySink sink;
};

struct DynamicScene {
    static constexpr int kSprite = 24;
    BenchHost host;
    D3DInterface di{host};
    ImageSurface sprite;
    WidgetManager manager{nullptr};
    std::vector<std::unique_ptr<DynamicWidget>> widgets;

    explicit DynamicScene(int count) {
        if (di.Init(nullptr, true, false) != 0) return;
        std::vector<uint32_t> px(kSprite * kSprite);
        for (int y = 0; y < kSprite; ++y) {
            for (int x = 0; x < kSprite; ++x) {
                const auto r = static_cast<uint32_t>(x * 10), g = static_cast<uint32_t>(y * 10);
                px[static_cast<size_t>(y * kSprite + x)] = 0xFF000080u | r << 16 | g << 8;
            }
        }
        sprite.SetBits(px.data(), kSprite, kSprite, true);
        manager.SetDrawImage(di.GetDrawBuffer());
        const int columns = kScreenWidth / 32;
        for (int i = 0; i < count; ++i) {
            auto w = std::make_unique<DynamicWidget>(i % columns * 32, i / columns % (kScreenHeight / 32) * 32, &sprite,
                                                     1.0f);
            w->SetRotation(float(i % 90));
            w->SetScale(0.8f, 0.8f);
            w->SetColor(0.9f, 0.7f, 0.5f, 1.0f);
            // A turn that outlasts any run: the tween is still going at every frame measured.
            w->TweenProperty(L"spin", L"angle", L"scale_x", w->GetRotation() + 360.0f, 1.2f, 1e7f,
                             std::make_unique<InOutCurve>(std::make_unique<InSine>()), false);
            manager.AddWidget(w.get());
            widgets.push_back(std::move(w));
        }
    }
    ~DynamicScene() { manager.RemoveAllWidgets(false, false); }
};

void BM_DynamicFrame(benchmark::State& state) {
    DynamicScene scene(static_cast<int>(state.range(0)));
    if (!scene.di.GetDrawBuffer()) {
        state.SkipWithError("no software device");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration update{}, draw{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(scene.manager.UpdateWidgets());
        benchmark::DoNotOptimize(scene.manager.UpdateFrameSmooth(1.0f));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(scene.manager.DrawWidgets());
        draw += Clock::now() - t1;
        update += t1 - t0;
    }
    const double n = double(state.iterations());
    const double updateUs = std::chrono::duration<double, std::micro>(update).count() / n;
    const double drawUs = std::chrono::duration<double, std::micro>(draw).count() / n;
    state.counters["update_us"] = updateUs;
    state.counters["draw_us"] = drawUs;
    state.counters["update_share"] = updateUs / (updateUs + drawUs);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DynamicFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
