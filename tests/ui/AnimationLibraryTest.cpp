/*
 * Tests of loading scripts into the animation registry and of playing them from it. Each test
 * writes small XML files into a temporary folder, reads them by constructing an AnimationStats,
 * and then looks at the records in gAnimationRegistry or at widgets that play them. The fixture
 * swaps in an empty registry first, so the exact counts hold whatever ran before. Widgets made
 * with new belong to the test: they are taken out of the manager before they are deleted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/StringUtil.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/script/ScriptVocabulary.h"
#include "ui/widgets/WidgetManager.h"

namespace {

std::string Animations(const std::string& body) { return "<animations>" + body + "</animations>"; }

// count animations named prefix0, prefix1 ... each holding one print.
std::string Numbered(const std::string& prefix, int count) {
    // The message is the bare prefix, because the tests only load and count these scripts and do
    // not play them.
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += "<animation name=\"" + prefix + std::to_string(i) + "\"><print message=\"" + prefix + "\"/></animation>";
    }
    return body;
}

struct LibraryTest : testing::Test {
    SavedScriptTables tables;
    TempFolder folder;
    void Write(const std::string& name, const std::string& text) { WriteFile(folder / name, text); }
};

// An include is read after every file listed before it: root, then b and c, then d (which b
// includes). The later reading of "who" wins, and a count covers every file.
TEST_F(LibraryTest, IncludesAreReadBreadthFirstAndCounted) {
    Write("root.xml", Animations("<include file=\"b.xml\"/><include file=\"c.xml\"/>" + Numbered("r", 20)));
    Write("b.xml", Animations("<include file=\"d.xml\"/>" + Numbered("b", 10)));
    Write("c.xml", Animations("<animation name=\"who\"><print message=\"c\"/></animation>" + Numbered("c", 9)));
    Write("d.xml", Animations("<animation name=\"who\"><print message=\"d\"/></animation>"));
    // 20 from root, 10 from b, 1 + 9 from c and 1 from d make 41. With true as the first argument
    // the files are only counted, so the registry is still empty afterwards.
    EXPECT_EQ(AnimationStats(true, nullptr, "root.xml", folder.str()).GetAnimationCount(), 41);
    EXPECT_EQ(gAnimationRegistry.GetCount(), 0u);
    int steps = 0;
    AnimationStats(false, [&] { ++steps; }, "root.xml", folder.str());
    EXPECT_EQ(steps, 41) << "one loading step per animation read";
    EXPECT_EQ(gAnimationRegistry.GetCount(), 40u) << "who is defined twice";
    const auto who = gAnimationRegistry.Find(L"who");
    ASSERT_EQ(who->commands.size(), 1u);
    // The reading order is root, b, c, d, so d's "who" replaces c's. Following each include at
    // once would read d before c and leave "c" here.
    EXPECT_EQ(who->commands[0].Find(L"message")->text, L"d");
}

TEST_F(LibraryTest, CommandsKeepTheirConditionsApartAndTheirChildrenInOrder) {
    Write("a.xml", Animations(R"(<animation name="fade_in">
        <wait-for time="2" if="ready" unless="busy"/>
        <loop count="2"><print message="one"/><print message="two"/></loop>
      </animation>)"));
    AnimationStats(false, nullptr, "a.xml", folder.str());
    const auto record = gAnimationRegistry.Find(L"fade_in");
    ASSERT_EQ(record->commands.size(), 2u);
    const ScriptCommand& wait = record->commands[0];
    ASSERT_NE(wait.GetBuiltIns(), nullptr) << "the command's rows are found at load";
    EXPECT_EQ(std::wstring(wait.GetBuiltIns()->always->name), L"wait-for");
    EXPECT_EQ(wait.GetIf().text, L"ready");
    EXPECT_EQ(wait.GetUnless().text, L"busy");
    EXPECT_FALSE(wait.Has(L"if"));
    EXPECT_FALSE(wait.Has(L"unless"));
    // Of the three attributes written on the command only time is left, since the two conditions
    // are held apart from the list.
    ASSERT_EQ(wait.GetAttributes().size(), 1u);
    ASSERT_NE(wait.Find(L"time")->program, nullptr) << "compiled once, at load";
    const ScriptCommand& loop = record->commands[1];
    ASSERT_EQ(loop.GetChildren().size(), 2u);
    EXPECT_EQ(loop.GetChildren()[1].Find(L"message")->text, L"two");
}

TEST_F(LibraryTest, AnUnknownNameGetsAnEmptyRecordThatPlaysNothingAndTheLibraryKeepsNone) {
    EXPECT_FALSE(AnimationStats::HasAnimation(L"nowhere"));
    const size_t count = gAnimationRegistry.GetCount();
    std::vector<std::wstring> warnings;
    tables.SetOutputSink([&](ScriptOutputKind, const std::wstring& text) { warnings.push_back(text); });
    // Counts the two callbacks, to tell a script with nothing in it from one that played to its
    // end.
    struct Counting : AnimationWidget {
        int empty = 0, finished = 0;
        Counting() : AnimationWidget(0, 0, nullptr, 1.0f) {}
        void OnScriptEmpty() override { ++empty; }
        void OnAnimationFinished() override { ++finished; }
    } widget;
    widget.PlayAnimationByName(L"nowhere");
    EXPECT_EQ(widget.empty, 1) << "the constructor played the empty name before the override existed";
    EXPECT_EQ(widget.finished, 0);
    EXPECT_EQ(widget.GetCurrentScript()->name, L"nowhere");
    widget.CallAnimationByName(L"nowhere either");
    widget.LaunchAnimationByName(L"nor here");
    EXPECT_FALSE(AnimationStats::HasAnimation(L"nowhere")) << "made-up names must not grow the library";
    EXPECT_EQ(gAnimationRegistry.GetCount(), count);
    // Find gives an empty record for an unknown name, not null, so HasAnimation is the way to ask
    // whether a name was loaded. The count is compared before this call.
    EXPECT_TRUE(gAnimationRegistry.Find(L"nowhere")->commands.empty());
    // The same widget was given three unknown names; only the first, "nowhere", is reported.
    ASSERT_EQ(warnings.size(), 1u) << "told once per widget";
    EXPECT_NE(warnings[0].find(L"'nowhere'"), std::wstring::npos) << WideToNarrow(warnings[0]);
}

// A file that is missing or broken off is passed over, and what was read before stays.
TEST_F(LibraryTest, MissingAndDamagedFilesLoseNothingElse) {
    std::vector<std::wstring> warnings;
    tables.SetOutputSink([&](ScriptOutputKind, const std::wstring& text) { warnings.push_back(text); });
    // Keeps the expected parse errors of the cut file quiet; the previous handler goes back as
    // soon as the load is over.
    const ParserErrorHandler previousHandler = SetParserErrorHandler([](const std::wstring&, const std::wstring&) {});
    Write("root.xml", Animations("<include file=\"gone.xml\"/><include file=\"cut.xml\"/>" + Numbered("r", 2)));
    Write("cut.xml", "<animations><animation name=\"half\"><print message=\"a\"/><print message=");
    AnimationStats(false, nullptr, "root.xml", folder.str());
    SetParserErrorHandler(previousHandler);
    tables.SetOutputSink(nullptr);
    EXPECT_TRUE(AnimationStats::HasAnimation(L"r0"));
    EXPECT_TRUE(AnimationStats::HasAnimation(L"r1"));
    ASSERT_TRUE(AnimationStats::HasAnimation(L"half"));
    // The file breaks off inside the second print, so "half" keeps the one command that was
    // complete.
    EXPECT_EQ(gAnimationRegistry.Find(L"half")->commands.size(), 1u);
}

// A script that makes widgets in a loop without waiting, each of which does the same, is cut off
// by the command budget of the update and by the widget bound: the program goes on.
TEST_F(LibraryTest, ASpawnFloodIsBounded) {
    // A loop without a count has no end, and nothing in it waits, so only the limits can stop it.
    Write("flood.xml", Animations(R"(<animation name="flood"><loop><spawn animation="flood"/></loop></animation>)"));
    AnimationStats(false, nullptr, "flood.xml", folder.str());
    std::vector<std::wstring> warnings;
    tables.SetOutputSink([&](ScriptOutputKind, const std::wstring& text) { warnings.push_back(text); });
    // The widget bound covers every live widget in the process, so it is set relative to those
    // already there: this test may add about 50.
    tables.SetLimits({.commandsPerRun = 500, .widgets = LiveWidgets().Size() + 50});
    {
        WidgetManager manager(nullptr);
        auto* root = new AnimationWidget(L"flood", 0, 0, false);
        manager.AddWidget(root);
        for (int tick = 0; tick < 3; ++tick) manager.UpdateFrameSmooth(1.0f);
        EXPECT_LE(LiveWidgets().Size(), GetScriptLimits().widgets);
        manager.RemoveAllWidgets(false, false);
        // Without an application nothing frees removed widgets: free the whole tree here.
        std::vector<Widget*> tree{root};
        // Walks by index because the vector grows inside the loop, which would invalidate
        // iterators. Parents land before their children, so the reverse pass below deletes
        // children first.
        for (size_t i = 0; i < tree.size(); ++i) {
            for (Widget* child : tree[i]->GetChildren()) tree.push_back(child);
        }
        for (auto it = tree.rbegin(); it != tree.rend(); ++it) delete *it;
    }
    tables.SetLimits(ScriptLimits());
    // The sink holds a reference to the local vector, so it is taken off before that vector goes.
    tables.SetOutputSink(nullptr);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find(L"makes no more widgets"), std::wstring::npos) << WideToNarrow(warnings[0]);
}

// The loading thread fills the library while the main thread plays scripts from it and builds
// widgets (scripts/tsan ui runs this under ThreadSanitizer).
TEST_F(LibraryTest, LoadsOnAThreadWhileTheMainThreadPlays) {
    std::string body;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        body += "<animation name=\"s" + n + "\"><define v=\"" + n + " * 2\"/><loop count=\"2\"><define w=\"v + 1\"/>"
                "</loop><wait-for time=\"1\"/></animation>";
    }
    Write("big.xml", Animations(body));
    WidgetManager manager(nullptr);
    // Written by the loader and read by the main thread, so a plain bool would itself be a data
    // race.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        AnimationStats(false, nullptr, "big.xml", folder.str());
        done = true;
    });
    std::vector<AnimationWidget*> widgets;
    // Runs until the load is over, and for at least 20 rounds even if the loader finishes first. A
    // name that is not loaded yet just plays an empty script.
    for (int round = 0; !done || round < 20; ++round) {
        auto* widget = new AnimationWidget(L"s" + std::to_wstring(round % 300), 0, 0, false);
        widgets.push_back(widget);
        manager.AddWidget(widget);
        manager.UpdateFrameSmooth(1.0f);
    }
    // From here on s299 is sure to be in the registry, which the exact check below relies on.
    loader.join();
    auto* last = new AnimationWidget(L"s299", 0, 0, false);
    widgets.push_back(last);
    manager.AddWidget(last);
    // s299 sets v to 299 * 2 = 598 and w to 599. Both are set before the script's first wait, so
    // no update is needed after AddWidget.
    EXPECT_EQ(last->FindVariable(L"w")->ToInt(), 599);
    manager.RemoveAllWidgets(false, false);
    for (AnimationWidget* widget : widgets) delete widget;
}

}  // namespace
