#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiFakes.h"
#include "app/WidgetRoot.h"
#include "core/StringUtil.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/WidgetManager.h"

namespace {

constexpr int kForever = WidgetRoot::kQuietForever;

struct QuietCase {
    const char* name;
    const char* script;
    // The manager's answers before each of the first ticks.
    std::vector<int> answers;
};

// Scripts whose ticks the loop may skip waiting, and ones it may not.
const QuietCase kCases[] = {
    {"time_waits", R"xml(<wait-for time="4"/><print message="literal(a)"/><wait-for time="2.5"/>
                     <print message="literal(b)"/><persist/>)xml",
     {3, 2, 1, 0, 2, 1, 0, kForever, kForever}},
    {"polled_condition", R"xml(<wait-for cond="0" time="5"/><persist/>)xml", {0, 0, 0, 0, 0, kForever}},
    {"moving_then_waiting", R"xml(<change id="self" property="x" offset="30" time="3"/><wait-for time="6"/><print message="literal(a)"/>)xml",
     {0, 0, 0, 2, 1, 0, kForever}},
    {"click_or_time_out", R"xml(<wait-for click="true" time="3"/><print message="literal(a)"/><wait-for/>)xml",
     {2, 1, 0, kForever}},
    {"blinking", R"xml(<flash id="self" cycles="2" interval="2"/><wait-for/>)xml", {0, 0}},
};

class QuietTicksTest : public testing::TestWithParam<QuietCase> {
protected:
    SavedScriptTables tables;
    TempFolder folder;
    WidgetManager manager{nullptr};
    RecordingTarget target{200, 200};
    std::vector<std::string> printed;

    QuietTicksTest() {
        tables.SetOutputSink(
            [this](ScriptOutputKind, const std::wstring& text) { printed.push_back(WideToNarrow(text)); });
        manager.SetDrawImage(&target);
    }
    ~QuietTicksTest() override { manager.RemoveAllWidgets(false, false); }
    void Load(const std::string& animations) {
        WriteFile(folder / "a.xml", "<animations>" + animations + "</animations>");
        AnimationStats(false, nullptr, "a.xml", folder.str());
    }
    // One tick as the application runs it.
    void Tick() {
        manager.UpdateWidgets();
        manager.UpdateFrameSmooth(1.0f);
    }
};

// The answer before each tick is the one the case expects, and a tick the answer called quiet
// prints nothing, moves nothing and asks for no redraw.
TEST_P(QuietTicksTest, AQuietTickChangesNothingAndTheAnswerCountsDown) {
    Load(std::string("<animation name=\"main\">") + GetParam().script + "</animation>");
    AnimationWidget widget(L"main", 10, 10, false);
    manager.AddWidget(&widget);
    for (size_t tick = 0; tick < GetParam().answers.size(); ++tick) {
        SCOPED_TRACE("before tick " + std::to_string(tick + 1));
        const int quiet = manager.QuietTicks();
        EXPECT_EQ(quiet, GetParam().answers[tick]);
        manager.DrawWidgets();
        const size_t lines = printed.size();
        const float x = widget.GetX();
        const bool visible = widget.IsVisible();
        Tick();
        if (quiet > 0) {
            EXPECT_EQ(printed.size(), lines);
            EXPECT_EQ(widget.GetX(), x);
            EXPECT_EQ(widget.IsVisible(), visible);
            EXPECT_FALSE(manager.IsDirty());
        }
    }
    manager.RemoveWidget(&widget);
}

INSTANTIATE_TEST_SUITE_P(Scripts, QuietTicksTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// The manager answers the least of its widgets, nested ones included; a paused widget's ticks
// do not run, so it does not hold the others up.
TEST_F(QuietTicksTest, TheManagerAnswersTheLeastOfItsWidgets) {
    Load(R"xml(<animation name="long"><wait-for time="20"/></animation>
            <animation name="short"><wait-for time="5"/></animation>
            <animation name="busy"><wait-for cond="0"/></animation>)xml");
    EXPECT_EQ(manager.QuietTicks(), kForever) << "an empty tree";
    AnimationWidget outer(L"long", 0, 0, false), inner(L"short", 0, 0, false);
    manager.AddWidget(&outer);
    EXPECT_EQ(manager.QuietTicks(), 19);
    outer.AddWidget(&inner);
    EXPECT_EQ(manager.QuietTicks(), 4);

    AnimationWidget owner(0, 0, nullptr, 1.0f), busy(L"busy", 0, 0, false);
    owner.AddWidget(&busy);
    manager.AddWidget(&owner);
    EXPECT_EQ(manager.QuietTicks(), 0);
    struct PausedOwner : WidgetContainer {
        bool IsPaused() const override { return true; }
    } paused;
    busy.SetPauseOwner(&paused, true);
    EXPECT_EQ(manager.QuietTicks(), 4);
    busy.SetPauseOwner(nullptr, true);
    manager.RemoveAllWidgets(false, false);
    outer.RemoveAllWidgets(false, false);
    owner.RemoveAllWidgets(false, false);
}

// The default answer follows the class: one that adds nothing to Update is quiet once a tick has
// shown so, one that acts in Update is busy unless it answers for itself.
TEST_F(QuietTicksTest, AWidgetThatActsInUpdateIsBusyUnlessItAnswers) {
    struct Acting : Widget {
        int ticks = 0;
        void Update() override { ++ticks; }
    };
    struct Answering : Acting {
        int OwnQuietTicks() const override { return 7; }
    };
    Widget plain;
    Acting acting;
    Answering answering;
    const struct {
        const char* name;
        Widget* widget;
        int answer;  // after a tick
    } rows[] = {{"plain", &plain, kForever}, {"acting", &acting, 0}, {"answering", &answering, 7}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        manager.AddWidget(row.widget);
        Tick();
        EXPECT_EQ(manager.QuietTicks(), row.answer);
        manager.RemoveWidget(row.widget);
    }
    EXPECT_EQ(acting.ticks, 1);
}

}  // namespace
