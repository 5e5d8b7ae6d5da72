// A busy shop day: the shop of tests/fixtures/world/shop_day (24 x 20 tiles, 12 shelves) with 30
// customers on their tasks and 3 clerks restocking, as the day's scripts drive them. One update
// (scripts, tasks, path following, tile refresh, goals) must take at most 1 ms, a tenth of the
// 10 ms tick; the draw, with its depth sort of every item, is reported beside it. No library does
// this job, so the peer is the tick budget. The draw target takes the drawing calls and does
// nothing with them, and the tile images are not loaded: the draw figure is the tree's and the
// sort's, not the rasterizer's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "core/Random.h"
#include "data/ScriptServices.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/PlayerState.h"
#include "render/ImageSurface.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptVocabulary.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "world/CorvaneGrid.h"
#include "world/CorvaneGridTaskCommands.h"
#include "world/GridFilters.h"
#include "world/GridTaskCommands.h"
#include "world/TaskCommands.h"

namespace {

const std::string kShopDay = CORVANE_SHOP_DAY_DIR "/";
constexpr int kCustomers = 30;
constexpr int kClerks = 3;

class NullScreen final : public ImageSurface {
public:
    int GetWidth() override { return 1024; }
    int GetHeight() override { return 768; }
    void FillRect(const Rect&, const Color&, const DrawState&) override {}
    void ClearRect(const Rect&) override {}
};

class BenchGame final : public GameApp {
public:
    BenchGame() : GameApp("Shop bench", "1.0", 1024, 768) {
        for (const ScriptVocabulary* vocabulary :
             {&TaskScriptVocabulary(), &GridTaskScriptVocabulary(), &CorvaneGridTaskScriptVocabulary(), &Application()})
            GetScriptVocabularies().Register(*vocabulary);
    }
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }

private:
    static ScriptOutcome Sell(ScriptCall& call) {
        if (auto* state = dynamic_cast<PlayerState*>(gPlayerState)) state->SetMetric(call.GetStringParameter(L"metric"), 1, true);
        return ScriptOutcome::kNext;
    }
    static const ScriptVocabulary& Application() {
        static constexpr ScriptVerb kCommands[] = {{L"sell", ScriptGroup::kAlways, Sell, {}, DryRun::kSkip}};
        static const ScriptVocabulary vocabulary(std::wstring(ScriptVocabularies::kApplication), {kCommands});
        return vocabulary;
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shop in the middle of a day: customers topped up to 30 on the entrance tiles.
struct Shop {
    BenchGame game;
    WidgetScriptObjects objects;
    CorvaneItemStats items;
    CorvaneLevelStats levels;
    // Made once the levels are read: a player state copies them.
    std::unique_ptr<CorvanePlayerState> player;
    NullScreen screen;
    std::unique_ptr<AnimationStats> library;
    CorvaneGrid* grid = nullptr;
    WidgetManager& manager;

    Shop() : manager(*game.GetWidgetManager()) {
        RandomReseed(4357);
        SetScriptObjectService(&objects);
        const std::string itemsPath = WriteTemp("items.xml", ReadFile(kShopDay + "items.xml"));
        const std::string levelsPath = WriteTemp("levels.xml", ReadFile(kShopDay + "levels.xml"));
        (void)items.ParseFile(itemsPath);
        gItemStats = &items;
        (void)levels.ParseFile(levelsPath);
        gLevelStats = &levels;
        player = std::make_unique<CorvanePlayerState>();
        player->MakeCurrent();
        player->SetCurrentLevel(L"shop_day");
        auto* current = dynamic_cast<CORVANE_LEVEL*>(player->GetCurrentLevel());
        if (!current) {
            std::fprintf(stderr, "shop_bench: no level 'shop_day' in %s\n", levelsPath.c_str());
            std::exit(1);
        }
        auto& level = *current;
        while (int(level.employees.size()) < kClerks) {
            auto clerk = std::make_unique<LEVEL_EMPLOYEE>();
            clerk->type = L"clerk";
            clerk->name = L"Clerk " + std::to_wstring(level.employees.size());
            level.employees.push_back(std::move(clerk));
        }
        library = std::make_unique<AnimationStats>(false, nullptr, "animations.xml", kShopDay, &game.GetScriptVocabularies());
        manager.SetDrawImage(&screen);
        grid = new CorvaneGrid();
        manager.AddWidget(grid);
        grid->SetWaitForLoader(true);
        grid->StartItems();
        grid->StartDay();
        // Into the day: stock on the shelves and people on their ways.
        for (int tick = 0; tick < 300; ++tick) Tick();
    }
    ~Shop() {
        manager.RemoveAllWidgets(true, false);
        game.FlushDeferredDeletes();
        SetScriptObjectService(nullptr);
        gItemStats = nullptr;
        gLevelStats = nullptr;
    }

    static std::string WriteTemp(const std::string& name, const std::string& bytes) {
        const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/shop_bench_" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    int Customers() const {
        return int(std::count_if(grid->GetItems().begin(), grid->GetItems().end(),
                                 [](GridItem* item) { return item->GetCategory() == L"customer"; }));
    }
    void TopUp() {
        AcceptTileByMaterial entrance(L'a');
        for (int n = Customers(); n < kCustomers; ++n)
            if (GridTile* tile = grid->FindTile(&entrance, true)) grid->AddItem(L"shopper", tile->x, tile->y, 0, L"");
    }
    void Tick() {
        manager.UpdateWidgets();
        manager.UpdateFrameSmooth(1.0f);
        game.FlushDeferredDeletes();
    }
};

Shop* gShop = nullptr;

void BM_Update(benchmark::State& state) {
    Shop& shop = *gShop;
    for (auto _ : state) {
        state.PauseTiming();
        shop.TopUp();
        state.ResumeTiming();
        shop.Tick();
    }
    state.counters["items"] = double(shop.grid->GetItems().size());
}
BENCHMARK(BM_Update)->Unit(benchmark::kMicrosecond)->Repetitions(3)->Iterations(2000);

void BM_DrawWithDepthSort(benchmark::State& state) {
    Shop& shop = *gShop;
    for (auto _ : state) {
        shop.grid->SetDepthDirty();
        shop.grid->RequestRedraw();
        benchmark::DoNotOptimize(shop.manager.DrawWidgets());
    }
}
BENCHMARK(BM_DrawWithDepthSort)->Unit(benchmark::kMicrosecond)->Repetitions(3)->Iterations(2000);

void Report(const char* what, std::vector<double> seconds, double goalMs) {
    std::sort(seconds.begin(), seconds.end());
    if (seconds.empty()) return;
    std::printf("%s: min %.3f / median %.3f / max %.3f ms", what, seconds.front() * 1e3, MedianOf(seconds) * 1e3,
                seconds.back() * 1e3);
    if (goalMs > 0) std::printf(" (goal: at most %.1f ms; median / goal %.2f)", goalMs, MedianOf(seconds) * 1e3 / goalMs);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    Shop shop;
    gShop = &shop;
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<double> update, draw;
    for (const auto& [repetition, s] : reporter.seconds["BM_Update"]) update.push_back(s);
    for (const auto& [repetition, s] : reporter.seconds["BM_DrawWithDepthSort"]) draw.push_back(s);
    std::printf("%d customers and %d clerks walking, %zu items on the grid\n", shop.Customers(), kClerks,
                shop.grid->GetItems().size());
    Report("one update", update, 1.0);
    Report("one draw with its depth sort", draw, 0.0);
    gShop = nullptr;
    return 0;
}
