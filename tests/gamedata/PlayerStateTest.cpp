#include "gamedata/PlayerState.h"

#include <gtest/gtest.h>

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

const char kLevels[] = R"(<levels>
<level name="a" day="3"><metric name="x" value="1"/><tiles>o</tiles></level>
<level name="b"><metric name="x" value="2"/><tiles>o</tiles></level>
<level name="c"><tiles>o</tiles></level>
</levels>)";

TEST(PlayerStateTest, MetricsCountInTheCurrentLevel) {
    GameLevels levels(kLevels);
    CorvanePlayerState state;
    EXPECT_EQ(state.GetMetric(L"x"), 0) << "no current level";
    state.SetMetric(L"x", 5, true);
    EXPECT_EQ(state.GetMetricTotal(L"x"), 3) << "1 + 2 + none; nothing changed without a current level";

    state.SetCurrentLevel(L"c");
    state.SetMetric(L"y", 5, true);
    state.SetMetric(L"y", 5, true);
    EXPECT_EQ(state.GetMetric(L"y"), 10);
    state.SetMetric(L"y", 4, false);
    EXPECT_EQ(state.GetMetric(L"y"), 4);
    state.SetMetric(L"x", INT_MAX, true);
    state.SetMetric(L"x", 1, true);
    EXPECT_EQ(state.GetMetric(L"x"), INT_MAX) << "a sum stops at the int range";
    EXPECT_EQ(state.GetMetricTotal(L"x"), INT_MAX);
    EXPECT_EQ(levels.Get().GetLevel(L"c")->metric.count(L"y"), 0u) << "the player's levels are its own";

    state.SetCurrentLevel(L"nowhere");
    EXPECT_EQ(state.GetCurrentLevel(), nullptr);
    EXPECT_EQ(state.GetMetric(L"y"), 0);
}

TEST(PlayerStateTest, StartsFromTheGamesLevelsAndShowsThemToScripts) {
    ASSERT_EQ(gLevelStats, nullptr);
    {
        CorvanePlayerState early;
        EXPECT_TRUE(early.GetLevels().empty()) << "made before levels.xml was read";
    }
    GameLevels levels(kLevels);
    CorvanePlayerState state;
    ASSERT_NE(state.GetLevel(L"a"), nullptr);
    EXPECT_NE(state.GetLevel(L"a"), levels.Get().GetLevel(L"a"));

    VariableMap variables;
    variables[L"player"] = PropertyValue(static_cast<ExtendedPropertyInterface*>(&state));
    ExpressionEvaluator evaluator(variables);
    EXPECT_EQ(evaluator.Evaluate(L"player.current_level").ToPropertyInterface(), nullptr);
    state.SetCurrentLevel(L"a");
    EXPECT_EQ(evaluator.Evaluate(L"player.current_level.day").ToInt(), 3);
    EXPECT_EQ(evaluator.Evaluate(L"player.level.b.metric.x").ToInt(), 2);
    EXPECT_EQ(evaluator.Evaluate(L"player.other").GetTag(), PropertyValue::kBool);

    EXPECT_EQ(CurrentPlayerState(), nullptr);
    state.MakeCurrent();
    EXPECT_EQ(CurrentPlayerState(), &state);
    {
        BasicPlayerState plain;
        plain.MakeCurrent();
        EXPECT_EQ(CurrentPlayerState(), nullptr) << "not the game's kind of state";
    }
}

// Level "alpha" shows "sky" and has "counter" under its name; "beta" shows "beta", has "door" and
// starts with an animation that adds "poster". Every image is in a dynamic folder, so only what a
// level asks for is loaded.
const char kAssets[] = R"(<assets><dynamic path="levels"/><game/>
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
        m_previousKinds = GetAssetImageKinds();
        SetAssetImageKinds(&ImageAssetKinds());
        AssetLoaders loaders;
        loaders.createImage = [this](const ImageDefinition& definition) -> Image* {
            loads.push_back(definition.name);
            return new ImageSurface();
        };
        m_previousLoaders = SetAssetLoaders(loaders);
        AssetManager::ForgetAll();
        WriteScratchFile("properties/assets.xml", kAssets);
        WriteScratchFile("a.xml", R"(<animations><animation name="beta_start"><add image="poster"/></animation>
            </animations>)");
        WorkingFolder here(ScratchFolder());
        AssetManager(false).Load();
        AnimationStats(false, nullptr, "a.xml", ScratchFolder() + "/");
    }
    ~LevelAssetsTest() override {
        AssetManager::ForgetAll();
        SetAssetLoaders(m_previousLoaders);
        SetAssetImageKinds(m_previousKinds);
    }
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
    state.SetCurrentLevel(L"nowhere");
    EXPECT_TRUE(loads.empty());
    EXPECT_FALSE(Resident(L"beta"));
    EXPECT_FALSE(Resident(L"poster"));
    EXPECT_EQ(state.GetCurrentLevel(), nullptr);
}

}  // namespace
