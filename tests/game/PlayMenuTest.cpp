#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <string>
#include <vector>

#include "PlayScreenHarness.h"
#include "core/StringUtil.h"
#include "game/ConfirmMenus.h"
#include "game/DraggableItems.h"
#include "game/MainMenu.h"
#include "game/NoticeMenus.h"
#include "game/OptionsMenu.h"
#include "support/CapturedLog.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/TextWidgets.h"
#include "world/grid/GridTile.h"
#include "world/shop/CorvaneProp.h"
#include "world/grid/DragProp.h"
#include "world/shop/Flooring.h"
#include "world/shop/Shelf.h"

namespace {

// The play screen, with every animation it launches on itself written down.
class RecordingPlayMenu final : public PlayMenu {
public:
    void LaunchAnimationByName(const std::wstring& name) override {
        launched.push_back(name);
        PlayMenu::LaunchAnimationByName(name);
    }
    std::vector<std::wstring> launched;
};

class EventTable : public testing::Test {
protected:
    RecordingPlayMenu& screen() { return *static_cast<RecordingPlayMenu*>(play.screen); }
    void Act(const wchar_t* action, const std::wstring& parameter = L"", const PropertyValue& object = PropertyValue()) {
        screen().launched.clear();
        screen().HandleAction(action, parameter, object);
    }
    std::vector<std::wstring> Launched() { return screen().launched; }
    Shelf* Rack() {
        for (GridItem* item : play.grid().GetItems())
            if (auto* shelf = dynamic_cast<Shelf*>(item)) return shelf;
        return nullptr;
    }
    GridItem* Clerk() {
        for (GridItem* item : play.grid().GetItems())
            if (item->GetCategory() == L"employee") return item;
        return nullptr;
    }
    template <class M>
    M* Shown() {
        for (Menu* menu : play.game.app.GetMenus())
            if (auto* m = dynamic_cast<M*>(menu)) return m;
        return nullptr;
    }
    std::string Saved() { return play.game.SavedProfiles(); }
    void MoveTo(FPoint p) {
        play.manager().MouseMove(int(p.x), int(p.y));
        play.game.Tick(1);
    }
    // The middle of a child the screen's scripts named, on the screen.
    static FPoint NamedMiddle(AnimationWidget& owner, const wchar_t* name) {
        const PropertyValue* v = owner.FindVariable(name);
        DynamicWidget* w = v ? v->ToWidget() : nullptr;
        EXPECT_NE(w, nullptr) << WideToNarrow(name);
        if (!w) return {};
        const FRect r = w->LocalToScreenRect(FRect(0, 0, float(w->GetWidth()), float(w->GetHeight())));
        return {r.x + r.width / 2, r.y + r.height / 2};
    }

    PlayScreenHarness play{[]() -> PlayMenu* { return new RecordingPlayMenu(); }};
};

// Each action of the table launches its own animation, after its effect; names are compared
// exactly, and an action the table does not have is dropped.
struct LaunchCase {
    const char* name;
    const wchar_t* action;
    const wchar_t* parameter;
    std::vector<std::wstring> launched;
};
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }
const LaunchCase kLaunchCases[] = {
    {"start_day", L"start_day", L"", {L"on_start_day"}},
    {"stop_day", L"stop_day", L"", {L"on_stop_day"}},
    {"start_drag", L"start_drag", L"rack", {L"on_start_drag"}},
    {"stop_drag", L"stop_drag", L"rack", {L"on_stop_drag"}},
    {"cancel_drag", L"cancel_drag", L"rack", {L"on_cancel_drag"}},
    {"build_prop", L"build_prop", L"rack", {L"on_start_drag", L"on_build_prop"}},
    {"drag_outfit", L"drag_outfit", L"weekday", {L"on_start_drag", L"on_drag_outfit"}},
    {"drag_clothing", L"drag_clothing", L"chinos", {L"on_drag_clothing"}},
    {"complete_goal", L"complete_goal", L"first_takings", {L"on_goal_complete"}},
    {"show_tutorial", L"show_tutorial", L"3", {L"show_tutorial3"}},
    {"hide_tutorial", L"hide_tutorial", L"", {L"hide_tutorial"}},
    {"skip_tutorial", L"skip_tutorial", L"", {L"skip_tutorial"}},
    {"save", L"save", L"", {}},
    {"unknown", L"open_till", L"", {}},
    {"case", L"Start_day", L"", {}},
    {"trailing space", L"stop_day ", L"", {}},
};
class EventTableLaunch : public EventTable, public testing::WithParamInterface<LaunchCase> {};
TEST_P(EventTableLaunch, LaunchesTheActionsAnimation) {
    const LaunchCase& c = GetParam();
    const int day = play.level().day;
    Act(c.action, c.parameter);
    EXPECT_EQ(Launched(), c.launched);
    if (c.launched.empty()) {
        EXPECT_EQ(play.level().day, day) << "nothing acted";
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, EventTableLaunch, testing::ValuesIn(kLaunchCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

// The questions and notices the screen shows, each a new menu of its kind.
struct PopupCase {
    const char* name;
    const wchar_t* action;
    const wchar_t* parameter;
    std::function<bool(Menu*)> isIt;
};
void PrintTo(const PopupCase& c, std::ostream* os) { *os << c.name; }
template <class M>
std::function<bool(Menu*)> Is() {
    return [](Menu* m) { return dynamic_cast<M*>(m) != nullptr; };
}
const PopupCase kPopupCases[] = {
    {"map", L"map", L"", Is<ConfirmMapMenu>()},
    {"options", L"options", L"", Is<OptionsMenu>()},
    {"fire_employee", L"fire_employee", L"Mirela", Is<ConfirmFireEmployeeMenu>()},
    {"unlock_clothing", L"unlock_clothing", L"wool_scarf", Is<ConfirmUnlockClothingMenu>()},
    {"goal", L"show_goal_popup", L"first_takings", Is<NoticeGoalMenu>()},
    {"star", L"show_star_popup", L"staff_star", Is<NoticeStarMenu>()},
    {"outfit", L"show_outfit_popup", L"weekday", Is<NoticeOutfitMenu>()},
    {"loan", L"show_loan_popup", L"200", Is<NoticeLoanMenu>()},
    {"unreachable", L"show_unreachable_popup", L"", Is<NoticeUnreachableMenu>()},
    {"no_employees", L"show_no_employees_popup", L"", Is<NoticeNoEmployeesMenu>()},
    {"customers", L"show_customers_popup", L"", Is<NoticeCustomersMenu>()},
};
class EventTablePopup : public EventTable, public testing::WithParamInterface<PopupCase> {};
TEST_P(EventTablePopup, ShowsItsMenu) {
    const size_t before = play.game.app.GetMenus().size();
    Act(GetParam().action, GetParam().parameter);
    ASSERT_EQ(play.game.app.GetMenus().size(), before + 1);
    EXPECT_TRUE(GetParam().isIt(play.game.app.GetMenus().back()));
    EXPECT_TRUE(IsLiveWidget(play.screen)) << "the screen stays";
}
INSTANTIATE_TEST_SUITE_P(Cases, EventTablePopup, testing::ValuesIn(kPopupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "start_day" saves first: the snapshot and profiles.xml hold the state from before the day. A
// day left by closing the screen is discarded: money, hints and metrics return to the last save.
TEST_F(EventTable, LeavingDuringADayGoesBackToTheLastSave) {
    play.level().money = 321;
    play.level().hints = 4;
    CurrentPlayerState()->SetMetric(L"sold", 7, false);
    Act(L"start_day");
    EXPECT_TRUE(play.grid().IsDay());
    const std::string saved = Saved();
    EXPECT_NE(saved.find("money=\"321\""), std::string::npos) << saved;

    play.level().money = 1000;
    play.level().hints = 0;
    CurrentPlayerState()->SetMetric(L"sold", 9, false);
    play.game.Tick(3);
    Act(L"main");
    play.game.Tick(1);
    EXPECT_FALSE(IsLiveWidget(play.screen));
    EXPECT_EQ(play.game.board->mainMenus, 1);
    EXPECT_EQ(play.level().money, 321);
    EXPECT_EQ(play.level().hints, 4);
    EXPECT_EQ(CurrentPlayerState()->GetMetric(L"sold"), 7);
    EXPECT_EQ(Saved(), saved) << "nothing of the day was written";
}

// Out of a day the screen closes with what the player did.
TEST_F(EventTable, LeavingBetweenDaysKeepsTheLevel) {
    play.level().money = 321;
    Act(L"main");
    play.game.Tick(1);
    EXPECT_EQ(play.level().money, 321);
}

// Without a selection "cancel_prop", "rotate_prop" and "sell_prop" do nothing; "sell_prop" of a
// selected item that is not a prop does nothing either; with a prop selected they act.
TEST_F(EventTable, SelectionActionsNeedASelectedProp) {
    Shelf* rack = Rack();
    ASSERT_NE(rack, nullptr);
    const size_t menus = play.game.app.GetMenus().size();
    const size_t items = play.grid().GetItems().size();
    const int orientation = rack->GetOrientation();
    for (const wchar_t* action : {L"cancel_prop", L"rotate_prop", L"sell_prop"}) Act(action);
    play.game.Tick(1);
    EXPECT_EQ(play.grid().GetItems().size(), items);
    EXPECT_EQ(rack->GetOrientation(), orientation);
    EXPECT_EQ(play.game.app.GetMenus().size(), menus);

    GridItem* clerk = Clerk();
    ASSERT_NE(clerk, nullptr);
    ASSERT_EQ(dynamic_cast<CorvaneProp*>(clerk), nullptr);
    play.grid().SelectItem(clerk);
    Act(L"sell_prop");
    EXPECT_EQ(play.game.app.GetMenus().size(), menus);
    play.grid().DeselectItem(clerk);

    play.grid().SelectItem(rack);
    Act(L"rotate_prop");
    EXPECT_EQ(rack->GetOrientation(), (orientation + 1) % 4);
    Act(L"sell_prop");
    auto* question = Shown<ConfirmSellPropMenu>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->GetSubject(), L"rack");
    Act(L"cancel_prop");
    play.game.Tick(1);
    EXPECT_FALSE(IsLiveWidget(rack));
}

// "build_prop" puts a new prop in hand, in place of the one held; a covering takes the style passed
// with it; a type that gives no placeable prop is taken away again and logged.
TEST_F(EventTable, BuildingPutsAPropInHand) {
    const size_t items = play.grid().GetItems().size();
    Act(L"build_prop", L"rack");
    ASSERT_EQ(play.grid().GetItems().size(), items + 1);
    auto* rack = dynamic_cast<DragProp*>(play.grid().GetItems().back());
    ASSERT_NE(rack, nullptr);
    EXPECT_EQ(rack->GetType(), L"rack");
    EXPECT_TRUE(rack->IsDragging()) << "its placement began";
    EXPECT_EQ(rack->GetOrientation(), 1);

    // Built with the rack still in hand: the rack goes, the brush is the one held.
    Act(L"build_prop", L"floor_covering", PropertyValue(3));
    auto* brush = dynamic_cast<Flooring*>(play.grid().GetItems().back());
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetStyle(), 3);
    EXPECT_TRUE(brush->IsDragging());
    play.game.Tick(1);
    EXPECT_FALSE(IsLiveWidget(rack));
    EXPECT_EQ(play.grid().GetItems().size(), items + 1);

    CapturedLog log;
    const size_t before = play.grid().GetItems().size();
    for (const wchar_t* type : {L"shopper", L"no_such_prop"}) {
        Act(L"build_prop", type);
        EXPECT_TRUE(Launched().empty()) << "no on_build_prop";
        EXPECT_NE(log.Text().find(WideToNarrow(type)), std::string::npos) << log.Text();
    }
    play.game.Tick(1);
    EXPECT_EQ(play.grid().GetItems().size(), before);
    EXPECT_TRUE(brush->IsDragging()) << "nothing built, so the brush stays in hand";
}

// The drag actions keep the dragged prop in "drag_prop"; "cancel_drag" removes its object, and
// with no object only forgets the variable. "restock_shelf" fills a shelf and ignores anything else.
TEST_F(EventTable, DragsAndRestocking) {
    Shelf* rack = Rack();
    ASSERT_NE(rack, nullptr);
    Act(L"start_drag", L"rack", WidgetValue(rack));
    ASSERT_NE(play.Variable(L"drag_prop"), nullptr);
    EXPECT_EQ(play.Variable(L"drag_prop")->ToWidget(), rack);
    Act(L"cancel_drag");
    EXPECT_EQ(play.Variable(L"drag_prop"), nullptr);
    EXPECT_TRUE(IsLiveWidget(rack));

    Act(L"restock_shelf", L"weekday", WidgetValue(play.screen));
    Act(L"restock_shelf", L"weekday", PropertyValue(5));
    EXPECT_EQ(rack->GetOutfit(), L"");
    Act(L"restock_shelf", L"weekday", WidgetValue(rack));
    EXPECT_EQ(rack->GetOutfit(), L"weekday");

    Act(L"stop_drag", L"rack", WidgetValue(rack));
    Act(L"cancel_drag", L"rack", WidgetValue(rack));
    Act(L"cancel_drag", L"rack", WidgetValue(rack));
    play.game.Tick(1);
    EXPECT_FALSE(IsLiveWidget(rack));
    EXPECT_EQ(play.Variable(L"drag_prop"), nullptr);
}

// "show_outro" saves and gives the screen up to the outro.
TEST_F(EventTable, TheOutroSavesAndReplacesTheScreen) {
    play.level().money = 777;
    Act(L"show_outro");
    play.game.Tick(1);
    EXPECT_FALSE(IsLiveWidget(play.screen));
    EXPECT_NE(Shown<OutroMenu>(), nullptr);
    EXPECT_NE(Saved().find("money=\"777\""), std::string::npos);
}

// The money and day shown follow the level while the screen shows; a debt reads as a player
// writes it, its sign before the dollar.
TEST_F(EventTable, TheMoneyAndDayShownFollowTheLevel) {
    auto text = [&](const wchar_t* name) {
        const PropertyValue* v = play.Variable(name);
        DynamicWidget* widget = v ? v->ToWidget() : nullptr;
        if (auto* label = dynamic_cast<TextLabel*>(widget)) return label->GetText();
        if (auto* counter = dynamic_cast<NumericalTextWidget*>(widget)) return counter->GetText();
        ADD_FAILURE() << "no text shown as " << WideToNarrow(name);
        return std::wstring();
    };
    play.level().money = 1234;
    Act(L"stop_day");
    play.game.Tick(2);
    EXPECT_EQ(text(L"money"), L"Money: $1234");
    EXPECT_EQ(text(L"day"), L"Day " + std::to_wstring(play.level().day));
    const struct {
        int money;
        const wchar_t* shown;
    } kBalances[] = {{-46, L"Money: -$46"}, {-1, L"Money: -$1"}, {0, L"Money: $0"}, {80, L"Money: $80"}};
    for (const auto& balance : kBalances) {
        play.level().money = balance.money;
        play.game.Tick(1);
        EXPECT_EQ(text(L"money"), balance.shown) << balance.money;
    }
}

// The classes of the widgets whose next tick may change something: what keeps the loop awake.
std::vector<std::string> BusyWidgets(const WidgetContainer& node) {
    std::vector<std::string> busy;
    if (node.GetParent() && !node.IsPaused() && node.OwnQuietTicks() == 0) busy.push_back(typeid(node).name());
    for (const Widget* c = node.GetFirstChild(); c; c = c->GetNextSibling())
        for (std::string& name : BusyWidgets(*c)) busy.push_back(std::move(name));
    return busy;
}

// The screen at rest (the tutorial done, no day open) lets the loop wait through most ticks: the
// shop's and the clerk's scripts wake it every tenth tick to look for work. An open day keeps it
// awake.
TEST_F(EventTable, TheScreenAtRestLetsTheLoopWait) {
    Act(L"skip_tutorial");
    play.game.Tick(60);
    auto busyTicks = [&](int ticks) {
        int busy = 0;
        for (int i = 0; i < ticks; ++i) {
            busy += play.manager().QuietTicks() == 0;
            play.game.Tick(1);
        }
        return busy;
    };
    EXPECT_LE(busyTicks(100), 20) << testing::PrintToString(BusyWidgets(play.manager()));
    Act(L"start_day");
    EXPECT_EQ(busyTicks(100), 100);
}

// The money and day shown let the loop wait while the screen rests; one whose value changes asks
// for the next tick before it comes, even when the change came after its own update, and that
// tick shows the new value; then it rests again.
TEST_F(EventTable, TheCountersShownRestUntilTheirValueChanges) {
    Act(L"skip_tutorial");
    play.game.Tick(60);
    auto counter = [&](const wchar_t* name) -> DynamicWidget& { return *play.Variable(name)->ToWidget(); };
    auto text = [&](const wchar_t* name) {
        if (auto* label = dynamic_cast<TextLabel*>(&counter(name))) return label->GetText();
        return dynamic_cast<NumericalTextWidget&>(counter(name)).GetText();
    };
    const wchar_t* const kCounters[] = {L"money", L"day"};
    for (const wchar_t* name : kCounters) EXPECT_GT(counter(name).OwnQuietTicks(), 0) << WideToNarrow(name);
    const struct {
        const char* name;
        std::function<void(CORVANE_LEVEL&)> change;
        const wchar_t* shows;  // the counter that shows the change; null for none
    } kChanges[] = {
        {"money", [](CORVANE_LEVEL& l) { l.money += 5; }, L"money"},
        {"debt", [](CORVANE_LEVEL& l) { l.money = -46; }, L"money"},
        {"day", [](CORVANE_LEVEL& l) { l.day += 1; }, L"day"},
        {"money_set_to_itself", [](CORVANE_LEVEL& l) { l.money = l.money; }, nullptr},
        {"rent_not_shown", [](CORVANE_LEVEL& l) { l.rent += 10; }, nullptr},
    };
    for (const auto& row : kChanges) {
        SCOPED_TRACE(row.name);
        std::vector<std::wstring> before;
        for (const wchar_t* name : kCounters) before.push_back(text(name));
        play.manager().DrawWidgets();
        row.change(play.level());
        for (size_t i = 0; i < std::size(kCounters); ++i) {
            const bool shows = row.shows && std::wstring(row.shows) == kCounters[i];
            EXPECT_EQ(counter(kCounters[i]).OwnQuietTicks() == 0, shows) << WideToNarrow(kCounters[i]);
        }
        play.game.Tick(1);
        EXPECT_EQ(play.manager().IsDirty(), row.shows != nullptr);
        for (size_t i = 0; i < std::size(kCounters); ++i) {
            const bool shows = row.shows && std::wstring(row.shows) == kCounters[i];
            EXPECT_EQ(text(kCounters[i]) != before[i], shows) << WideToNarrow(kCounters[i]);
            EXPECT_GT(counter(kCounters[i]).OwnQuietTicks(), 0) << WideToNarrow(kCounters[i]);
        }
    }
}

// The questions launch their answer on the screen without saying what they asked about: the
// screen keeps the subject, so the answer acts on it even when the selection has gone meanwhile.
class EventTableConfirm;
struct ConfirmCase {
    const char* name;
    const wchar_t* action;
    const wchar_t* parameter;
    // Done between the question and its answer; then what the answer must have done.
    std::function<void(EventTableConfirm&)> meanwhile;
    std::function<void(EventTableConfirm&, int moneyBefore)> check;
};
void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }
class EventTableConfirm : public EventTable, public testing::WithParamInterface<ConfirmCase> {
public:
    using EventTable::play;
    Shelf* rack = nullptr;
    int rackCost = 0;
};
const ConfirmCase kConfirmCases[] = {
    {"sell_prop", L"sell_prop", L"", [](EventTableConfirm& t) { t.play.grid().DeselectItem(t.rack); },
     [](EventTableConfirm& t, int money) {
         EXPECT_FALSE(IsLiveWidget(t.rack)) << "the rack asked about went";
         EXPECT_EQ(t.play.level().money, money + t.rackCost);
     }},
    {"unlock_clothing", L"unlock_clothing", L"wool_scarf", nullptr,
     [](EventTableConfirm& t, int money) {
         bool unlocked = false;
         for (const auto& clothing : t.play.level().clothing)
             if (clothing->name == L"wool_scarf") unlocked = clothing->unlocked;
         EXPECT_TRUE(unlocked);
         EXPECT_LT(t.play.level().money, money);
     }},
    {"fire_employee", L"fire_employee", L"Mirela", nullptr,
     [](EventTableConfirm& t, int) {
         int found = 0;
         for (const auto& employee : t.play.level().employees) {
             if (employee->name != L"Mirela") continue;
             ++found;
             EXPECT_FALSE(employee->hired);
         }
         EXPECT_EQ(found, 1);
     }},
};
TEST_P(EventTableConfirm, TheAnswerActsOnWhatWasAsked) {
    const ConfirmCase& c = GetParam();
    rack = Rack();
    ASSERT_NE(rack, nullptr);
    rackCost = rack->GetProperty(L"cost").ToInt();
    play.grid().SelectItem(rack);
    const int money = play.level().money;
    Act(c.action, c.parameter);
    auto* question = Shown<ConfirmAskedMenu>();
    ASSERT_NE(question, nullptr);
    if (c.meanwhile) c.meanwhile(*this);
    question->OnConfirm();
    play.game.Tick(2);
    c.check(*this, money);
}
INSTANTIATE_TEST_SUITE_P(Cases, EventTableConfirm, testing::ValuesIn(kConfirmCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A day opening tells of what stands in its way, each with its notice; nothing when all is well.
class EventTableDayStart;
struct DayStartCase {
    const char* name;
    std::function<void(EventTableDayStart&)> setup;
    std::vector<std::function<bool(Menu*)>> notices;
};
void PrintTo(const DayStartCase& c, std::ostream* os) { *os << c.name; }
class EventTableDayStart : public EventTable, public testing::WithParamInterface<DayStartCase> {
public:
    using EventTable::play;
};
const DayStartCase kDayStartCases[] = {
    {"all_well", nullptr, {}},
    {"nobody_hired",
     [](EventTableDayStart& t) {
         for (auto& employee : t.play.level().employees) employee->hired = false;
     },
     {Is<NoticeNoEmployeesMenu>()}},
    {"in_debt", [](EventTableDayStart& t) { t.play.level().money = -40; },
     {Is<NoticeLoanMenu>()}},
    {"door_walled_up",
     [](EventTableDayStart& t) {
         CorvaneGrid& grid = t.play.grid();
         for (int x = 0; x < grid.GetCols(); ++x)
             for (int y = 0; y < grid.GetRows(); ++y)
                 if (GridTile* tile = grid.GetTile(x, y); tile && tile->material == L'e') tile->material = L'L';
         ASSERT_FALSE(grid.IsReachable());
     },
     {Is<NoticeUnreachableMenu>()}},
    // The pointer left the bench a moment ago: its menu still lingers as the day opens.
    {"bench_in_the_doorway_just_hovered",
     [](EventTableDayStart& t) {
         CorvaneGrid& grid = t.play.grid();
         GridItem* bench = grid.AddItem(L"bench", 5, 5, 2, L"");
         ASSERT_NE(bench, nullptr);
         grid.RefreshTiles();
         ASSERT_FALSE(grid.IsReachable());
         bench->MouseEnter();
         bench->MouseLeave();
         ASSERT_NE(grid.GetSelectionMenu(), nullptr);
     },
     {Is<NoticeUnreachableMenu>()}},
};
TEST_P(EventTableDayStart, TellsWhatStandsInTheWay) {
    const DayStartCase& c = GetParam();
    if (c.setup) c.setup(*this);
    const size_t before = play.game.app.GetMenus().size();
    Act(L"start_day");
    play.game.Tick(1);
    const std::vector<Menu*>& menus = play.game.app.GetMenus();
    ASSERT_EQ(menus.size(), before + c.notices.size());
    for (size_t i = 0; i < c.notices.size(); ++i) EXPECT_TRUE(c.notices[i](menus[before + i])) << i;
}
INSTANTIATE_TEST_SUITE_P(Cases, EventTableDayStart, testing::ValuesIn(kDayStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The story ends once the day is over in the shop that had to be unlocked with every goal met.
struct OutroCase {
    const char* name;
    int starsNeeded;
    bool allGoalsMet;
    bool outro;
};
void PrintTo(const OutroCase& c, std::ostream* os) { *os << c.name; }
class EventTableOutro : public EventTable, public testing::WithParamInterface<OutroCase> {};
const OutroCase kOutroCases[] = {
    {"last_shop_done", 3, true, true},
    {"last_shop_goal_left", 3, false, false},
    {"first_shop_done", 0, true, false},
};
TEST_P(EventTableOutro, EndsTheStory) {
    const OutroCase& c = GetParam();
    play.level().stars_needed = c.starsNeeded;
    for (auto& goal : play.level().goals) goal->completed = true;
    if (!c.allGoalsMet) play.level().goals.back()->completed = false;
    Act(L"start_day");
    play.game.Tick(1);
    Act(L"stop_day");
    // The day's reckoning may tell of customers and outfits first: each notice is read and closed.
    for (int i = 0; i < 60 && !Shown<OutroMenu>(); ++i) {
        Menu* top = play.game.app.GetMenus().back();
        if (dynamic_cast<DialogMenu*>(top)) top->HandleAction(L"close", L"", PropertyValue());
        play.game.Tick(3);
    }
    EXPECT_EQ(Shown<OutroMenu>() != nullptr, c.outro);
    EXPECT_EQ(IsLiveWidget(play.screen), !c.outro);
}
INSTANTIATE_TEST_SUITE_P(Cases, EventTableOutro, testing::ValuesIn(kOutroCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu over a prop stays while the pointer is on it, and goes once the pointer has left both.
TEST_F(EventTable, TheSelectionMenuStaysWhileThePointerIsOnIt) {
    Shelf* rack = Rack();
    ASSERT_NE(rack, nullptr);
    const FPoint away{40, 600};
    MoveTo(away);
    MoveTo(PlayScreenHarness::Middle(*rack));
    AnimationWidget* menu = play.grid().GetSelectionMenu();
    ASSERT_NE(menu, nullptr);
    MoveTo(NamedMiddle(*menu, L"sell_prop"));
    play.game.Tick(40);
    ASSERT_TRUE(IsLiveWidget(menu)) << "kept while the pointer is on it";
    MoveTo(NamedMiddle(*menu, L"rotate_prop"));
    play.game.Tick(40);
    ASSERT_TRUE(IsLiveWidget(menu));
    MoveTo(away);
    play.game.Tick(40);
    EXPECT_FALSE(IsLiveWidget(menu));
    EXPECT_EQ(play.grid().GetSelectedItem(), nullptr);

    MoveTo(PlayScreenHarness::Middle(*rack));
    menu = play.grid().GetSelectionMenu();
    ASSERT_NE(menu, nullptr);
    MoveTo(away);
    play.game.Tick(40);
    EXPECT_FALSE(IsLiveWidget(menu)) << "left without going onto it";
}

// The tutorial shows once for a player: at the first shop opened, step by step, until skipped.
TEST_F(EventTable, TheTutorialShowsOnce) {
    auto panel = [&]() -> AnimationWidget* {
        const PropertyValue* v = play.Variable(L"tutorial");
        return v ? dynamic_cast<AnimationWidget*>(v->ToWidget()) : nullptr;
    };
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->FindVariable(L"step")->ToInt(), 1);
    Act(L"show_tutorial", L"2");
    play.game.Tick(1);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->FindVariable(L"step")->ToInt(), 2);
    Act(L"skip_tutorial");
    play.game.Tick(1);
    EXPECT_EQ(panel(), nullptr);

    play.screen->RemoveSelf();
    play.game.Tick(1);
    play.screen = play.game.Show(new RecordingPlayMenu());
    play.game.Tick(1);
    EXPECT_EQ(panel(), nullptr) << "not again";
}

// The staff panel takes on an employee at once and lets one go through its question; the panel
// then shows each as they now are.
TEST_F(EventTable, TheStaffPanelHiresAndLetsGo) {
    auto* staff = dynamic_cast<AnimationWidget*>(play.Variable(L"staff")->ToWidget());
    ASSERT_NE(staff, nullptr);
    auto click = [&](const wchar_t* id) {
        const FPoint p = NamedMiddle(*staff, id);
        MoveTo(p);
        play.manager().MouseDown(int(p.x), int(p.y), 1);
        play.game.Tick(1);
        play.manager().MouseUp(int(p.x), int(p.y), 1);
        play.game.Tick(1);
    };
    auto hired = [&](const wchar_t* name) {
        for (const auto& employee : play.level().employees)
            if (employee->name == name) return employee->hired;
        ADD_FAILURE() << "no " << WideToNarrow(name);
        return false;
    };
    auto label = [&](const std::wstring& id) {
        const PropertyValue* v = staff->FindVariable(id);
        auto* button = v ? dynamic_cast<ButtonWidget*>(v->ToWidget()) : nullptr;
        return button ? button->m_label : std::wstring();
    };
    ASSERT_TRUE(hired(L"Mirela"));
    ASSERT_FALSE(hired(L"Tobiah"));
    EXPECT_EQ(label(L"fire_0"), L"Let Mirela go");
    const int money = play.level().money;
    click(L"hire_1");
    EXPECT_TRUE(hired(L"Tobiah"));
    EXPECT_LT(play.level().money, money);
    EXPECT_EQ(label(L"fire_1"), L"Let Tobiah go");

    click(L"fire_0");
    auto* question = Shown<ConfirmFireEmployeeMenu>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->GetSubject(), L"Mirela");
    question->OnConfirm();
    play.game.Tick(2);
    EXPECT_FALSE(hired(L"Mirela"));
    EXPECT_TRUE(hired(L"Tobiah"));
    // The hired stay ahead of the rest.
    EXPECT_EQ(label(L"fire_0"), L"Let Tobiah go");
    EXPECT_EQ(label(L"hire_1").rfind(L"Hire Mirela", 0), 0u) << WideToNarrow(label(L"hire_1"));
}

// What a drag costs: a new prop is paid when put down, a placed one dragged off the grid gives its
// cost back once, a move costs nothing, and an outfit's drag never touches the money, whatever
// drag came before it.
enum class DragStep { kBuild, kStartOld, kStopOld, kCancelOld, kStopNew, kCancelNew, kOutfit, kCancelNothing };
struct DragMoneyCase {
    const char* name;
    std::vector<DragStep> steps;
    int racksPaid;  // rack costs taken (negative: given back)
    int money = 0;  // the level's money at the start, when not 0
};
void PrintTo(const DragMoneyCase& c, std::ostream* os) { *os << c.name; }
class EventTableDragMoney : public EventTable, public testing::WithParamInterface<DragMoneyCase> {};
const DragMoneyCase kDragMoneyCases[] = {
    {"built_and_put_down", {DragStep::kBuild, DragStep::kStopNew}, 1},
    {"built_and_dropped_off", {DragStep::kBuild, DragStep::kCancelNew}, 0},
    {"moved", {DragStep::kStartOld, DragStep::kStopOld}, 0},
    {"moved_twice", {DragStep::kStartOld, DragStep::kStopOld, DragStep::kStartOld, DragStep::kStopOld}, 0},
    {"dragged_off", {DragStep::kStartOld, DragStep::kCancelOld}, -1},
    {"dragged_off_reported_twice", {DragStep::kStartOld, DragStep::kCancelOld, DragStep::kCancelOld}, -1},
    // As when "on_drag_outfit" replaces the "on_start_drag" of the outfit's own start.
    {"outfit_cancelled_after_a_move", {DragStep::kStartOld, DragStep::kStopOld, DragStep::kOutfit, DragStep::kCancelNothing}, 0},
    {"outfit_put_after_a_build", {DragStep::kBuild, DragStep::kStopNew, DragStep::kOutfit, DragStep::kCancelNothing}, 1},
    // Put down without the money for it: nothing paid, and the rack does not stay.
    {"built_without_the_money", {DragStep::kBuild, DragStep::kStopNew}, 0, 50},
};
TEST_P(EventTableDragMoney, PaysOnlyForWhatWasBuilt) {
    Shelf* old = Rack();
    ASSERT_NE(old, nullptr);
    const int cost = old->GetProperty(L"cost").ToInt();
    if (GetParam().money) play.level().money = GetParam().money;
    const int money = play.level().money;
    const size_t racks = play.grid().GetItems().size();
    // Taken once: a prop gone resolves to nothing, as the screen sees it.
    const PropertyValue oldRack = WidgetValue(old);
    PropertyValue built;
    for (DragStep step : GetParam().steps) {
        switch (step) {
            case DragStep::kBuild:
                Act(L"build_prop", L"rack");
                built = WidgetValue(play.grid().GetItems().back());
                break;
            case DragStep::kStartOld: Act(L"start_drag", L"rack", oldRack); break;
            case DragStep::kStopOld: Act(L"stop_drag", L"rack", oldRack); break;
            case DragStep::kCancelOld: Act(L"cancel_drag", L"rack", oldRack); break;
            case DragStep::kStopNew: Act(L"stop_drag", L"rack", built); break;
            case DragStep::kCancelNew: Act(L"cancel_drag", L"rack", built); break;
            case DragStep::kOutfit: screen().PlayMenu::LaunchAnimationByName(L"on_drag_outfit"); break;
            case DragStep::kCancelNothing: Act(L"cancel_drag"); break;
        }
        play.game.Tick(1);
    }
    EXPECT_EQ(play.level().money, money - GetParam().racksPaid * cost);
    if (GetParam().money) {
        EXPECT_EQ(play.grid().GetItems().size(), racks) << "the unpaid rack went";
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, EventTableDragMoney, testing::ValuesIn(kDragMoneyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
