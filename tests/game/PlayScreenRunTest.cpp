#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GameRig.h"
#include "core/StringUtil.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/PlayerState.h"
#include "ui/script/ScriptOutput.h"
#include "world/shop/CorvaneTile.h"

namespace {

// A player who has seen the introduction: "play" on the main menu opens the map.
const char kOneProfile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles selected=\"0\">\n"
    "\t<profile name=\"Ada\" started=\"1\" hours=\"0\" minutes=\"0\" centiseconds=\"0\">\n\t</profile>\n"
    "\t<profile name=\"\"/>\n\t<profile name=\"\"/>\n\t<profile name=\"\"/>\n</profiles>\n";

struct PlayRun {
    std::map<std::string, std::vector<uint32_t>> captures;
    std::vector<std::string> warnings;
    // The shop as it opened, and as the day's start saved it.
    int startMoney = 0, moneyAtDayStart = 0, racksBought = 0, racksOwned = 0;
    std::vector<int> racksAtDayStart;  // their orientations
    int daysPlayed = 0;
    bool scarfUnlocked = false;
    int scarfCost = -1;
    int hireCost = -1;
    bool tobiahHired = false;
};

int Metric(const LEVEL& level, const wchar_t* name) {
    const auto it = level.metric.find(name);
    return it == level.metric.end() ? 0 : it->second;
}

PlayRun PlayTheShop() {
    PlayRun result;
    GameRig run(kOneProfile);
    run.tables.SetOutputSink([&](ScriptOutputKind kind, const std::wstring& text) {
        if (kind == ScriptOutputKind::kWarning) result.warnings.push_back(WideToNarrow(text));
    });
    EXPECT_TRUE(run.Start());
    result.captures = run.Play(CORVANE_FIXTURES "/game/play.events", CORVANE_FIXTURES "/game");
    PlayMenu* screen = nullptr;
    for (Menu* menu : run.app->GetMenus())
        if (auto* play = dynamic_cast<PlayMenu*>(menu)) screen = play;
    EXPECT_NE(screen, nullptr) << "the run ends on the play screen";
    auto* fresh = static_cast<CORVANE_LEVEL*>(run.app->GetLevelStats().GetLevel(L"high_street"));
    auto* before = screen ? static_cast<CORVANE_LEVEL*>(screen->GetSnapshot()->GetLevel(L"high_street")) : nullptr;
    auto* now = static_cast<CORVANE_LEVEL*>(CurrentPlayerState()->GetLevel(L"high_street"));
    EXPECT_TRUE(fresh && before && now);
    if (fresh && before && now) {
        result.startMoney = fresh->money;
        result.moneyAtDayStart = before->money;
        result.racksBought = Metric(*before, L"rack_bought");
        result.racksOwned = Metric(*before, L"rack_owned");
        for (const auto& item : before->items)
            if (item->type == L"rack") result.racksAtDayStart.push_back(item->orientation);
        for (const auto& clothing : before->clothing)
            if (clothing->name == L"wool_scarf") result.scarfUnlocked = clothing->unlocked;
        for (const auto& employee : before->employees) {
            if (employee->name != L"Tobiah") continue;
            result.tobiahHired = employee->hired;
            result.hireCost = employee->GetHiringCost();
        }
        result.daysPlayed = now->day - before->day;
    }
    if (CLOTHING* scarf = GameStats::GetClothing(L"wool_scarf")) result.scarfCost = scarf->GetUnlockCost();
    run.Close();
    return result;
}

// The shop played from the map: a rack built, put down and turned; the first rack dragged off the
// grid; the new one stocked by dragging an outfit onto it; a clothing dropped on it and bought in;
// a second clerk taken on; a day opened and played to its end, with the notices on the way. Every picture as kept, and the
// same pixels when the run is played again.
TEST(PlayScreenRunTest, AShopDayFromTheMap) {
    const PlayRun first = PlayTheShop();
    // The new rack was paid for once, and the one dragged off gave its cost back once.
    EXPECT_EQ(first.racksBought, 1);
    EXPECT_EQ(first.racksOwned, 0) << "one bought, one given back";
    EXPECT_TRUE(first.scarfUnlocked);
    EXPECT_TRUE(first.tobiahHired);
    EXPECT_EQ(first.moneyAtDayStart, first.startMoney - first.scarfCost - first.hireCost);
    EXPECT_EQ(first.racksAtDayStart, std::vector<int>{2}) << "the new rack, turned";
    EXPECT_EQ(first.daysPlayed, 1) << "the day ended";
    EXPECT_EQ(first.warnings, std::vector<std::string>());

    const PlayRun again = PlayTheShop();
    ASSERT_EQ(again.captures.size(), first.captures.size());
    for (const auto& [name, pixels] : first.captures) EXPECT_TRUE(again.captures.at(name) == pixels) << name;
}

// The build panel's coverings and props on the first shop: a click with the floor brush paints the
// tile under it, one with the wallpaper brush the wall its foot stands on; building the next prop
// or "Put away" takes the brush out of the hand, and only the brush; a clock hung on the back wall
// faces along it; a bench stands where it was put down and is paid for. The save holds it all.
TEST(PlayScreenRunTest, TheShopDressedFromTheBuildPanel) {
    std::vector<std::string> warnings;
    GameRig run(kOneProfile);
    run.tables.SetOutputSink([&](ScriptOutputKind kind, const std::wstring& text) {
        if (kind == ScriptOutputKind::kWarning) warnings.push_back(WideToNarrow(text));
    });
    ASSERT_TRUE(run.Start());
    run.Play(CORVANE_FIXTURES "/game/play_dressing.events", CORVANE_FIXTURES "/game");
    PlayMenu* screen = nullptr;
    for (Menu* menu : run.app->GetMenus())
        if (auto* play = dynamic_cast<PlayMenu*>(menu)) screen = play;
    ASSERT_NE(screen, nullptr);
    CorvaneGrid* grid = screen->GetGrid();
    const auto style = [&](int x, int y) { return static_cast<CorvaneTile*>(grid->GetTile(x, y))->variant; };
    EXPECT_EQ(style(4, 3), 6) << "the floor tile clicked";
    EXPECT_EQ(style(3, 3), 3) << "its neighbour";
    EXPECT_EQ(style(4, 0), 2) << "the wall clicked";
    EXPECT_EQ(style(3, 0), 0);
    std::map<std::wstring, std::vector<int>> placed;  // type: col, row, orientation
    for (GridItem* item : grid->GetItems()) {
        EXPECT_FALSE(item->IsDragging()) << WideToNarrow(item->GetType()) << " still in hand";
        const TilePoint p = item->GetTilePosition();
        placed[item->GetType()] = {p.x, p.y, item->GetOrientation()};
    }
    EXPECT_EQ(placed.count(L"floor_covering") + placed.count(L"wall_covering"), 0u) << "both brushes put away";
    EXPECT_EQ(placed[L"wall_clock"], (std::vector<int>{6, 0, 2})) << "on the back wall, along the rows";
    EXPECT_EQ(placed[L"bench"], (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(placed[L"rack"], (std::vector<int>{2, 2, 1})) << "passed over on the way to Put away";

    auto* fresh = static_cast<CORVANE_LEVEL*>(run.app->GetLevelStats().GetLevel(L"high_street"));
    auto* saved = static_cast<CORVANE_LEVEL*>(screen->GetSnapshot()->GetLevel(L"high_street"));
    ASSERT_TRUE(fresh && saved);
    const auto cost = [](const wchar_t* type) {
        const auto* prop = gItemStats ? dynamic_cast<const PROP_TYPE*>(gItemStats->GetItemType(type)) : nullptr;
        return prop ? prop->cost : -1;
    };
    const int clockCost = cost(L"wall_clock"), benchCost = cost(L"bench");
    EXPECT_EQ(saved->money, fresh->money - clockCost - benchCost) << "the coverings cost nothing";
    EXPECT_EQ(Metric(*saved, L"floor_covering_bought"), 1);
    EXPECT_EQ(Metric(*saved, L"wall_covering2_bought"), 1);
    EXPECT_EQ(Metric(*saved, L"decoration_bought"), 1);
    // Kept a column a string.
    ASSERT_GE(saved->styles.size(), 5u);
    EXPECT_EQ(saved->styles[4].substr(0, 4), L"2126");
    int clocks = 0;
    for (const auto& item : saved->items)
        if (item->type == L"wall_clock") clocks += item->col == 6 && item->row == 0 && item->orientation == 2;
    EXPECT_EQ(clocks, 1);
    EXPECT_EQ(warnings, std::vector<std::string>());
    run.Close();
}

}  // namespace
