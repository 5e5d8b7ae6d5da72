// A whole shop day without a window: tests/fixtures/world/shop_day/ (README.md there) runs for a
// few thousand ticks from a fixed seed on the fake clock, with the level's task spawning
// customers who buy from the shelves and a clerk who restocks them. The day must do what a
// player sees, and a second run must trace the same, line for line.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "WorldRig.h"
#include "core/Random.h"
#include "support/ScriptTranscript.h"
#include "support/ShopTrace.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptCommand.h"
#include "ui/script/ScriptVocabulary.h"
#include "ui/script/WidgetScriptObjects.h"
#include "world/grid/GridFilters.h"
#include "world/grid/GridTaskCommands.h"
#include "world/grid/TaskCommands.h"
#include "world/shop/CorvaneGridTaskCommands.h"
#include "world/shop/Shelf.h"

namespace {

const std::string kFixtures = std::string(CORVANE_FIXTURES) + "/world/shop_day/";
constexpr int kTicks = 3000;

// Passes the grid's actions into the trace.
class ShopScreen final : public AnimationWidget {
public:
    explicit ShopScreen(ShopTrace& trace) : AnimationWidget(L"", 0, 0, false), m_trace(trace) {}
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue&) override {
        m_trace.AddAction(tick, action, parameter);
        if (action == L"complete_goal") goals.push_back(parameter);
    }
    int tick = 0;
    std::vector<std::wstring> goals;

private:
    ShopTrace& m_trace;
};

struct DayRun {
    ShopTrace trace;
    std::vector<std::wstring> goals;
    int mostCustomers = 0;
    int sales = 0;
    int stockTaken = 0;  // pieces that left a shelf
    int restocks = 0;    // shelves filled again after they had been stocked
    int dayBefore = 0, dayAfter = 0;
    int customersAfter = -1;
    int stockAfter = -1;
    bool isDayAfter = true;
};

std::vector<Shelf*> Shelves(CorvaneGrid& grid) {
    std::vector<Shelf*> shelves;
    for (GridItem* item : grid.GetItems())
        if (auto* shelf = dynamic_cast<Shelf*>(item)) shelves.push_back(shelf);
    return shelves;
}

int Customers(CorvaneGrid& grid) {
    return int(std::count_if(grid.GetItems().begin(), grid.GetItems().end(),
                             [](GridItem* item) { return item->GetCategory() == L"customer"; }));
}

// The application's vocabulary of this day: the game's "set-metric" is a layer above, so the
// fixture's customers pay through "sell", which raises the metric by one.
ScriptOutcome Sell(ScriptCall& call) {
    if (auto* state = dynamic_cast<PlayerState*>(gPlayerState)) state->SetMetric(call.GetStringParameter(L"metric"), 1, true);
    return ScriptOutcome::kNext;
}

constexpr ScriptVerb kShopDayCommands[] = {{L"sell", ScriptGroup::kAlways, Sell, {}, DryRun::kSkip}};

const ScriptVocabulary& ShopDayApplication() {
    static const ScriptVocabulary vocabulary(std::wstring(ScriptVocabularies::kApplication), {kShopDayCommands});
    return vocabulary;
}

DayRun RunDay() {
    DayRun run;
    RandomReseed(20261213);
    WorldRig rig(ReadTranscriptFile(kFixtures + "levels.xml"), true, ReadTranscriptFile(kFixtures + "items.xml"));
    ScriptVocabularies& vocabularies = rig.app.app.GetScriptVocabularies();
    for (const ScriptVocabulary* vocabulary :
         {&TaskScriptVocabulary(), &GridTaskScriptVocabulary(), &CorvaneGridTaskScriptVocabulary()})
        vocabularies.Register(*vocabulary);
    vocabularies.Register(ShopDayApplication());
    ScriptTranscript transcript;
    transcript.CaptureOutput(rig.tables);
    WidgetScriptObjects objects;
    rig.tables.SetScriptObjects(&objects);
    AnimationStats library(false, nullptr, "animations.xml", kFixtures, &vocabularies);

    auto* screen = new ShopScreen(run.trace);
    rig.app.widgets->AddWidget(screen);
    auto* grid = new CorvaneGrid();
    screen->AddWidget(grid);
    grid->SetWaitForLoader(true);
    grid->StartItems();
    run.dayBefore = rig.Level().day;
    grid->StartDay();

    std::map<const Shelf*, int> stock;
    for (int tick = 1; tick <= kTicks; ++tick) {
        screen->tick = tick;
        // The frame step's smooth update too: script waits and walking steps count in it.
        rig.app.widgets->UpdateFrameSmooth(1.0f);
        rig.Tick();
        run.trace.AddTick(tick, *grid);
        run.mostCustomers = std::max(run.mostCustomers, Customers(*grid));
        for (Shelf* shelf : Shelves(*grid)) {
            const int now = shelf->GetProperty(L"quantity").ToInt();
            auto [at, fresh] = stock.emplace(shelf, now);
            if (!fresh && now < at->second) run.stockTaken += at->second - now;
            if (!fresh && now > at->second && run.stockTaken > 0) ++run.restocks;
            at->second = now;
        }
    }
    screen->tick = kTicks + 1;
    grid->StopDay();
    rig.Tick();
    run.trace.AddTick(kTicks + 1, *grid);
    run.goals = screen->goals;
    run.sales = rig.player->GetMetric(L"sold");
    run.dayAfter = rig.Level().day;
    run.customersAfter = Customers(*grid);
    run.stockAfter = 0;
    for (Shelf* shelf : Shelves(*grid))
        run.stockAfter += shelf->GetProperty(L"quantity").ToInt() + int(!shelf->GetProperty(L"outfit").ToString().empty());
    run.isDayAfter = grid->IsDay();
    rig.app.widgets->RemoveAllWidgets(true, false);
    rig.app.app.FlushDeferredDeletes();
    rig.tables.SetScriptObjects(nullptr);
    // The fixture's scripts run without a warning.
    EXPECT_EQ(transcript.Text(), "");
    return run;
}

TEST(ShopDay, CustomersBuyTheClerkRestocksAndTheDayEndsClean) {
    const DayRun run = RunDay();
    EXPECT_GE(run.mostCustomers, 2) << "customers came";
    EXPECT_GT(run.stockTaken, 0) << "a shelf lost stock";
    EXPECT_GT(run.restocks, 0) << "and was restocked";
    EXPECT_GE(run.sales, 5);
    EXPECT_EQ(run.goals, std::vector<std::wstring>{L"first_sales"});
    EXPECT_EQ(run.customersAfter, 0);
    EXPECT_EQ(run.stockAfter, 0) << "every shelf is empty after the day";
    EXPECT_FALSE(run.isDayAfter);
    EXPECT_EQ(run.dayAfter, run.dayBefore + 1);

    const DayRun again = RunDay();
    ASSERT_EQ(again.trace.Lines().size(), run.trace.Lines().size());
    for (size_t i = 0; i < run.trace.Lines().size(); ++i)
        ASSERT_EQ(again.trace.Lines()[i], run.trace.Lines()[i]) << "first difference at line " << i;
    EXPECT_EQ(again.trace.Hash(), run.trace.Hash());
}

}  // namespace
