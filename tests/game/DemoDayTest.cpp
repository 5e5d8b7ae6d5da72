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
#include "ui/widgets/Widget.h"
#include "world/grid/DragProp.h"
#include "world/grid/GridTile.h"
#include "world/shop/Shelf.h"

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
    const char* name;
    const char* level;
    int days;        // days played; with goals, the most it may take to meet them
    bool goals;      // the level's goals are met within the days
    int closeAfter;  // the player closes the last day after this many updates; 0: it ends by itself
};
void PrintTo(const DayCase& c, std::ostream* os) { *os << c.name; }

struct Notice {
    std::string kind;  // "goal", "star" ...
    bool betweenDays;  // shown once the day had ended
};

// What a player saw of one customer.
struct Visit {
    bool inside = false;   // stood on a tile of the shop, off the street
    bool alerted = false;  // with the waiting alert over it
};

// What one day showed.
struct Day {
    int updates = 0;
    std::set<int> customers;  // widget ids
    std::map<int, Visit> visits;  // by customer
    bool restocked = false;   // a sold-out shelf filled again while the day ran
    int earnedBefore = 0, earnedAfter = 0;
    int moneyBefore = 0, moneyAfter = 0;
    int dayBefore = 0, dayAfter = 0;
};

// The game started as a player starts it, up to a level's play screen.
class DemoShop : public testing::Test {
protected:
    void OpenGame() {
        rig.tables.SetOutputSink([this](ScriptOutputKind kind, const std::wstring& text) {
            if (kind == ScriptOutputKind::kWarning) warnings.push_back(WideToNarrow(text));
        });
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.RunUntil("LoadingMenu"));
        for (int i = 0; i < 3000 && !rig.app->AreResourcesLoaded(); ++i) rig.Update();
        rig.Updates(5);
        // The loading screen's button, under its bar at the bottom of the screen.
        Image* base = AssetManager::GetImage(L"loading_base");
        ASSERT_NE(base, nullptr);
        rig.Click(GameRig::kWidth / 2, GameRig::kHeight - base->GetCelHeight(), false);
        ASSERT_TRUE(rig.RunUntil("MainMenu"));
        rig.app->GetMenus().back()->HandleAction(L"play", L"", PropertyValue());
        ASSERT_TRUE(rig.RunUntil("MapMenu"));
    }

    void OpenLevel(const char* name) {
        // The level's button on the map raises this.
        rig.app->GetMenus().back()->HandleAction(L"play", NarrowToWide(name), PropertyValue());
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

    // As the player builds a prop from the build panel: it comes in hand, and is put down on the
    // first of the spots where it fits.
    void BuildRack() { BuildProp(L"rack", {{5, 4}, {4, 3}, {6, 4}, {2, 4}}); }
    void BuildProp(const wchar_t* type, std::initializer_list<TilePoint> spots) {
        screen->HandleAction(L"build_prop", type, PropertyValue());
        // The one in hand: the grid keeps its items in drawing order.
        DragProp* rack = nullptr;
        for (GridItem* item : grid().GetItems())
            if (auto* prop = dynamic_cast<DragProp*>(item); prop && prop->IsDragging()) rack = prop;
        ASSERT_NE(rack, nullptr);
        ASSERT_TRUE(rack->IsDragging());
        // In hand, its middle follows the pointer; standing on a tile, its foot is the tile's point.
        const float stepHeight = float(grid().GetTileImages().stepHeight);
        const float dx = rack->GetFrameCenterX() - float(rack->GetWidth()) * 0.5f;
        const float dy = rack->GetFrameOffsetY() + rack->GetFrameHeight() * 0.5f - float(rack->GetHeight()) + stepHeight * 0.5f;
        for (const TilePoint spot : spots) {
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
        ADD_FAILURE() << "no spot for a " << WideToNarrow(type);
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
    bool ScreenShown() {
        const auto& menus = rig.app->GetMenus();
        return std::find(menus.begin(), menus.end(), screen) != menus.end();
    }
    bool NoticeShown() {
        for (Menu* menu : rig.app->GetMenus())
            if (!NoticeKind(menu).empty()) return true;
        return false;
    }

    // One day from "start_day" to its end, or to the player's "stop_day" after closeAfter
    // updates, and the notices after it read and closed; the empty shelves stocked first unless
    // the player leaves them.
    Day PlayDay(int closeAfter, bool stock = true) {
        Day day;
        if (stock) StockShelves();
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
                if (item->GetCategory() == L"customer") {
                    day.customers.insert(item->m_id);
                    Watch(*item, day.visits[item->m_id]);
                }
            for (Shelf* shelf : Shelves()) {
                if (shelf->GetQuantity() == 0 && !shelf->GetOutfit().empty()) soldOut[shelf->m_id] = true;
                if (soldOut[shelf->m_id] && shelf->GetQuantity() == shelf->GetCapacity() && grid().IsDay())
                    day.restocked = true;
            }
        }
        for (int i = 0; i < 2 * kNoticeUpdates || (NoticeShown() && i < 20 * kNoticeUpdates); ++i) {
            rig.Update();
            // The story's end closes the screen.
            if (!ScreenShown()) break;
            ReadNotices();
        }
        day.earnedAfter = Metric(L"money_earned");
        day.moneyAfter = level().money;
        day.dayAfter = level().day;
        return day;
    }

    void Watch(GridItem& customer, Visit& visit) {
        const TilePoint at = customer.GetTilePosition();
        const GridTile* tile = grid().GetTile(at.x, at.y);
        visit.inside = visit.inside || (tile && tile->material != L'a');
        Image* alert = AssetManager::GetImage(L"alert");
        for (Widget* child : customer.GetChildren())
            if (auto* shown = dynamic_cast<DynamicWidget*>(child); shown && alert && shown->GetImage() == alert)
                visit.alerted = true;
    }

    long Shown(const std::string& kind) {
        return std::count_if(notices.begin(), notices.end(), [&](const Notice& n) { return n.kind == kind; });
    }

    GameRig rig{kProfiles};
    PlayMenu* screen = nullptr;
    std::vector<std::string> warnings;
    std::map<int, int> noticeAge;
    std::vector<Notice> notices;
};

class DemoDay : public DemoShop, public testing::WithParamInterface<DayCase> {
protected:
    void SetUp() override {
        OpenGame();
        if (!HasFatalFailure()) OpenLevel(GetParam().level);
    }
};

// Each day: customers come and buy, a sold-out shelf is restocked by the clerk, the takings and
// the level's money grow by the sales less the rent and the wages, and the day counter moves on;
// a day the player closes early is reckoned up all the same. Over the days the level's goals are
// met, and the player is told of them, of the stars won and of the customers and outfits the next
// day brings.
TEST_P(DemoDay, CustomersBuyTheClerkRestocksAndTheGoalsAreMet) {
    const DayCase& c = GetParam();
    int played = 0;
    bool restocked = false;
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
        restocked = restocked || day.restocked;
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
    EXPECT_TRUE(restocked) << "no sold-out shelf was restocked";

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
    {"high_street", "high_street", 3, true, 0},
    {"closed_early", "high_street", 2, false, 400},
};
INSTANTIATE_TEST_SUITE_P(Levels, DemoDay, testing::ValuesIn(kDays),
                         [](const testing::TestParamInfo<DayCase>& info) { return std::string(info.param.name); });

// Days driven from outside the loop's steps, as above: what a day leaves behind (its employees'
// task sequences, the shelf tasks the restocking replaced) is freed at the loop's next flush, so
// the live widgets stay as many however many days are played.
class DemoDays : public DemoShop {
protected:
    void SetUp() override {
        OpenGame();
        if (!HasFatalFailure()) OpenLevel("high_street");
    }
};

TEST_F(DemoDays, FiftyDaysKeepTheLiveWidgetsFlat) {
    constexpr int kDays = 50;
    // Closed early: the clerks are at work, the shelves restocked, and fifty days stay short.
    constexpr int kCloseAfter = 100;
    std::vector<size_t> live;
    for (int played = 0; played < kDays; ++played) {
        SCOPED_TRACE("day " + std::to_string(played + 1));
        PlayDay(kCloseAfter);
        ASSERT_FALSE(grid().IsDay());
        live.push_back(LiveWidgets().Size());
    }
    // The first day settles what stays (the notices' pictures, the day's panel); from the second
    // on the count does not grow.
    EXPECT_LE(*std::max_element(live.begin() + 1, live.end()), live[1]) << testing::PrintToString(live);
}

// A player's way through the demo, as the playthrough takes it: the first shop grows by a rack, a
// bench and a clerk, a day closed at once runs the shop into debt, and the days after earn its three
// stars and meet its goals; the stars open the second shop on the map, whose one short day meets
// its goal and ends the story.
class DemoGame : public DemoShop {
protected:
    void SetUp() override {
        OpenGame();
        if (!HasFatalFailure()) OpenLevel("high_street");
    }

    // The question on top answered as its first button answers it.
    void Confirm(const std::string& question) {
        ASSERT_TRUE(rig.RunUntil(question));
        rig.Updates(kNoticeUpdates);
        rig.app->GetMenus().back()->HandleAction(L"ok", L"", PropertyValue());
        rig.Updates(kNoticeUpdates);
    }

    // As the staff panel's button of that employee takes them on: the panel's own call, which a
    // launch in its place would end.
    void Hire(const wchar_t* name) {
        auto it = screen->GetVariables().find(L"staff");
        ASSERT_NE(it, screen->GetVariables().end());
        auto* staff = dynamic_cast<AnimationWidget*>(it->second.ToWidget());
        ASSERT_NE(staff, nullptr);
        const auto& employees = level().employees;
        for (size_t i = 0; i < employees.size(); ++i) {
            if (employees[i]->name != name) continue;
            auto button = staff->GetVariables().find(L"hire_" + std::to_wstring(i));
            ASSERT_NE(button, staff->GetVariables().end()) << WideToNarrow(name) << " is not for hire";
            const ButtonAction* action = button->second.ToWidget() ? staff->FindButtonAction(button->second.ToWidget()->m_id) : nullptr;
            ASSERT_NE(action, nullptr);
            staff->OnButtonAction(ButtonAction(*action));
            rig.Updates(5);
            EXPECT_TRUE(employees[i]->hired) << WideToNarrow(name);
            return;
        }
        ADD_FAILURE() << "no employee " << WideToNarrow(name);
    }

    int Stars() { return Metric(L"stars"); }
};

// A day whose customers find nothing they want on the racks: each still walks in, looks round
// under the waiting alert and leaves, and counts as lost, so the player sees why the day earned
// nothing.
TEST_F(DemoGame, CustomersWhoFindNothingWalkInLookRoundAndLeave) {
    const int lost = Metric(L"customers_lost");
    const Day day = PlayDay(0, false);
    ASSERT_FALSE(grid().IsDay()) << "the day did not end in " << kMaxDayUpdates << " updates";
    EXPECT_LE(day.updates, kLongestDay);
    EXPECT_GE(day.customers.size(), 3u);
    for (const auto& [id, visit] : day.visits) {
        EXPECT_TRUE(visit.inside) << "customer " << id << " never came in";
        EXPECT_TRUE(visit.alerted) << "customer " << id << " showed no alert";
    }
    EXPECT_EQ(Metric(L"customers_lost") - lost, static_cast<int>(day.customers.size()));
    EXPECT_EQ(day.earnedAfter, day.earnedBefore);
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
}

TEST_F(DemoGame, TheStarsTheLoanAndTheSecondShopToTheOutro) {
    const int rent = level().rent;
    // The bench before the rack: the rack put down meets the goal of a second rack, whose notice
    // then covers the screen and takes the pointer, so a prop raised by the action alone (no
    // click on its button, which the notice covers too) would not follow the pointer until the
    // notice was closed.
    BuildProp(L"bench", {{7, 4}, {1, 4}, {7, 5}, {2, 5}});
    BuildRack();
    screen->HandleAction(L"unlock_clothing", L"wool_scarf", PropertyValue());
    Confirm("ConfirmUnlockClothingMenu");
    EXPECT_GE(grid().GetAppeal(), level().appeal_needed) << "two racks and a bench";
    screen->HandleAction(L"fire_employee", L"Mirela", PropertyValue());
    Confirm("ConfirmFireEmployeeMenu");

    // Nobody at work: the day is closed at once, and its reckoning brings the appeal star.
    PlayDay(5);
    EXPECT_EQ(Shown("no_employees"), 1);
    EXPECT_EQ(Metric(L"appeal_star"), 1);
    Hire(L"Mirela");
    Hire(L"Tobiah");
    int wages = rent;
    for (const auto& employee : level().employees) wages += employee->GetSalary();
    ASSERT_LT(level().money, wages) << "the clerks take what is left";

    // A second day closed at once leaves the shop in debt, and brings the staff star.
    PlayDay(5);
    EXPECT_LT(level().money, 0);
    EXPECT_EQ(Metric(L"staff_star"), 1);
    EXPECT_EQ(Shown("loan"), 0);

    // Opened in debt: the bank's notice; then days played out until the stars and the goals, in
    // a short demo's days.
    int days = 2;
    while (days < 6 && !(Stars() == 3 && GoalsMet())) {
        SCOPED_TRACE("day " + std::to_string(days + 1));
        const Day day = PlayDay(0);
        ++days;
        EXPECT_LE(day.updates, kLongestDay);
        if (days == 3) {
            EXPECT_EQ(Shown("loan"), 1);
        }
    }
    EXPECT_EQ(Stars(), 3) << "after " << days << " days";
    EXPECT_TRUE(GoalsMet()) << "after " << days << " days";
    EXPECT_EQ(Shown("star"), 3);
    for (const char* kind : {"customers", "outfit"}) EXPECT_GE(Shown(kind), 1) << kind;

    // The map: the second shop opens with the stars, and its one day meets its goal.
    screen->HandleAction(L"map", L"", PropertyValue());
    Confirm("ConfirmMapMenu");
    ASSERT_TRUE(rig.RunUntil("MapMenu"));
    rig.app->GetMenus().back()->HandleAction(L"unlock", L"harbour_lane", PropertyValue());
    Confirm("ConfirmUnlockLevelMenu");
    auto* harbour = dynamic_cast<CORVANE_LEVEL*>(CurrentPlayerState()->GetLevel(L"harbour_lane"));
    ASSERT_NE(harbour, nullptr);
    ASSERT_TRUE(harbour->unlocked);
    OpenLevel("harbour_lane");
    if (HasFatalFailure()) return;
    const Day day = PlayDay(0);
    EXPECT_LE(day.updates, kLongestDay);
    EXPECT_TRUE(GoalsMet());
    ASSERT_TRUE(rig.RunUntil("OutroMenu"));
    ASSERT_TRUE(rig.RunUntil("CreditsMenu"));
    EXPECT_EQ(Shown("unreachable"), 0) << "both shops as they are reach every counter";
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
}

}  // namespace

