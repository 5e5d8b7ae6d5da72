// Saving the profiles, as the play screen does at every day start on the main thread: four full
// profiles (every level of the demo's levels.xml, 50 symbols of every kind each). The peer is the
// floor any save must pay: the same bytes written to a temporary file, flushed to disk and renamed
// over the target, by plain system calls. Prints both times in ms and our time / the floor's, from
// turns taken side by side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "RatioReporter.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/ProfileManager.h"

namespace {

struct Setup {
    std::filesystem::path folder;
    CorvaneItemStats items;
    CorvaneLevelStats levels;
    CorvaneProfileManager manager;
    std::string bytes;  // what a save writes
    std::vector<double> saveMs, floorMs;  // each turn side by side

    Setup() {
        folder = std::filesystem::temp_directory_path() / ("corvane_profile_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        SetAppDataFolder(folder.string() + "/");
        items.ParseFile(CORVANE_CONTENT_DIR "/properties/items.xml");
        gItemStats = &items;
        levels.ParseFile(CORVANE_CONTENT_DIR "/properties/levels.xml");
        gLevelStats = &levels;
        if (!manager.Load()) std::fprintf(stderr, "profile_bench: the profiles did not load\n");
        for (int slot = 0; slot < ProfileManager::kSlotCount; ++slot) {
            manager.CreateProfile(L"Player " + std::to_wstring(slot), slot, slot == 0);
            VariableMap& symbols = manager.GetProfiles()[slot].state->symbols;
            for (int i = 0; i < 50; ++i) {
                const std::wstring name = L"global_" + std::to_wstring(i);
                switch (i % 4) {
                    case 0: symbols[name] = PropertyValue(i * 1000 + slot); break;
                    case 1: symbols[name] = PropertyValue(i * 1.2345678f); break;
                    case 2: symbols[name] = PropertyValue(i % 8 == 2); break;
                    default: symbols[name] = PropertyValue(L"a text of the script's own, " + name); break;
                }
            }
        }
        if (!manager.Save()) std::fprintf(stderr, "profile_bench: the profiles were not saved\n");
        std::FILE* file = std::fopen((folder / "profiles.xml").c_str(), "rb");
        char block[65536];
        for (size_t n; file && (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
        if (file) std::fclose(file);
    }
    ~Setup() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// The floor: open, write, fsync, close, rename.
bool WritePlain(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".floor";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

void BM_Save(benchmark::State& state) {
    Setup& setup = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(setup.manager.Save());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setup.bytes.size()));
}
// What Save adds to the floor when the disk costs nothing: the text alone, in a kept buffer as Save
// keeps it.
void BM_TextOnly(benchmark::State& state) {
    Setup& setup = Shared();
    std::string text;
    for (auto _ : state) {
        text.clear();
        setup.manager.WriteProfiles(text);
        benchmark::DoNotOptimize(text.data());
    }
}
void BM_Floor(benchmark::State& state) {
    Setup& setup = Shared();
    const std::string path = (setup.folder / "floor.xml").string();
    for (auto _ : state) benchmark::DoNotOptimize(WritePlain(path, setup.bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setup.bytes.size()));
}
// Under load from elsewhere a flush's time changes several times over from one second to the next:
// only turns taken side by side compare. Each turn saves and writes the floor, the first of them
// alternating, each timed by the clock.
void BM_SideBySide(benchmark::State& state) {
    Setup& setup = Shared();
    const std::string path = (setup.folder / "floor.xml").string();
    auto timedMs = [](auto write) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(write());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    auto save = [&] { return setup.manager.Save(); };
    auto floor = [&] { return WritePlain(path, setup.bytes); };
    for (auto _ : state) {
        const bool saveFirst = setup.saveMs.size() % 2 == 0;
        if (saveFirst) setup.saveMs.push_back(timedMs(save));
        setup.floorMs.push_back(timedMs(floor));
        if (!saveFirst) setup.saveMs.push_back(timedMs(save));
    }
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);
// A flush to disk takes what the disk gives it, and the load of the machine changes from second to
// second: many short turns in random order, each as long in wall time as the others (the library
// would otherwise size a turn by its CPU time: seconds of waiting on the disk), and their median.
void InShortTurns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.05)->Repetitions(41)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Save)->Apply(InShortTurns);
BENCHMARK(BM_Floor)->Apply(InShortTurns);
BENCHMARK(BM_TextOnly)->Apply(InShortTurns);

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(argc, argv);
    std::printf("profiles.xml: %zu bytes\n", Shared().bytes.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // In the benchmarks' unit, ms.
    const double oursApart = reporter.Median("BM_Save");
    const double floorApart = reporter.Median("BM_Floor");
    if (oursApart > 0 && floorApart > 0) {
        std::printf("Apart: save %.3f ms, floor %.3f ms (medians of turns in random order): ratio %.2f\n", oursApart,
                    floorApart, oursApart / floorApart);
    }
    const Setup& setup = Shared();
    const double ours = MedianOf(setup.saveMs);
    const double floor = MedianOf(setup.floorMs);
    if (ours > 0 && floor > 0) {
        std::printf("Side by side: save %.3f ms, floor %.3f ms (medians of %zu turns): time ratio ours / floor: %.2f "
                    "(goal: at most 1.3)\n",
                    ours, floor, setup.saveMs.size(), ours / floor);
        // Within a turn both met the same load: what a save adds, turn by turn, steadies the ratio's reading.
        std::vector<double> ratios, addedMs;
        for (size_t i = 0; i < setup.saveMs.size(); ++i) {
            ratios.push_back(setup.saveMs[i] / setup.floorMs[i]);
            addedMs.push_back(setup.saveMs[i] - setup.floorMs[i]);
        }
        std::printf("Turn by turn (medians): ratio %.2f, the save adds %.3f ms\n", MedianOf(ratios), MedianOf(addedMs));
    }
    benchmark::Shutdown();
    return 0;
}
