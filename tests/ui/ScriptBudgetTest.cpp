#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// Each widget counts its steps in "steps"; the last of the tree steps once an update.
constexpr char kLast[] = R"xml(<animation name="last"><define steps="0"/>
    <loop><define steps="steps + 1"/><wait-for time="1"/></loop></animation>)xml";

struct CrowdCase {
    const char* name;
    int busy;  // widgets before the last one
    const char* script;
    bool stepping;  // their scripts step now and then
};
void PrintTo(const CrowdCase& c, std::ostream* os) { *os << c.name; }

const CrowdCase kCrowds[] = {
    // Each takes a run's whole budget in every update: two take the update's.
    {"two_endless_loops", 2, R"xml(<define steps="1"/><loop><define n="1"/></loop>)xml", false},
    // Each within its own budget, together half as much again as one update's.
    {"three_hundred_steps_of_a_thousand", 299, R"xml(<define steps="0"/>
        <loop><define steps="steps + 1"/><loop count="1000"><define n="1"/></loop><wait-for time="1"/></loop>)xml", true},
};

class ScriptBudgetTest : public testing::TestWithParam<CrowdCase> {
protected:
    SavedScriptTables tables;
    TempFolder folder;
    WidgetManager manager{nullptr};
    std::vector<std::unique_ptr<AnimationWidget>> widgets;

    ScriptBudgetTest() { tables.SetOutputSink([](ScriptOutputKind, const std::wstring&) {}); }
    ~ScriptBudgetTest() override { manager.RemoveAllWidgets(false, false); }
    static int Steps(const AnimationWidget& widget) {
        const auto it = widget.GetVariables().find(L"steps");
        return it == widget.GetVariables().end() ? 0 : it->second.ToInt();
    }
};

// However much the scripts before it spend, the last one of the tree goes on within a few updates,
// and every one of them steps: the updates take turns through the tree.
TEST_P(ScriptBudgetTest, EveryScriptGoesOnWhateverRunsBeforeIt) {
    const CrowdCase& c = GetParam();
    WriteFile(folder / "a.xml", std::string("<animations><animation name=\"busy\">") + c.script + "</animation>" +
                                    kLast + "</animations>");
    AnimationStats(false, nullptr, "a.xml", folder.str());
    for (int i = 0; i <= c.busy; ++i) {
        widgets.push_back(std::make_unique<AnimationWidget>(i < c.busy ? L"busy" : L"last", 0, 0, false));
        manager.AddWidget(widgets.back().get());
    }
    // Their first steps ran as they came into the tree.
    std::vector<int> before;
    for (const auto& widget : widgets) before.push_back(Steps(*widget));
    constexpr int kUpdates = 10;
    for (int update = 0; update < kUpdates; ++update) {
        manager.UpdateWidgets();
        manager.UpdateFrameSmooth(1.0f);
    }
    EXPECT_GE(Steps(*widgets.back()) - before.back(), kUpdates / 3);
    std::vector<int> idle;
    for (size_t i = c.stepping ? 0 : widgets.size() - 1; i < widgets.size(); ++i)
        if (Steps(*widgets[i]) == before[i]) idle.push_back(int(i));
    EXPECT_TRUE(idle.empty()) << idle.size() << " never stepped, the first " << idle.front();
}

INSTANTIATE_TEST_SUITE_P(Crowds, ScriptBudgetTest, testing::ValuesIn(kCrowds),
                         [](const testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace
