// A busy shop day, in two scenes.
//
// The fixture shop: tests/fixtures/world/shop_day (24 x 20 tiles, 12 shelves) with 30 customers on
// their tasks and 3 clerks restocking, as the day's scripts drive them. One update (scripts, tasks,
// path following, tile refresh, goals) must take at most 1 ms, a tenth of the 10 ms tick; the draw,
// with its depth sort of every item, is reported beside it. The draw target takes the drawing calls
// and does nothing with them, and the tile images are not loaded: the draw figure is the tree's and
// the sort's, not the rasterizer's.
//
// The demo's play screen at its busiest: the game's own screen over the build's main.pak, its
// panels shown, every shelf the level allows built and stocked, every employee hired and 30
// customers walking, updated and drawn whole by the software device at the game's size. One
// update plus one draw must take at most half the tick on one band thread, and a quarter with the
// device's band threads on four or more free cores.
//
// No library does either job, so the peer is the tick.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AffinityCores.h"
#include "RatioReporter.h"
#include "core/FileUtil.h"
#include "core/Random.h"
#include "data/AssetManager.h"
#include "data/PakInterface.h"
#include "data/ScriptServices.h"
#include "game/GameServices.h"
#include "game/MyGameApp.h"
#include "game/PlayMenu.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/PlayerState.h"
#include "platform/sw3d/Direct3D.h"
#include "platform/sw3d/PresentSink.h"
#include "render/D3DInterface.h"
#include "render/DeviceHost.h"
#include "render/DeviceResult.h"
#include "render/ImageSurface.h"
#include "ui/Board.h"
#include "ui/GameApp.h"
#include "ui/Menu.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptVocabulary.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "world/grid/GridFilters.h"
#include "world/grid/GridFootprint.h"
#include "world/grid/GridTaskCommands.h"
#include "world/grid/TaskCommands.h"
#include "world/shop/CorvaneGrid.h"
#include "world/shop/CorvaneGridTaskCommands.h"
#include "world/shop/Customer.h"
#include "world/shop/Shelf.h"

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
        SetUiHost(&game);
        SetScriptHost(&game);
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

// The demo's play screen, as the game shows it once its content is loaded.
class PlayGame final : public MyGameApp {
public:
    void Load() { LoadResources(); }
    void SwitchScreenMode(bool, bool) override {}
};

// The software device at the game's screen size, presenting to memory (as bench/ui_bench's).
class DeviceBenchHost final : public DeviceHost {
public:
    DeviceBenchHost() {
        adapter = platform::sw3d::DefaultAdapterConfig();
        adapter.modes = {adapter.current};
    }
    int AppWidth() const override { return 1024; }
    int AppHeight() const override { return 768; }
    platform::sw3d::Direct3D* CreateDirect3D() override { return platform::sw3d::CreateDirect3D(adapter); }
    platform::sw3d::PresentSink* PresentSink() override { return &sink; }

    platform::sw3d::AdapterConfig adapter;
    platform::sw3d::MemorySink sink;
};

struct PlayScreen {
    std::string user;
    DeviceBenchHost host;
    D3DInterface di{host};
    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<PlayGame> game;
    WidgetScriptObjects objects;
    PlayMenu* screen = nullptr;
    CorvaneGrid* grid = nullptr;
    CORVANE_LEVEL* level = nullptr;
    std::vector<std::wstring> outfits;  // the level's open outfits, one for each shelf in turn
    size_t nextCustomer = 0;
    int shelves = 0, stocked = 0, employees = 0;
    bool ready = false;

    PlayScreen() {
        char folder[] = "/tmp/shop_bench_user_XXXXXX";
        if (!mkdtemp(folder)) return;
        user = folder;
        SetAppDataFolder(user + "/");
        // The game finds its files in main.pak beside it; nothing loose lies in the build folder.
        if (chdir(CORVANE_BINARY_DIR) != 0) return;
        pak = std::make_unique<PakInterface>();
        if (!pak->MountArchive("main.pak")) {
            std::fprintf(stderr, "shop_bench: no main.pak in %s\n", CORVANE_BINARY_DIR);
            return;
        }
        if (di.Init(nullptr, true, false) != kDeviceOk) {
            std::fprintf(stderr, "shop_bench: the software device did not start\n");
            return;
        }
        RandomReseed(4357);
        game = std::make_unique<PlayGame>();
        InstallGame(*game);
        SetScriptObjectService(&objects);
        game->Load();
        if (game->GetProfileManager().CreateProfile(L"Bench", -1, true) < 0 || !CurrentPlayerState()) return;
        CurrentPlayerState()->SetCurrentLevel(L"high_street");
        level = dynamic_cast<CORVANE_LEVEL*>(CurrentPlayerState()->GetCurrentLevel());
        if (!level || level->customers.empty()) {
            std::fprintf(stderr, "shop_bench: no level 'high_street' with customers in main.pak\n");
            return;
        }
        level->money = 1000000;
        for (const auto& outfit : level->outfits)
            if (outfit->unlocked) outfits.push_back(outfit->name);
        if (outfits.empty()) {
            std::fprintf(stderr, "shop_bench: 'high_street' opens no outfit\n");
            return;
        }
        for (auto& employee : level->employees) employee->hired = true;
        employees = int(level->employees.size());
        WidgetManager& manager = *game->GetWidgetManager();
        manager.SetDrawImage(di.GetDrawBuffer());
        auto* board = new Board();
        manager.AddWidget(board);
        game->SetScriptRoot(board);
        screen = new PlayMenu();
        screen->m_useTransition = false;
        Menu::Show(screen);
        grid = screen->GetGrid();
        grid->SetWaitForLoader(true);
        Tick();
        BuildShelves(level->shelf_limit);
        grid->RefreshEmployees();
        grid->StartDay();
        // Into the day: people on their ways.
        for (int tick = 0; tick < 300; ++tick) {
            KeepBusy();
            Tick();
        }
        ready = true;
    }
    ~PlayScreen() {
        if (game) {
            game->GetWidgetManager()->RemoveAllWidgets(true, false);
            game->FlushDeferredDeletes();
            game.reset();
        }
        SetScriptObjectService(nullptr);
        AssetManager::ForgetAll();
        SetAppDataFolder("");
        if (!user.empty()) std::filesystem::remove_all(user);
    }

    // Racks up to the level's limit, each where the grid says one fits, then stock on every shelf.
    void BuildShelves(int limit) {
        std::vector<Shelf*> racks;
        for (GridItem* item : grid->GetItems())
            if (auto* shelf = dynamic_cast<Shelf*>(item)) racks.push_back(shelf);
        for (int row = 0; row < grid->GetRows() && int(racks.size()) < limit; ++row) {
            for (int col = 0; col < grid->GetCols() && int(racks.size()) < limit; ++col) {
                auto* rack = dynamic_cast<Shelf*>(grid->AddItem(L"rack", -1, -1, 0, L""));
                if (!rack) return;
                GridFootprint at = rack->GetFootprint();
                at.SetPosition(col, row);
                if (!grid->CanPlace(at)) {
                    rack->RemoveSelf();
                    game->FlushDeferredDeletes();
                    continue;
                }
                rack->SetTilePosition(col, row);
                grid->RefreshTiles();
                racks.push_back(rack);
            }
        }
        shelves = int(racks.size());
        for (size_t i = 0; i < racks.size(); ++i) racks[i]->SetOutfit(outfits[i % outfits.size()]);
        stocked = int(std::count_if(racks.begin(), racks.end(), [](Shelf* r) { return r->GetQuantity() > 0; }));
    }
    int Customers() const {
        return int(std::count_if(grid->GetItems().begin(), grid->GetItems().end(),
                                 [](GridItem* item) { return item->GetCategory() == L"customer"; }));
    }
    // Thirty of the level's expected customers, shelves kept full, a day that does not end.
    void KeepBusy() {
        // A goal met or a star earned shows its notice over the shop and pauses it: closed, as a
        // player would close it.
        for (Menu* menu : std::vector<Menu*>(game->GetMenus()))
            if (menu != screen) menu->RemoveSelf();
        game->FlushDeferredDeletes();
        if (!grid->IsDay()) grid->StartDay();
        size_t shelf = 0;
        for (GridItem* item : grid->GetItems()) {
            auto* rack = dynamic_cast<Shelf*>(item);
            if (!rack) continue;
            if (rack->GetQuantity() < rack->GetCapacity()) rack->SetOutfit(outfits[shelf % outfits.size()]);
            ++shelf;
        }
        AcceptTileByMaterial entrance(L'a');
        for (int n = Customers(); n < kCustomers; ++n) {
            GridTile* tile = grid->FindTile(&entrance, true);
            if (!tile) break;
            // As the day's spawning script does: the wishes set before the customer's task first runs.
            const LEVEL_CUSTOMER& expected = *level->customers[nextCustomer++ % level->customers.size()];
            auto* customer = dynamic_cast<Customer*>(grid->AddItem(expected.type, tile->x, tile->y, 0, L""));
            if (!customer) continue;
            for (size_t i = 0; i < expected.desires.size() && i < 2; ++i) customer->GetDesires().push_back(expected.desires[i]);
            customer->SetOutfit(outfits.front());
        }
    }
    void Tick() {
        WidgetManager& manager = *game->GetWidgetManager();
        manager.UpdateWidgets();
        manager.UpdateFrameSmooth(1.0f);
        game->FlushDeferredDeletes();
    }
    // The whole screen, finished in the back buffer.
    void Draw() {
        game->GetWidgetManager()->MarkAllDirty();
        game->GetWidgetManager()->DrawWidgets();
        di.EndScene();
        di.Device()->Flush();
    }
};

std::unique_ptr<Shop> gShop;
std::unique_ptr<PlayScreen> gPlay;

// One scene at a time: each has a game of its own, and there is one game in a process.
Shop& TheShop() {
    gPlay.reset();
    if (!gShop) gShop = std::make_unique<Shop>();
    return *gShop;
}
PlayScreen* ThePlayScreen() {
    gShop.reset();
    if (!gPlay) gPlay = std::make_unique<PlayScreen>();
    return gPlay->ready ? gPlay.get() : nullptr;
}

void BM_Update(benchmark::State& state) {
    Shop& shop = TheShop();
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
    Shop& shop = TheShop();
    for (auto _ : state) {
        shop.grid->SetDepthDirty();
        shop.grid->RequestRedraw();
        benchmark::DoNotOptimize(shop.manager.DrawWidgets());
    }
}
BENCHMARK(BM_DrawWithDepthSort)->Unit(benchmark::kMicrosecond)->Repetitions(3)->Iterations(2000);

// Each repetition's update and draw in milliseconds of wall time (band threads work beside the
// caller), and the calling thread's CPU time for both, by the number of band threads. On a loaded
// machine the wall time counts the waits for a core; with one band thread the CPU time is the work.
struct PlayFrame {
    double updateMs, drawMs, cpuMs;
};
std::map<int, std::vector<PlayFrame>> gPlayFrames;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// range(0): band threads; 0 for every free core.
void BM_PlayScreen(benchmark::State& state) {
    PlayScreen* play = ThePlayScreen();
    if (!play) {
        state.SkipWithError("the play screen could not be built");
        return;
    }
    const int threads = state.range(0) > 0 ? int(state.range(0)) : AffinityCores();
    play->di.Device()->SetRasterThreads(threads);
    using Clock = std::chrono::steady_clock;
    Clock::duration update{}, draw{};
    double cpuMs = 0;
    const auto stats0 = play->di.Device()->Stats();
    for (auto _ : state) {
        state.PauseTiming();
        play->KeepBusy();
        state.ResumeTiming();
        const double cpu0 = ThreadCpuMs();
        const auto t0 = Clock::now();
        play->Tick();
        const auto t1 = Clock::now();
        play->Draw();
        draw += Clock::now() - t1;
        update += t1 - t0;
        cpuMs += ThreadCpuMs() - cpu0;
    }
    const double n = double(state.iterations());
    const double updateMs = std::chrono::duration<double, std::milli>(update).count() / n;
    const double drawMs = std::chrono::duration<double, std::milli>(draw).count() / n;
    gPlayFrames[threads].push_back({updateMs, drawMs, cpuMs / n});
    state.counters["threads"] = threads;
    state.counters["update_ms"] = updateMs;
    state.counters["draw_ms"] = drawMs;
    state.counters["customers"] = play->Customers();
    // What a frame sends through the device, and how many of its flushes the bands drew.
    const auto stats = play->di.Device()->Stats();
    state.counters["pixels"] = double(stats.pixelsWritten - stats0.pixelsWritten) / n;
    state.counters["band_flushes"] = double(stats.bandFlushes - stats0.bandFlushes) / n;
}
BENCHMARK(BM_PlayScreen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->Iterations(200);

void Report(const char* what, std::vector<double> seconds, double goalMs) {
    std::sort(seconds.begin(), seconds.end());
    if (seconds.empty()) return;
    std::printf("%s: min %.3f / median %.3f / max %.3f ms", what, seconds.front() * 1e3, MedianOf(seconds) * 1e3,
                seconds.back() * 1e3);
    if (goalMs > 0) std::printf(" (goal: at most %.1f ms; median / goal %.2f)", goalMs, MedianOf(seconds) * 1e3 / goalMs);
    std::printf("\n");
}

// Min / median / max over the repetitions of a fraction.
void ReportFractions(const char* what, std::vector<double> values, const char* goal) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    std::printf("%s: min %.3f / median %.3f / max %.3f%s\n", what, values.front(), MedianOf(values), values.back(), goal);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<double> update, draw;
    for (const auto& [repetition, s] : reporter.seconds["BM_Update"]) update.push_back(s);
    for (const auto& [repetition, s] : reporter.seconds["BM_DrawWithDepthSort"]) draw.push_back(s);
    if (gShop) {
        std::printf("%d customers and %d clerks walking, %zu items on the grid\n", gShop->Customers(), kClerks,
                    gShop->grid->GetItems().size());
    }
    Report("one update", update, 1.0);
    Report("one draw with its depth sort", draw, 0.0);
    if (gPlay && gPlay->ready) {
        std::printf("play screen: %d shelves (%d stocked), %d employees, %d customers, %zu items on the grid\n",
                    gPlay->shelves, gPlay->stocked, gPlay->employees, gPlay->Customers(),
                    gPlay->grid->GetItems().size());
    }
    constexpr double kTickMs = 10.0;
    for (const auto& [threads, frames] : gPlayFrames) {
        std::vector<double> tick, share, cpu;
        for (const PlayFrame& f : frames) {
            tick.push_back((f.updateMs + f.drawMs) / kTickMs);
            share.push_back(f.updateMs / (f.updateMs + f.drawMs));
            cpu.push_back(f.cpuMs / kTickMs);
        }
        const char* goal = threads == 1 ? " (goal: at most 0.50)"
                           : threads >= 4 ? " (goal: at most 0.25)"
                                          : " (fewer than 4 free cores: no goal)";
        const std::string what = "play screen, update + draw / tick, " + std::to_string(threads) + " band thread" +
                                 (threads == 1 ? "" : "s");
        ReportFractions(what.c_str(), tick, goal);
        ReportFractions("  the update's share of it", share, "");
        ReportFractions("  the calling thread's CPU time / tick", cpu, "");
    }
    gShop.reset();
    gPlay.reset();
    return 0;
}
