// The asset collector over small libraries: what each command adds, how variables, conditions,
// loops and sub-animations steer the walk, the per-record cache, and walks that must end.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AssetCollector.h"
#include "ui/script/ScriptOutput.h"
#include "ui/script/ScriptVocabulary.h"

namespace {

using Names = std::set<std::wstring>;

// Definitions under a dynamic folder are listed without loading anything, so a pattern has
// something to match and no loader is needed.
const char* const kAssetList = R"x(<assets><dynamic path="dyn"/><game/>
<image path="images/dyn" name="hat"/>
<image path="images/shop" name="shelf"/>
<sound path="sounds/dyn" name="step"/>
<track path="music/dyn" name="tune"/>
</assets>)x";

struct CollectorTest : testing::Test {
    SavedScriptTables tables;
    TempFolder folder;
    std::vector<std::wstring> warnings;

    CollectorTest() {
        AssetManager::ForgetAll();
        WriteFile(folder / "properties/assets.xml", kAssetList);
        WorkingFolder here(folder.path());
        AssetManager(false).Load();
        tables.SetOutputSink([this](ScriptOutputKind kind, const std::wstring& text) {
            if (kind == ScriptOutputKind::kWarning) warnings.push_back(text);
        });
    }
    ~CollectorTest() override { AssetManager::ForgetAll(); }
    // Read as the game reads it, with the registered vocabularies (here one that knows the
    // test's "collect"): the commands are then offered to the hooks only where the collector
    // asks for every one.
    void Load(const std::string& animations) {
        WriteFile(folder / "a.xml", "<animations>" + animations + "</animations>");
        static constexpr ScriptVerb kRows[] = {
            {L"collect", ScriptGroup::kAlways, [](ScriptCall&) { return ScriptOutcome::kNext; }}};
        static const ScriptVocabulary kTestVocabulary(L"collector-test", {kRows});
        ScriptVocabularies registered;
        registered.Register(kTestVocabulary);
        AnimationStats(false, nullptr, "a.xml", folder.str(), &registered);
    }
    AssetSet Collect(const std::wstring& name = L"main", const VariableMap* variables = nullptr) {
        AssetSet set;
        CollectAnimationAssetsByName(name, set, variables);
        return set;
    }
};

struct CollectCase {
    const char* name;
    const char* library;  // "main" is collected
    Names images, sounds, tracks;
};
void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.name; }

const CollectCase kCollectCases[] = {
    {"CommandsNameTheirAssets",
     R"x(<animation name="main"><add image="a"/><set id="self" image="image(b)"/><add-button type="btn" image="face"/>
        <sound name="c"/><start-soundloop name="hum"/><play-track name="theme"/><wait-for time="1000"/></animation>)x",
     {L"a", L"b", L"btn", L"face"}, {L"c", L"hum"}, {L"theme"}},
    {"RequiresWithoutPattern",
     R"x(<animation name="main"><requires image="i" sound="s" track="t" pattern=""/></animation>)x",
     {L"i"}, {L"s"}, {L"t"}},
    {"RequiresWithPattern",
     R"x(<animation name="main"><requires image="i" pattern="dyn/"/></animation>)x",
     {L"i", L"hat"}, {L"step"}, {L"tune"}},
    {"FalseConditionsAddNothing",
     R"x(<animation name="main"><if cond="0"><add image="no1"/></if><unless cond="1"><add image="no2"/></unless>
        <add image="no3" if="0"/><sound name="no4" unless="1"/><if cond="1"><add image="yes"/></if></animation>)x",
     {L"yes"}, {}, {}},
    {"CountedLoopsSeeTheirVariables",
     R"x(<animation name="main"><define i="0"/>
        <loop count="3"><define i="i + 1"/><add image="f + i"/></loop></animation>)x",
     {L"f1", L"f2", L"f3"}, {}, {}},
    {"LoopsWithoutAPositiveCountRunOnce",
     R"x(<animation name="main"><define n="0"/>
        <loop count="-4"><define n="n + 1"/></loop><loop count="0"><define n="n + 1"/></loop>
        <loop cond="0"><define n="n + 1"/></loop><loop><define n="n + 1"/></loop>
        <add image="runs + n"/></animation>)x",
     {L"runs4"}, {}, {}},
    {"BreakEndsALoop",
     R"x(<animation name="main"><define k="0"/>
        <loop count="9"><define k="k + 1"/><if cond="k == 2"><break/></if></loop>
        <add image="k + k"/><add image="stop + k"/></animation>)x",
     {L"4", L"stop2"}, {}, {}},
    {"VariablesOfDefineAndAssign",
     R"x(<animation name="main"><define pic="one"/><assign name="pic2" value="two"/><add image="pic"/>
        <add image="pic2"/><undefine name="pic"/><add image="pic"/></animation>)x",
     {L"one", L"two", L"pic"}, {}, {}},
    {"StopEndsTheWalk",
     R"x(<animation name="main"><add image="before"/><stop/><add image="after"/></animation>)x",
     {L"before"}, {}, {}},
    {"CallRunsInTheWalk",
     R"x(<animation name="main"><call animation="sub" pic="given"/></animation>
        <animation name="sub"><add image="pic"/><sound name="sub_sound"/></animation>)x",
     {L"given"}, {L"sub_sound"}, {}},
    // "x", "y", "depth" and "remove" place a played or overlaid widget and are not its parameters;
    // a spawned one takes them all.
    {"SubAnimationsTakeTheirParameters",
     R"x(<animation name="main"><define x="outer"/>
        <play animation="child" x="inner" pic="play_"/><overlay animation="child" x="inner" pic="overlay_"/>
        <spawn animation="child" x="inner" pic="spawn_"/><play animation="nowhere" pic="lost"/></animation>
        <animation name="child"><add image="pic + x"/><sound name="child"/></animation>)x",
     {L"play_outer", L"overlay_outer", L"spawn_inner"}, {L"child"}, {}},
    {"SelfSpawningAndChainsEnd",
     R"x(<animation name="main"><add image="a"/><spawn animation="main"/><play animation="b"/></animation>
        <animation name="b"><add image="b"/><overlay animation="main"/><spawn animation="b"/><play animation="c"/></animation>
        <animation name="c"><add image="c"/><play animation="b"/><play animation="main"/></animation>)x",
     {L"a", L"b", L"c"}, {}, {}},
};

class CollectCases : public CollectorTest, public testing::WithParamInterface<CollectCase> {};

TEST_P(CollectCases, Collect) {
    Load(GetParam().library);
    const AssetSet set = Collect();
    EXPECT_EQ(set.m_images, GetParam().images);
    EXPECT_EQ(set.m_sounds, GetParam().sounds);
    EXPECT_EQ(set.m_tracks, GetParam().tracks);
    EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : WideToNarrow(warnings[0]));
    EXPECT_FALSE(AnimationStats::HasAnimation(L"nowhere")) << "a name the library lacks makes no record";
}

INSTANTIATE_TEST_SUITE_P(Scripts, CollectCases, testing::ValuesIn(kCollectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the collector records, the rows of the built-in commands say: every attribute a row gives
// for an image, a sound or a track names one, and a row's child animation is walked.
TEST_F(CollectorTest, EveryRowsAssetAttributesAreCollected) {
    using Slot = std::pair<const wchar_t*, Names AssetSet::*>;
    int checked = 0;
    for (const ScriptVerb* row : BuiltInScriptVocabulary().GetRows()) {
        const std::string name = WideToNarrow(row->name);
        const ScriptAssetNames& names = row->assets;
        for (const auto& [attribute, set] : {Slot{names.image, &AssetSet::m_images}, Slot{names.sound, &AssetSet::m_sounds},
                                             Slot{names.track, &AssetSet::m_tracks}}) {
            if (!attribute) continue;
            Load("<animation name=\"main\"><" + name + " " + WideToNarrow(attribute) + "=\"named\"/></animation>");
            EXPECT_TRUE((Collect().*set).contains(L"named")) << name << " " << WideToNarrow(attribute);
            ++checked;
        }
        if (names.animation != ChildAnimation::kNone) {
            Load("<animation name=\"main\"><" + name + " animation=\"child\"/></animation>"
                 "<animation name=\"child\"><add image=\"inner\"/></animation>");
            EXPECT_EQ(Collect().m_images, Names{L"inner"}) << name;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 9) << "add-button, sound, start-soundloop, play-track, requires (2), play, spawn, overlay";
    EXPECT_TRUE(warnings.empty());
}

TEST_F(CollectorTest, AnUnknownNameAddsNothingAndMakesNoRecord) {
    AssetSet set;
    set.m_images = {L"kept"};
    CollectAnimationAssetsByName(L"nowhere", set, nullptr);
    EXPECT_EQ(set.m_images, Names{L"kept"});
    EXPECT_FALSE(set.IsCollected());
    EXPECT_FALSE(AnimationStats::HasAnimation(L"nowhere"));
}

// The first request without variables walks the record into its cache; later ones merge the
// cache; a request with variables walks again and leaves the cache alone; a new definition of the
// name starts with an empty cache.
TEST_F(CollectorTest, TheCacheIsWalkedOnceUntilTheRecordIsReplaced) {
    Load(R"x(<animation name="main"><add image="x"/><sound name="s"/></animation>)x");
    EXPECT_EQ(Collect().m_images, Names{L"x"});
    const auto record = gAnimationRegistry.Find(L"main");
    EXPECT_TRUE(record->assets.IsCollected());
    record->commands.clear();  // a second walk would find nothing

    AssetSet second;
    second.m_images = {L"earlier"};
    CollectAnimationAssetsByName(L"main", second, nullptr);
    EXPECT_EQ(second.m_images, (Names{L"earlier", L"x"}));
    EXPECT_EQ(second.m_sounds, Names{L"s"});

    const VariableMap variables{{L"v", PropertyValue(1)}};
    EXPECT_TRUE(Collect(L"main", &variables).m_images.empty()) << "walked afresh";
    EXPECT_EQ(record->assets.m_images, Names{L"x"});

    Load(R"x(<animation name="main"><add image="y"/></animation>)x");
    EXPECT_EQ(Collect().m_images, Names{L"y"});
}

// Variables given by the caller are seen by the script; "stop" aimed at a widget acts on none.
TEST_F(CollectorTest, CallersVariablesReachTheWalk) {
    Load(R"x(<animation name="main"><add image="level + _bg"/><stop id="self"/></animation>)x");
    const VariableMap variables{{L"level", PropertyValue(std::wstring(L"shop"))}};
    const AssetSet set = Collect(L"main", &variables);
    EXPECT_TRUE(set.m_images.contains(L"shop_bg"));
    EXPECT_TRUE(set.IsCollected());
}

// A played script gives up after commandsPerRun commands and goes on at the next update; a walk
// has no next update, so it goes on at once, up to its own bound.
TEST_F(CollectorTest, ALongWalkIsNotCutByTheUpdateBudget) {
    Load(R"x(<animation name="main"><loop count="200"><add image="frame"/></loop><sound name="after"/></animation>)x");
    tables.SetLimits({.commandsPerRun = 50});
    EXPECT_EQ(Collect().m_sounds, Names{L"after"});
    EXPECT_TRUE(warnings.empty());

    gAnimationRegistry.Find(L"main")->assets = AssetSet();
    tables.SetLimits({.commandsPerRun = 50, .dryRunCommands = 100});
    EXPECT_TRUE(Collect().m_sounds.empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              L"AssetCollector: the walk of 'main' ran past 100 commands; the assets it names later are not collected");
}

// A script that asks for a collection mid-run keeps its own budget: the walk's commands are not
// counted against it.
TEST_F(CollectorTest, AWalkInsideARunningScriptKeepsItsOwnBudget) {
    Load(R"x(<animation name="long"><loop count="200"><add image="frame"/></loop><sound name="after"/></animation>
        <animation name="asker"><loop count="30"><print message="busy"/></loop><collect/><print message="done"/></animation>)x");
    tables.SetLimits({.commandsPerRun = 100});
    struct Asker final : AnimationWidget {
        AssetSet set;
        Asker() : AnimationWidget(L"asker", 0, 0, false) { AskForEveryCommand(); }
        int ExecuteCustomCommand(const ScriptCommand& command) override {
            if (command.GetName() != L"collect") return kNotHandled;
            CollectAnimationAssetsByName(L"long", set, nullptr);
            return kHandledGoOn;
        }
    } asker;
    asker.RunScript(false);
    EXPECT_EQ(asker.set.m_sounds, Names{L"after"});
    EXPECT_TRUE(asker.IsScriptDone());
    EXPECT_EQ(asker.GetWaitState(), AnimationWidget::kNotWaiting);
    EXPECT_TRUE(warnings.empty());
}

// A chain of distinct animations deeper than the walk allows stops with a warning instead of
// running off the stack.
TEST_F(CollectorTest, AVeryLongChainStopsWithAWarning) {
    std::string library;
    for (int i = 0; i < 40; ++i) {
        library += "<animation name=\"c" + std::to_string(i) + "\"><add image=\"c" + std::to_string(i) +
                   "\"/><play animation=\"c" + std::to_string(i + 1) + "\"/></animation>";
    }
    Load(library);
    const AssetSet set = Collect(L"c0");
    EXPECT_TRUE(set.m_images.contains(L"c31"));
    EXPECT_FALSE(set.m_images.contains(L"c32"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], L"AssetCollector: 'c32' is reached through 32 nested animations; its assets are not collected");
}

}  // namespace
