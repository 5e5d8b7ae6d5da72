#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// A library of the given animations, what the scripts print, and a manager to play them in.
struct ScriptTest : testing::Test {
    SavedScriptTables tables;
    TempFolder folder;
    WidgetManager manager{nullptr};
    std::vector<std::string> printed;

    ScriptTest() {
        tables.SetOutputSink(
            [this](ScriptOutputKind, const std::wstring& text) { printed.push_back(WideToNarrow(text)); });
    }
    ~ScriptTest() override { manager.RemoveAllWidgets(false, false); }
    void Load(const std::string& animations) {
        WriteFile(folder / "a.xml", "<animations>" + animations + "</animations>");
        AnimationStats(false, nullptr, "a.xml", folder.str());
    }
    void Tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) manager.UpdateFrameSmooth(1.0f);
    }
};

// A click anywhere ends a wait that listens for clicks: "clicked" becomes true and "timed_out"
// false, and the widget stops listening.
TEST_F(ScriptTest, AClickEndsAWaitThatListens) {
    Load(R"xml(<animation name="main">
        <wait-for click="true" time="100" clicked="hit" timed_out="late"/>
        <print message="literal(resumed)"/>
        <wait-for/>
      </animation>)xml");
    AnimationWidget widget(L"main", 0, 0, false);
    manager.AddWidget(&widget);
    Tick(3);
    EXPECT_TRUE(widget.IsClickListening());
    manager.MouseDown(500, 500, 1);
    manager.MouseUp(500, 500, 1);
    EXPECT_EQ(printed, std::vector<std::string>{"resumed"});
    EXPECT_TRUE(widget.FindVariable(L"hit")->ToBool());
    EXPECT_FALSE(widget.FindVariable(L"late")->ToBool());
    EXPECT_FALSE(widget.IsClickListening());
    manager.RemoveWidget(&widget);
}

// A mouse wait on a spawned button ends with that button's own callback, not another's.
TEST_F(ScriptTest, AButtonWaitEndsOnlyForItsButton) {
    Load(R"xml(<animation name="main">
        <play animation="button" id="ok" remove="false"/>
        <play animation="button" id="cancel" remove="false"/>
        <wait-for event="mouse_up" id="ok"/>
        <print message="literal(ok released)"/>
      </animation>
      <animation name="button"><persist/></animation>)xml");
    AnimationWidget widget(L"main", 0, 0, false);
    manager.AddWidget(&widget);
    DynamicWidget* ok = widget.FindVariable(L"ok")->ToWidget();
    DynamicWidget* cancel = widget.FindVariable(L"cancel")->ToWidget();
    ASSERT_EQ(ok->GetListener(), &widget);
    widget.OnButtonRelease(cancel->m_id);
    widget.OnButtonPress(ok->m_id);
    EXPECT_TRUE(printed.empty());
    widget.OnButtonRelease(ok->m_id);
    EXPECT_EQ(printed, std::vector<std::string>{"ok released"});
    widget.RemoveSpawnedObjects(false);
    manager.RemoveWidget(&widget);
    delete ok;
    delete cancel;
}

// A misspelt property still reads false, and is named once, with the file and line of the script
// text that first reads it: later reads of the same name say nothing more. A "[ ]" read says
// nothing: its key is as often a script variable not defined yet.
TEST_F(ScriptTest, AnUnknownPropertyIsNamedOnceWithItsLine) {
    WidgetScriptObjects objects;
    tables.SetScriptObjects(&objects);
    AnimationStats(false, nullptr, "misspelt_property.xml", std::string(CORVANE_FIXTURES) + "/ui/");
    AnimationWidget widget(L"main", 0, 0, false);
    manager.AddWidget(&widget);
    Tick(2);
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "AnimationWidget: no object knows the property 'opactiy' read on line 5 of "
                           "'misspelt_property.xml'; it reads false",
                           "AnimationWidget: no object knows the property 'heigth' read on line 9 of "
                           "'misspelt_property.xml'; it reads false",
                       }));
    EXPECT_EQ(widget.FindVariable(L"good")->ToReal(), 1.0f);
    EXPECT_FALSE(widget.FindVariable(L"bad")->ToBool());
    EXPECT_EQ(widget.FindVariable(L"again")->ToInt(), 1);
    EXPECT_FALSE(widget.FindVariable(L"indexed")->ToBool());
    DynamicWidget* spawned = widget.FindVariable(L"w")->ToWidget();
    widget.RemoveSpawnedObjects(false);
    manager.RemoveWidget(&widget);
    delete spawned;
    tables.SetScriptObjects(nullptr);
}

// CallAnimation runs at once on an idle widget, and on a busy one only after the script and its
// open blocks; LaunchAnimation stops a persisting widget first.
TEST_F(ScriptTest, CallWaitsForABusyWidgetAndLaunchEndsPersisting) {
    Load(R"xml(<animation name="main">
        <loop count="2"><print message="literal(body)"/><wait-for time="1"/></loop>
        <print message="literal(main ends)"/>
        <persist/>
        <print message="literal(never)"/>
      </animation>
      <animation name="extra"><print message="literal(extra)"/></animation>)xml");
    AnimationWidget idle(0, 0, nullptr, 1.0f);
    manager.AddWidget(&idle);
    idle.CallAnimationByName(L"extra");
    EXPECT_EQ(printed, std::vector<std::string>{"extra"});
    printed.clear();
    AnimationWidget busy(L"main", 0, 0, false);
    manager.AddWidget(&busy);
    busy.CallAnimationByName(L"extra");
    Tick(3);
    EXPECT_EQ(printed, (std::vector<std::string>{"body", "body", "main ends"})) << "persisting holds the call";
    EXPECT_EQ(busy.GetWaitState(), AnimationWidget::kPersisting);
    busy.LaunchAnimationByName(L"extra");
    EXPECT_EQ(printed.back(), "extra");
    EXPECT_TRUE(busy.IsScriptDone());
    EXPECT_TRUE(busy.RestartIfCurrent(L"main"));
    EXPECT_FALSE(busy.RestartIfCurrent(L"extra"));
    EXPECT_EQ(printed.back(), "body");
    manager.RemoveWidget(&idle);
    manager.RemoveWidget(&busy);
}

// A script that replaces the script running the command, from inside that command, finishes the
// command on the old record (still held) and goes on with the new one.
TEST_F(ScriptTest, ReplacingTheRunningScriptFromItsOwnCommandIsSafe) {
    Load(R"xml(<animation name="main">
        <play-in id="self" animation="second" note="literal(from main)"/>
        <print message="literal(never: main was replaced)"/>
      </animation>
      <animation name="second"><print message="note"/></animation>)xml");
    AnimationWidget widget(L"main", 0, 0, false);
    manager.AddWidget(&widget);
    // The library is read again meanwhile: the widget keeps the records it plays.
    Load(R"xml(<animation name="second"><print message="literal(new second)"/></animation>)xml");
    Tick();
    EXPECT_EQ(printed, std::vector<std::string>{"from main"});
    widget.PlayAnimationByName(L"second");
    EXPECT_EQ(printed.back(), "new second");
    manager.RemoveWidget(&widget);
}

// "define" keeps where its variable lives from one run to the next: the place must follow the
// variable when it is removed and made again, or when other names come and go.
TEST_F(ScriptTest, DefineFollowsItsVariableAcrossRemovals) {
    Load(R"xml(<animation name="main">
        <define n="1"/>
        <loop count="3">
          <define n="n * 2"/>
          <print message="n"/>
          <define other="n"/>
          <undefine name="other"/>
          <undefine name="n"/>
          <define n="3"/>
        </loop>
      </animation>)xml");
    AnimationWidget widget(L"main", 0, 0, false);
    manager.AddWidget(&widget);
    EXPECT_EQ(printed, (std::vector<std::string>{"2", "6", "6"}));
    EXPECT_EQ(widget.FindVariable(L"n")->ToInt(), 3);
    EXPECT_EQ(widget.FindVariable(L"other"), nullptr);
    manager.RemoveWidget(&widget);
}

// The interpreter reads its own attributes by keys found at load; a command of more attributes
// than the keys' table holds finds them by name, with the same result.
TEST_F(ScriptTest, KeyedAttributesReadAsNamedOnes) {
    std::string many;
    for (int i = 0; i < 300; ++i) many += " a" + std::to_string(1000 + i) + "=\"" + std::to_string(i) + "\"";
    Load(R"xml(<animation name="main">
        <print message="literal(few)"/>
        <wait-for time="0"/>
        <print)xml" + many + R"xml( message="literal(many)"/>
        <wait-for)xml" + many + R"xml( time="0"/>
        <if)xml" + many + R"xml( cond="1"><print message="literal(cond)"/></if>
        <print message="literal(end)"/>
      </animation>)xml");
    AnimationWidget widget(L"main", 0, 0, false);
    manager.AddWidget(&widget);
    EXPECT_EQ(printed, (std::vector<std::string>{"few", "many", "cond", "end"}));
    manager.RemoveWidget(&widget);
}

// Nesting deeper than the frames a widget holds in itself: blocks, loops and calls run, wait,
// continue and break as shallow ones do, and a script queued from the deepest point runs after the
// running one ends.
TEST_F(ScriptTest, DeepNestingRunsAsShallowNesting) {
    Load(R"xml(<animation name="main">
        <define outer="0" leaves="0"/>
        <loop count="2">
          <define outer="outer + 1"/>
          <for name="i" from="0" to="3">
            <for name="s" from="10" cond="s &lt; 30" step="s + 10">
              <if cond="1"><if cond="1"><if cond="1">
                <call animation="leaf"/>
                <wait-for time="1"/>
                <if cond="i == 1"><continue/></if>
                <if cond="i == 2"><break/></if>
                <print message="format(literal(%d %d %d), outer, i, s)"/>
              </if></if></if>
            </for>
          </for>
        </loop>
        <print message="literal(main ends)"/>
      </animation>
      <animation name="leaf">
        <if cond="1"><if cond="1">
          <define leaves="leaves + 1"/>
          <load-after animation="queued" if="leaves == 1"/>
        </if></if>
      </animation>
      <animation name="queued"><print message="literal(queued)"/></animation>)xml");
    AnimationWidget widget(L"main", 0, 0, false);
    manager.AddWidget(&widget);
    Tick(12);
    EXPECT_EQ(printed, (std::vector<std::string>{"1 0 10", "1 0 20", "2 0 10", "2 0 20", "main ends", "queued"}));
    EXPECT_EQ(widget.FindVariable(L"leaves")->ToInt(), 10);
    EXPECT_TRUE(widget.IsScriptDone());
    manager.RemoveWidget(&widget);
}

// A script deeper than the widget's own frames that replaces itself, and one that stops itself,
// leave nothing behind to run.
TEST_F(ScriptTest, DeepScriptsReplaceAndStopThemselves) {
    Load(R"xml(<animation name="main">
        <loop><loop><loop>
          <if cond="1"><if cond="1"><if cond="1"><if cond="1">
            <print message="literal(deep)"/>
            <play-in id="self" animation="after"/>
            <print message="literal(never: replaced)"/>
          </if></if></if></if>
        </loop></loop></loop>
      </animation>
      <animation name="after">
        <loop count="1"><loop count="1"><loop count="1">
          <if cond="1"><if cond="1"><if cond="1"><if cond="1">
            <print message="literal(after)"/>
            <stop/>
            <print message="literal(never: stopped)"/>
          </if></if></if></if>
        </loop></loop></loop>
      </animation>)xml");
    AnimationWidget widget(L"main", 0, 0, false);
    manager.AddWidget(&widget);
    Tick(2);
    EXPECT_EQ(printed, (std::vector<std::string>{"deep", "after"}));
    EXPECT_TRUE(widget.IsScriptDone());
    widget.PlayAnimationByName(L"main");
    EXPECT_EQ(printed, (std::vector<std::string>{"deep", "after", "deep", "after"}));
    manager.RemoveWidget(&widget);
}

}  // namespace
