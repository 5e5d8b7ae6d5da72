// S1: 1,000 and 10,000 widgets, each running a script that loops over three variable sets with expressions,
// an if and a one-tick wait; one tick of the widget layer against Lua 5.4 (Debian's liblua5.4)
// running the same statements in one coroutine per widget, each resumed once per tick. The Lua
// script keeps its variables in a table of its widget's, as ours are named variables of the
// widget that other scripts can read.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"

#include "RatioReporter.h"

namespace {

const char* const kOurScript = R"(<animations>
  <animation name="s1">
    <define a="0" b="0" c="0" n="0"/>
    <loop>
      <define a="a + 1"/>
      <define b="a * 3 - 2"/>
      <define c="mod(b, 7) + a"/>
      <if cond="mod(c, 2) == 0">
        <define n="n + 1"/>
      </if>
      <wait-for time="1"/>
    </loop>
  </animation>
</animations>)";

const char* const kLuaScript = R"(
function s1(v)
  v.a, v.b, v.c, v.n = 0, 0, 0, 0
  while true do
    v.a = v.a + 1
    v.b = v.a * 3 - 2
    v.c = v.b % 7 + v.a
    if v.c % 2 == 0 then
      v.n = v.n + 1
    end
    coroutine.yield()
  end
end
)";

class BenchGame final : public GameApp {
public:
    BenchGame() : GameApp("Bench", "1.0", 640, 480) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
};

// Read as the game reads its library: with the vocabularies registered beside the built-ins.
void LoadOurScript(const ScriptVocabularies& vocabularies) {
    static const bool loaded = [&] {
        const std::string path = "/tmp/corvane_script_bench_" + std::to_string(::getpid()) + ".xml";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fputs(kOurScript, f);
            std::fclose(f);
        }
        AnimationStats library(false, nullptr, path, "", &vocabularies);
        std::remove(path.c_str());
        return true;
    }();
    (void)loaded;
}

void S1_Ours(benchmark::State& state) {
    BenchGame game;
    SetUiHost(&game);
    SetScriptHost(&game);
    LoadOurScript(game.GetScriptVocabularies());
    WidgetScriptObjects objects;
    SetScriptObjectService(&objects);
    WidgetManager& manager = *game.GetWidgetManager();
    std::vector<AnimationWidget*> widgets;
    for (int64_t i = 0; i < state.range(0); ++i) {
        widgets.push_back(new AnimationWidget(L"s1", 0, 0, false));
        manager.AddWidget(widgets.back());
    }
    for (auto _ : state) {
        manager.UpdateWidgets();
        manager.UpdateFrameSmooth(1.0f);
    }
    state.counters["n"] = widgets[0]->FindVariable(L"n")->ToInt();
    manager.RemoveAllWidgets(true, false);
    game.FlushDeferredDeletes();
    SetScriptObjectService(nullptr);
}
BENCHMARK(S1_Ours)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void S1_Lua(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, kLuaScript) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    std::vector<lua_State*> threads;
    for (int64_t i = 0; i < state.range(0); ++i) {
        lua_State* thread = lua_newthread(lua);
        luaL_ref(lua, LUA_REGISTRYINDEX);  // keeps the coroutine alive
        lua_getglobal(thread, "s1");
        lua_newtable(thread);
        int results = 0;
        lua_resume(thread, lua, 1, &results);  // runs up to the first yield
        lua_pop(thread, results);
        threads.push_back(thread);
    }
    for (auto _ : state) {
        for (lua_State* thread : threads) {
            int results = 0;
            lua_resume(thread, lua, 0, &results);
            lua_pop(thread, results);
        }
    }
    lua_close(lua);
}
BENCHMARK(S1_Lua)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* widgets : {"1000", "10000"}) {
        const double ours = reporter.Median(std::string("S1_Ours/") + widgets);
        const double lua = reporter.Median(std::string("S1_Lua/") + widgets);
        const double oursCpu = reporter.MedianCpu(std::string("S1_Ours/") + widgets);
        const double luaCpu = reporter.MedianCpu(std::string("S1_Lua/") + widgets);
        if (ours > 0 && lua > 0 && luaCpu > 0) {
            std::printf("S1 ratio ours/lua per tick, %s widgets: %.2f, in CPU time %.2f (below 1: ours is faster)\n",
                        widgets, ours / lua, oursCpu / luaCpu);
        }
    }
    return 0;
}
