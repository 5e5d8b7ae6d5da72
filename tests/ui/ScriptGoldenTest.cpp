// Each row plays the animation "main" of tests/fixtures/ui/scripts/<name>.xml on a widget in a
// headless game application for a fixed number of ticks and compares what the scripts printed
// (with the tick it came in), the loader's and interpreter's warnings, what reached the hooks and
// listeners, and the widget's variables at the end with <name>.expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/StringUtil.h"
#include "data/GlobalValues.h"
#include "support/ScriptTables.h"
#include "support/ScriptTranscript.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "support/HostScopes.h"

namespace {

const std::string kFixtures = std::string(CORVANE_FIXTURES) + "/ui/scripts/";

ScriptTranscript* gTranscript = nullptr;

std::string Narrow(const std::wstring& text) { return WideToNarrow(text); }

// The game's hook: a command with "app_answer" is answered with that value; "remove-self" removes
// the widget that runs it.
class ScriptGame final : public GameApp {
public:
    ScriptGame() : GameApp("Scripts", "1.0", 640, 480) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
    int HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) override {
        if (command.GetName() == L"remove-self") {
            gTranscript->Add("app removes '" + Narrow(widget->GetIdName()) + "'");
            widget->RemoveSelf();
            return AnimationWidget::kHandledGoOn;
        }
        if (!command.Has(L"app_answer")) return AnimationWidget::kNotHandled;
        const int answer = widget->GetIntParameter(L"app_answer");
        gTranscript->Add("app " + Narrow(command.GetName()) + " answers " + std::to_string(answer));
        return answer;
    }
};

// The widget under test: answers commands with "widget_answer" itself and reports what its
// children tell it as a listener.
class ScriptProbe final : public AnimationWidget {
public:
    ScriptProbe() : AnimationWidget(L"main", 0, 0, false) {
        SetIdName(L"main");
        AskForEveryCommand();
    }
    int ExecuteCustomCommand(const ScriptCommand& command) override {
        if (!command.Has(L"widget_answer")) return kNotHandled;
        const int answer = GetIntParameter(L"widget_answer");
        gTranscript->Add("widget " + Narrow(command.GetName()) + " answers " + std::to_string(answer));
        return answer;
    }
    void OnSignal(int id, const std::wstring& message) override {
        gTranscript->Add("signal from " + NameOf(id) + ": " + Narrow(message));
    }
    void AnimationPersisting(int id) override { gTranscript->Add("persisting " + NameOf(id)); }
    void AnimationFinished(int id) override {
        gTranscript->Add("finished " + NameOf(id));
        AnimationWidget::AnimationFinished(id);
    }
    void OnAnimationFinished() override {
        gTranscript->Add("main script ended");
        AnimationWidget::OnAnimationFinished();
    }

private:
    static std::string NameOf(int id) {
        for (Widget* widget : LiveWidgets().Snapshot()) {
            if (widget->m_id == id) {
                if (auto* dynamic = dynamic_cast<DynamicWidget*>(widget)) return "'" + Narrow(dynamic->GetIdName()) + "'";
            }
        }
        return "a widget gone";
    }
};

struct ScriptCase {
    const char* name;
    int ticks;
    // The harness launches this script on the widget at the given tick (none when empty).
    const wchar_t* launch = L"";
    int launchTick = 0;
    // The transcript ends with the size of the animation library and the deepest widget.
    bool countTree = false;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

const ScriptCase kScriptCases[] = {
    {"loops", 2},
    {"calls", 3},
    {"waits", 40},
    {"children", 12},
    {"variables", 1},
    {"signals", 4},
    {"persist_launch", 6, L"relaunched", 3},
    {"hooks", 2},
    {"remove_self", 3},
    {"loader_faults", 1},
    {"runaway", 3},
    {"motion", 400},
    {"self_play", 14, L"", 0, true},
    {"long_strings", 40},
    {"unknown_names", 8, L"", 0, true},
    {"extremes", 6},
    {"crowd", 12},
};

// Levels below the manager of the deepest widget.
int DeepestLevel(const WidgetContainer& node, int level) {
    int deepest = level;
    std::vector<std::pair<const WidgetContainer*, int>> pending{{&node, level}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (Widget* child = at->GetFirstChild(); child; child = child->GetNextSibling()) pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

class ScriptGolden : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptGolden, MatchesExpected) {
    const ScriptCase& c = GetParam();
    ScriptTranscript transcript;
    gTranscript = &transcript;
    SavedScriptTables tables;
    transcript.CaptureOutput(tables);
    {
        ScriptGame game;
        AppHosts hosts{game};
        // Installed by the application's Init, which a headless run skips.
        WidgetScriptObjects objects;
        tables.SetScriptObjects(&objects);
        WidgetManager& manager = *game.GetWidgetManager();
        AnimationStats library(false, nullptr, std::string(c.name) + ".xml", kFixtures);
        auto* probe = new ScriptProbe();
        const int probeId = probe->m_id;
        manager.AddWidget(probe);
        for (transcript.tick = 1; transcript.tick <= c.ticks; ++transcript.tick) {
            if (*c.launch && transcript.tick == c.launchTick && IsLiveWidget(probe)) probe->LaunchAnimationByName(c.launch);
            manager.UpdateWidgets();
            manager.UpdateFrameSmooth(1.0f);
            game.FlushDeferredDeletes();
        }
        transcript.tick = c.ticks;
        if (c.countTree) {
            transcript.AddUntimed("library holds " + std::to_string(gAnimationRegistry.GetCount()) + " animations");
            transcript.AddUntimed("deepest widget " + std::to_string(DeepestLevel(manager, 0)) + " levels down");
        }
        if (IsLiveWidget(probe) && probe->m_id == probeId) {
            AddVariableLines(transcript, probe->GetVariables());
            for (const char* global : {"g_total", "g_flag"}) {
                if (gGlobalValues.IsDefined(NarrowToWide(global)))
                    transcript.lines.push_back(std::string("global ") + global + " = " +
                                               DescribeScriptValue(gGlobalValues.Get(NarrowToWide(global))));
            }
        } else {
            transcript.lines.push_back("main widget gone");
        }
        manager.RemoveAllWidgets(true, false);
        game.FlushDeferredDeletes();
        tables.SetScriptObjects(nullptr);
    }
    gTranscript = nullptr;

    ExpectTranscript(transcript, kFixtures + c.name + ".expected");
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptGolden, testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
