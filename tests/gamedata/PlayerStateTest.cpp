/*
 * Checks how a player's state follows the game's levels: it takes its own copies of them, counts
 * metrics in whichever level is current, answers script expressions, and makes the asset manager
 * load and drop images when the level changes. A state copies the levels present when it is
 * constructed, so the tests create GameLevels first and the state after it. The current player is
 * process-wide, set by MakeCurrent and read back through CurrentPlayerState and CurrentShopLevel.
 * The asset tests replace the image loader with one that only records names, so they can compare
 * what a level change asked for.
 */
#include "gamedata/PlayerState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "GamedataTestFiles.h"
#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "data/ExpressionEvaluator.h"
#include "render/ImageAssets.h"
#include "render/ImageSurface.h"
#include "support/ScriptTables.h"
#include "ui/script/AnimationLibrary.h"

namespace {

// Metric "x" is 1 in "a", 2 in "b" and absent from "c", which makes the starting total 3. Only "a"
// has a day.
const char kLevels[] = R"(<levels>
<level name="a" day="3"><metric name="x" value="1"/><tiles>o</tiles></level>
<level name="b"><metric name="x" value="2"/><tiles>o</tiles></level>
<level name="c"><tiles>o</tiles></level>
</levels>)";

TEST(PlayerStateTest, MetricsCountInTheCurrentLevel) {
    GameLevels levels(kLevels);
    CorvanePlayerState state;
    EXPECT_EQ(state.GetMetric(L"x"), 0) << "no current level";
    // Without a current level there is nowhere to count, so the 5 is dropped; the total below
    // would be 8 otherwise.
    state.SetMetric(L"x", 5, true);
    EXPECT_EQ(state.GetMetricTotal(L"x"), 3) << "1 + 2 + none; nothing changed without a current level";

    state.SetCurrentLevel(L"c");
    // The last argument chooses between adding and replacing: 5 added twice gives 10, and the
    // later call with false sets 4 instead of making 14.
    state.SetMetric(L"y", 5, true);
    state.SetMetric(L"y", 5, true);
    EXPECT_EQ(state.GetMetric(L"y"), 10);
    state.SetMetric(L"y", 4, false);
    EXPECT_EQ(state.GetMetric(L"y"), 4);
    // "c" has no "x" yet, so the first addition starts from 0 and lands exactly on INT_MAX; the
    // second would pass it and is held there.
    state.SetMetric(L"x", INT_MAX, true);
    state.SetMetric(L"x", 1, true);
    EXPECT_EQ(state.GetMetric(L"x"), INT_MAX) << "a sum stops at the int range";
    // The total is 1 + 2 + INT_MAX, so the sum across levels has to stop at the int range as well,
    // not only the sum within one level.
    EXPECT_EQ(state.GetMetricTotal(L"x"), INT_MAX);
    EXPECT_EQ(levels.Get().GetLevel(L"c")->metric.count(L"y"), 0u) << "the player's levels are its own";

    // A name no level has clears the current level and does not keep "c", so the metric "y", which
    // was 4, reads 0 afterwards.
    state.SetCurrentLevel(L"nowhere");
    EXPECT_EQ(state.GetCurrentLevel(), nullptr);
    EXPECT_EQ(state.GetMetric(L"y"), 0);
}

TEST(PlayerStateTest, StartsFromTheGamesLevelsAndShowsThemToScripts) {
    // The first half needs a process without game levels. The ASSERT stops the test if an earlier
    // one left some installed, as the empty state below would then prove nothing.
    ASSERT_EQ(gLevelStats, nullptr);
    {
        CorvanePlayerState early;
        EXPECT_TRUE(early.GetLevels().empty()) << "made before levels.xml was read";
    }
    GameLevels levels(kLevels);
    CorvanePlayerState state;
    ASSERT_NE(state.GetLevel(L"a"), nullptr);
    // The player's level must be a different object from the game's, since progress is written
    // into it.
    EXPECT_NE(state.GetLevel(L"a"), levels.Get().GetLevel(L"a"));

    VariableMap variables;
    // The cast picks the interface base explicitly, so PropertyValue receives a pointer of that
    // type and the evaluator can look up names on the state.
    variables[L"player"] = PropertyValue(static_cast<ExtendedPropertyInterface*>(&state));
    ExpressionEvaluator evaluator(variables);
    EXPECT_EQ(evaluator.Evaluate(L"player.current_level").ToPropertyInterface(), nullptr);
    state.SetCurrentLevel(L"a");
    EXPECT_EQ(evaluator.Evaluate(L"player.current_level.day").ToInt(), 3);
    // A level is reachable by its name whether or not it is current: "a" is current here, and the
    // 2 belongs to "b".
    EXPECT_EQ(evaluator.Evaluate(L"player.level.b.metric.x").ToInt(), 2);
    EXPECT_EQ(evaluator.Evaluate(L"player.other").GetTag(), PropertyValue::kBool);

    EXPECT_EQ(CurrentPlayerState(), nullptr);
    state.MakeCurrent();
    EXPECT_EQ(CurrentPlayerState(), &state);
    {
        // A current player of another class has to read as no current player, because callers of
        // CurrentPlayerState rely on getting the game's own kind.
        BasicPlayerState plain;
        plain.MakeCurrent();
        EXPECT_EQ(CurrentPlayerState(), nullptr) << "not the game's kind of state";
    }
}

// The one way the game reaches the shop being played: the current player's own record of its
// current level, and null wherever a step on the way is missing.
TEST(PlayerStateTest, CurrentShopLevelIsTheCurrentPlayersOwnRecord) {
    GameLevels levels(kLevels);
    EXPECT_EQ(CurrentShopLevel(), nullptr) << "no current player";
    CorvanePlayerState state;
    state.MakeCurrent();
    EXPECT_EQ(CurrentShopLevel(), nullptr) << "no current level";
    state.SetCurrentLevel(L"nowhere");
    EXPECT_EQ(CurrentShopLevel(), nullptr) << "a level nobody has";
    state.SetCurrentLevel(L"a");
    ASSERT_NE(CurrentShopLevel(), nullptr);
    EXPECT_EQ(CurrentShopLevel(), state.GetLevel(L"a")) << "the player's copy, not the game's";
    EXPECT_EQ(CurrentShopLevel()->day, 3);
    // The first state still has "a" as its current level, so the null below comes from the class
    // of the new current player and not from a missing level.
    BasicPlayerState plain;
    plain.MakeCurrent();
    EXPECT_EQ(CurrentShopLevel(), nullptr) << "not the game's kind of state";
}

// Level "alpha" shows "sky" and has "counter" under its name; "beta" shows "beta", has "door" and
// starts with an animation that adds "poster". These images are in a dynamic folder, so only what a
// level asks for is loaded; "backdrop" is not, so the list loads it at once.
const char kAssets[] = R"(<assets><dynamic path="levels"/><game/>
<image path="images/shop" name="backdrop"/>
<image path="images/levels" name="sky"/>
<image path="images/levels/alpha" name="counter"/>
<image path="images/levels/beta" name="beta"/>
<image path="images/levels/beta" name="door"/>
<image path="images/levels" name="poster"/>
<image path="images/levels" name="unrelated"/>
</assets>)";

class LevelAssetsTest : public testing::Test {
protected:
    SavedScriptTables tables;  // the animation library this test fills
    LevelAssetsTest() {
        // The previous kinds and loaders are kept so the destructor can put them back; both
        // settings are process-wide.
        m_previousKinds = GetAssetImageKinds();
        SetAssetImageKinds(&ImageAssetKinds());
        AssetLoaders loaders;
        // Notes each requested name and hands back a blank surface, so no picture files are needed
        // and the order of the requests can be checked.
        loaders.createImage = [this](const ImageDefinition& definition) -> Image* {
            loads.push_back(definition.name);
            return new ImageSurface();
        };
        m_previousLoaders = SetAssetLoaders(loaders);
        // Clears what earlier tests registered before this test's own list is read.
        AssetManager::ForgetAll();
        WriteScratchFile("properties/assets.xml", kAssets);
        WriteScratchFile("a.xml", R"(<animations><animation name="beta_start"><add image="poster"/></animation>
            </animations>)");
        // The asset list is found relative to the working folder, which is switched until the
        // constructor ends. The manager and the animation reader are temporaries; what they read
        // stays behind them, as the tests go on to use it through static calls and level changes.
        WorkingFolder here(ScratchFolder());
        AssetManager(false).Load();
        AnimationStats(false, nullptr, "a.xml", ScratchFolder() + "/");
        loads.clear();  // what the list loads at once
    }
    ~LevelAssetsTest() override {
        // Images are forgotten first, while this test's kinds are still set. The loader captures
        // this, so it has to be uninstalled before the fixture is gone.
        AssetManager::ForgetAll();
        SetAssetLoaders(m_previousLoaders);
        SetAssetImageKinds(m_previousKinds);
    }
    // Asking does not load: "unrelated" is in the asset list, yet the tests expect null for it.
    static bool Resident(const wchar_t* name) { return AssetManager::GetImage(name) != nullptr; }

    std::vector<std::wstring> loads;

private:
    AssetImageKinds* m_previousKinds = nullptr;
    AssetLoaders m_previousLoaders;
};

TEST_F(LevelAssetsTest, ChangingTheLevelSwapsItsAssets) {
    GameLevels levels(R"(<levels><level name="alpha" background="sky"><tiles>o</tiles></level>
        <level name="beta"><tiles>o</tiles></level></levels>)");
    CorvanePlayerState state;
    ASSERT_TRUE(loads.empty());

    state.SetCurrentLevel(L"alpha");
    // The comparison fixes the order too: the image in the level's own folder comes before its
    // background.
    EXPECT_EQ(loads, (std::vector<std::wstring>{L"counter", L"sky"}));
    state.SetCurrentLevel(L"alpha");
    EXPECT_EQ(loads.size(), 2u) << "the current level again loads nothing";

    loads.clear();
    state.SetCurrentLevel(L"beta");
    EXPECT_EQ(loads, (std::vector<std::wstring>{L"beta", L"door", L"poster"}));
    EXPECT_FALSE(Resident(L"sky"));
    EXPECT_FALSE(Resident(L"counter"));
    EXPECT_TRUE(Resident(L"door"));
    EXPECT_FALSE(Resident(L"unrelated"));

    loads.clear();
    // An unknown level loads nothing but still releases the images of the level being left.
    state.SetCurrentLevel(L"nowhere");
    EXPECT_TRUE(loads.empty());
    EXPECT_FALSE(Resident(L"beta"));
    EXPECT_FALSE(Resident(L"poster"));
    EXPECT_EQ(state.GetCurrentLevel(), nullptr);
}

// Levels visited in turn, "" standing for the map, which clears the level before the next is
// played. "north" and "south" show the resident "backdrop", "east" and "west" the dynamic "sky".
struct LevelVisitsCase {
    const char* name;
    std::vector<std::wstring> visits;
    const wchar_t* background;
    int loads;         // how often the background is read over the visits
    bool sameImage;    // the last visit shows the very image of the first
};
void PrintTo(const LevelVisitsCase& c, std::ostream* os) { *os << c.name; }
// Going from "east" straight to "west" keeps "sky", as both need it, so it is read once. With the
// map in between no level holds it, so it is dropped and read a second time. "backdrop" counts 0
// because it was loaded with the list, before the recording was cleared.
const LevelVisitsCase kLevelVisitsCases[] = {
    {"resident_background_shared", {L"north", L"south"}, L"backdrop", 0, true},
    {"resident_background_after_map", {L"north", L"", L"north"}, L"backdrop", 0, true},
    {"dynamic_background_shared", {L"east", L"west"}, L"sky", 1, true},
    {"dynamic_background_after_map", {L"east", L"", L"east"}, L"sky", 2, false},
};

// LevelAssetsTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class LevelVisitsTest : public LevelAssetsTest, public testing::WithParamInterface<LevelVisitsCase> {};

TEST_P(LevelVisitsTest, EveryLevelFindsItsBackground) {
    GameLevels levels(R"(<levels>
        <level name="north" background="backdrop"><tiles>o</tiles></level>
        <level name="south" background="backdrop"><tiles>o</tiles></level>
        <level name="east" background="sky"><tiles>o</tiles></level>
        <level name="west" background="sky"><tiles>o</tiles></level></levels>)");
    CorvanePlayerState state;
    const LevelVisitsCase& c = GetParam();
    Image* first = nullptr;
    for (const std::wstring& visit : c.visits) {
        state.SetCurrentLevel(visit);
        // On the map no background is required, so only the change of level matters.
        if (visit.empty()) continue;
        Image* shown = AssetManager::GetImage(c.background);
        EXPECT_NE(shown, nullptr) << "in " << WideToNarrow(visit);
        if (!first) first = shown;
    }
    EXPECT_EQ(std::count(loads.begin(), loads.end(), c.background), c.loads);
    // false only skips the comparison. A freshly loaded image may get the address of the one that
    // was freed, so different pointers cannot be demanded.
    if (c.sameImage) {
        EXPECT_EQ(AssetManager::GetImage(c.background), first);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, LevelVisitsTest, testing::ValuesIn(kLevelVisitsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
