// The demo's shop days played on the game as a player starts it, over the build's main.pak: the
// level is opened from the map, the shelves stocked, "start_day" raised as the day button raises
// it, and the game updated until the day is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameRig.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "game/NoticeMenus.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/PlayerState.h"
#include "ui/script/ScriptOutput.h"
#include "world/DragProp.h"
#include "world/Shelf.h"

namespace {

// One player who has seen the introduction, so the main menu's "play" goes to the map.
const char kProfiles[] = R"(<?xml version="1.0" encoding="utf-8"?>
<profiles selected="0">
	<profile name="Ada" started="1" hours="0" minutes="0" centiseconds="0"></profile>
	<profile name=""/>
	<profile name=""/>
	<profile name=""/>
</profiles>
)";

// A day longer than this is a day that does not end; one longer than kLongestDay is too long for
// the runs that play several.
constexpr int kMaxDayUpdates = 3000;
constexpr int kLongestDay = 2000;
// How long a player looks at a notice before closing it.
constexpr int kNoticeUpdates = 30;

struct DayCase {
    const char* level;
    int days;        // days played; with goals, the most it may take to meet them
    bool goals;      // the level's goals are met within the days
    int closeAfter;  // the player closes the last day after this many updates; 0: it ends by itself
};
void PrintTo(const DayCase& c, std::ostream* os) { *os << c.level; }

struct Notice {
    std::string kind;  // "goal", "star" ...
    bool betweenDays;  // shown once the day had ended
};

// What one day showed.
struct Day {
    int updates = 0;
    std::set<int> customers;  // widget ids
    bool restocked = false;   // a sold-out shelf filled again while the day ran
    int earnedBefore = 0, earnedAfter = 0;
    int moneyBefore = 0, moneyAfter = 0;
    int dayBefore = 0, dayAfter = 0;
};

class DemoDay : public testing::TestWithParam<DayCase> {
protected:
    void SetUp() override {
        rig.tables.SetOutputSink([this](ScriptOutputKind kind, const std::wstring& text) {
            if (kind == ScriptOutputKind::kWarning) warnings.push_back(WideToNarrow(text));
        });
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.RunUntil("LoadingMenu"));
        for (int i = 0; i < 3000 && !AppTestAccess(*rig.app).ResourcesLoaded(); ++i) rig.Update();
        rig.Updates(5);
        // The loading screen's button, under its bar at the bottom of the screen.
        Image* base = AssetManager::GetImage(L"loading_base");
        ASSERT_NE(base, nullptr);
        rig.Click(GameRig::kWidth / 2, GameRig::kHeight - base->GetCelHeight(), false);
        ASSERT_TRUE(rig.RunUntil("MainMenu"));
        rig.app->GetMenus().back()->HandleAction(L"play", L"", PropertyValue());
        ASSERT_TRUE(rig.RunUntil("MapMenu"));
        // The level's button on the map raises this.
        rig.app->GetMenus().back()->HandleAction(L"play", NarrowToWide(GetParam().level), PropertyValue());
        ASSERT_TRUE(rig.RunUntil("PlayMenu"));
        screen = dynamic_cast<PlayMenu*>(rig.app->GetMenus().back());
        ASSERT_NE(screen, nullptr);
        rig.Updates(10);
    }

    CorvaneGrid& grid() { return *screen->GetGrid(); }
    CORVANE_LEVEL& level() { return *static_cast<CORVANE_LEVEL*>(CurrentPlayerState()->GetCurrentLevel()); }
    int Metric(const wchar_t* name) { return CurrentPlayerState()->GetMetric(name); }
    bool GoalsMet() {
        for (const auto& goal : level().goals)
            if (!goal->completed) return false;
        return true;
    }
    std::vector<Shelf*> Shelves() {
        std::vector<Shelf*> shelves;
        for (GridItem* item : grid().GetItems())
            if (auto* shelf = dynamic_cast<Shelf*>(item)) shelves.push_back(shelf);
        return shelves;
    }

    // As the player drags outfits onto the empty shelves: the level's unlocked outfits in turn.
    void StockShelves() {
        std::vector<std::wstring> outfits;
        for (const auto& entry : level().outfits)
            if (entry->unlocked) outfits.push_back(entry->name);
        ASSERT_FALSE(outfits.empty());
        size_t next = 0;
        for (Shelf* shelf : Shelves())
            if (shelf->GetOutfit().empty())
                screen->HandleAction(L"restock_shelf", outfits[next++ % outfits.size()], WidgetValue(shelf));
    }

    // As the player builds a rack from the build panel: it comes in hand, and is put down on the
    // first of the spots where it fits.
    void BuildRack() {
        screen->HandleAction(L"build_prop", L"rack", PropertyValue());
        auto* rack = dynamic_cast<DragProp*>(grid().GetItems().back());
        ASSERT_NE(rack, nullptr);
        ASSERT_TRUE(rack->IsDragging());
        // In hand, its middle follows the pointer; standing on a tile, its foot is the tile's point.
        const float stepHeight = float(grid().GetTileImages().stepHeight);
        const float dx = rack->GetFrameCenterX() - float(rack->GetWidth()) * 0.5f;
        const float dy = rack->GetFrameOffsetY() + rack->GetFrameHeight() * 0.5f - float(rack->GetHeight()) + stepHeight * 0.5f;
        for (const TilePoint spot : {TilePoint{5, 4}, TilePoint{4, 3}, TilePoint{6, 4}, TilePoint{2, 4}}) {
            const FPoint s = grid().TileToScreen(spot.x, spot.y);
            const FRect p = grid().LocalToScreenRect(FRect(s.x + dx, s.y + dy, 0, 0));
            rig.Feed(input::Mouse(input::Kind::MouseMove, int(p.x), int(p.y)));
            rig.Update();
            if (rack->GetTilePosition() == spot && rack->CanPlaceHere()) {
                rig.Feed(input::Mouse(input::Kind::ButtonDown, int(p.x), int(p.y)));
                rig.Updates(3);
                rig.Feed(input::Mouse(input::Kind::ButtonUp, int(p.x), int(p.y)));
                rig.Updates(3);
                EXPECT_FALSE(rack->IsDragging());
                return;
            }
        }
        ADD_FAILURE() << "no spot for a second rack";
    }

    // The notices shown, each closed once the player has read it.
    void ReadNotices() {
        for (Menu* menu : rig.app->GetMenus()) {
            const std::string kind = NoticeKind(menu);
            if (kind.empty()) continue;
            const int age = ++noticeAge[menu->m_id];
            if (age == 1) notices.push_back(Notice{kind, !grid().IsDay()});
            if (age == kNoticeUpdates) menu->HandleAction(L"close", L"", PropertyValue());
        }
    }
    static std::string NoticeKind(Menu* menu) {
        if (dynamic_cast<NoticeGoalMenu*>(menu)) return "goal";
        if (dynamic_cast<NoticeStarMenu*>(menu)) return "star";
        if (dynamic_cast<NoticeOutfitMenu*>(menu)) return "outfit";
        if (dynamic_cast<NoticeCustomersMenu*>(menu)) return "customers";
        if (dynamic_cast<NoticeLoanMenu*>(menu)) return "loan";
        if (dynamic_cast<NoticeUnreachableMenu*>(menu)) return "unreachable";
        if (dynamic_cast<NoticeNoEmployeesMenu*>(menu)) return "no_employees";
        return "";
    }
    bool NoticeShown() {
        for (Menu* menu : rig.app->GetMenus())
            if (!NoticeKind(menu).empty()) return true;
        return false;
    }

    // One day from "start_day" to its end, or to the player's "stop_day" after closeAfter
    // updates, and the notices after it read and closed.
    Day PlayDay(int closeAfter) {
        Day day;
        StockShelves();
        day.earnedBefore = Metric(L"money_earned");
        day.moneyBefore = level().money;
        day.dayBefore = level().day;
        std::map<int, bool> soldOut;
        screen->HandleAction(L"start_day", L"", PropertyValue());
        for (; day.updates < kMaxDayUpdates && grid().IsDay(); ++day.updates) {
            // As the day panel's closing button raises it.
            if (day.updates == closeAfter && closeAfter > 0) screen->HandleAction(L"stop_day", L"", PropertyValue());
            rig.Update();
            ReadNotices();
            for (GridItem* item : grid().GetItems())
                if (item->GetCategory() == L"customer") day.customers.insert(item->m_id);
            for (Shelf* shelf : Shelves()) {
                if (shelf->GetQuantity() == 0 && !shelf->GetOutfit().empty()) soldOut[shelf->m_id] = true;
                if (soldOut[shelf->m_id] && shelf->GetQuantity() == shelf->GetCapacity() && grid().IsDay())
                    day.restocked = true;
            }
        }
        for (int i = 0; i < 2 * kNoticeUpdates || (NoticeShown() && i < 20 * kNoticeUpdates); ++i) {
            rig.Update();
            ReadNotices();
        }
        day.earnedAfter = Metric(L"money_earned");
        day.moneyAfter = level().money;
        day.dayAfter = level().day;
        return day;
    }

    GameRig rig{kProfiles};
    PlayMenu* screen = nullptr;
    std::vector<std::string> warnings;
    std::map<int, int> noticeAge;
    std::vector<Notice> notices;
};

// Each day: customers come and buy, a sold-out shelf is restocked by the clerk, the takings and
// the level's money grow by the sales less the rent and the wages, and the day counter moves on;
// a day the player closes early is reckoned up all the same. Over the days the level's goals are
// met, and the player is told of them, of the stars won and of the customers and outfits the next
// day brings.
TEST_P(DemoDay, CustomersBuyTheClerkRestocksAndTheGoalsAreMet) {
    const DayCase& c = GetParam();
    int played = 0;
    while (played < c.days) {
        SCOPED_TRACE("day " + std::to_string(played + 1));
        int wages = level().rent;
        for (const auto& employee : level().employees)
            if (employee->hired) wages += employee->GetSalary();
        const bool closedEarly = played + 1 == c.days && c.closeAfter > 0;
        const Day day = PlayDay(closedEarly ? c.closeAfter : 0);
        ++played;
        ASSERT_FALSE(grid().IsDay()) << "the day did not end in " << kMaxDayUpdates << " updates";
        // Closed early or not, the day is reckoned up.
        EXPECT_EQ(day.moneyAfter, day.moneyBefore + (day.earnedAfter - day.earnedBefore) - wages);
        EXPECT_EQ(day.dayAfter, day.dayBefore + 1);
        if (closedEarly) {
            EXPECT_EQ(day.updates, c.closeAfter + 1) << "the day ended as it was closed";
            for (GridItem* item : grid().GetItems()) EXPECT_NE(item->GetCategory(), L"customer");
            break;
        }
        EXPECT_LE(day.updates, kLongestDay);
        EXPECT_GE(day.customers.size(), 3u);
        EXPECT_GT(day.earnedAfter, day.earnedBefore);
        EXPECT_TRUE(day.restocked) << "no sold-out shelf was restocked";
        if (c.goals && GoalsMet()) break;
        // Between the first two days the shop grows by a rack.
        if (c.goals && played == 1) {
            const int money = level().money;
            BuildRack();
            EXPECT_EQ(Shelves().size(), 2u);
            EXPECT_LT(level().money, money) << "the rack was paid for";
        }
    }
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    if (!c.goals) return;

    EXPECT_TRUE(GoalsMet()) << "after " << played << " days";
    auto shown = [this](const std::string& kind, bool betweenDays) {
        return std::count_if(notices.begin(), notices.end(), [&](const Notice& n) {
            return n.kind == kind && (!betweenDays || n.betweenDays);
        });
    };
    EXPECT_EQ(shown("goal", false), static_cast<long>(level().goals.size()));
    EXPECT_GE(Metric(L"stars"), 1);
    for (const char* kind : {"star", "customers", "outfit"}) EXPECT_GE(shown(kind, true), 1) << kind;
}

const DayCase kDays[] = {
    {"high_street", 3, true, 0},
    {"harbour_lane", 2, false, 400},
};
INSTANTIATE_TEST_SUITE_P(Levels, DemoDay, testing::ValuesIn(kDays),
                         [](const testing::TestParamInfo<DayCase>& info) { return std::string(info.param.level); });

}  // namespace
