#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "AppFakes.h"
#include "media/TrackInterface.h"
#include "support/InputEvents.h"
#include "ui/widgets/Widget.h"
#include "support/HostScopes.h"

namespace {

// ---- tick counts at display rates ----

struct RateCase {
    const char* name;
    int rate;
    bool windowed;
    bool vsync;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

const RateCase kRateCases[] = {
    {"fullscreen_60Hz", 60, false, true},
    {"fullscreen_100Hz", 100, false, true},
    {"fullscreen_75Hz", 75, false, true},
    {"windowed_60Hz", 60, true, false},
    {"windowed_100Hz", 100, true, false},
};

class TickRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(TickRateTest, LogicRunsOneHundredTicksPerSecond) {
    AppRig rig;
    rig.Display(GetParam().rate, GetParam().windowed);
    rig.device->vsync = GetParam().vsync;
    rig.app.Loading().completionHandled = true;
    rig.RunUntil(rig.clock.now + 1000);  // settle
    const int64_t ticks0 = rig.app.GetUpdateCount();
    const int draws0 = rig.widgets->draws;
    rig.RunUntil(rig.clock.now + 10000);
    const int64_t ticks = rig.app.GetUpdateCount() - ticks0;
    EXPECT_NEAR(double(ticks), 1000.0, 12.0);
    // Every frame is drawn (the widgets are always dirty), and never more often than the display.
    const int draws = rig.widgets->draws - draws0;
    EXPECT_LE(draws, GetParam().rate * 10 + 2);
    EXPECT_GE(draws, GetParam().rate * 10 * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, TickRateTest, testing::ValuesIn(kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainLoopTest, At60HzEachFrameHasOneOrTwoTicks) {
    AppRig rig;
    rig.Display(60, false);
    rig.app.Loading().completionHandled = true;
    std::vector<int64_t> ticksAtDraw;
    rig.widgets->onDraw = [&] { ticksAtDraw.push_back(rig.app.GetUpdateCount()); };
    rig.RunUntil(rig.clock.now + 3000);
    ASSERT_GT(ticksAtDraw.size(), 150u);
    int doubles = 0;
    for (size_t i = 11; i < ticksAtDraw.size(); ++i) {
        const int64_t d = ticksAtDraw[i] - ticksAtDraw[i - 1];
        EXPECT_TRUE(d == 1 || d == 2) << "frame " << i << " had " << d << " ticks";
        doubles += d == 2;
    }
    // 1.667 ticks per frame: two frames in three carry a second tick.
    EXPECT_NEAR(double(doubles) / double(ticksAtDraw.size() - 11), 2.0 / 3.0, 0.05);
    EXPECT_FALSE(rig.app.Loop().GetTimer().AreSmoothUpdatesDisabled());
}

// ---- catching up after the loop was blocked ----

struct CatchUpCase {
    const char* name;
    bool loadingHandled;
    int minRun, maxRun;  // ticks between two draws right after the stall
    int minTotal, maxTotal;  // ticks before the loop sleeps again
};
void PrintTo(const CatchUpCase& c, std::ostream* os) { *os << c.name; }

const CatchUpCase kCatchUpCases[] = {
    // 200 ms of backlog at 10 ms a tick, in one run: no per-frame limit before loading is over.
    {"before_loading_done", false, 19, 21, 19, 21},
    // After loading a frame is drawn after at most ten ticks.
    {"after_loading_done", true, 9, 10, 19, 21},
};

class CatchUpTest : public testing::TestWithParam<CatchUpCase> {};

TEST_P(CatchUpTest, StallIsCappedAt200Ms) {
    AppRig rig;
    rig.Display(100, true);  // windowed: ticks wait for elapsed time
    rig.app.Loading().completionHandled = GetParam().loadingHandled;
    rig.RunUntil(rig.clock.now + 500);
    rig.clock.now += 5000;  // the window was dragged for five seconds
    const int64_t start = rig.app.GetUpdateCount();
    std::vector<int64_t> ticksAtDraw{start};
    rig.widgets->onDraw = [&] { ticksAtDraw.push_back(rig.app.GetUpdateCount()); };
    const int sleeps = rig.clock.sleeps;
    for (int i = 0; i < 1000 && rig.clock.sleeps == sleeps; ++i) rig.app.RunApplicationStep(nullptr);
    const int64_t total = rig.app.GetUpdateCount() - start;
    EXPECT_GE(total, GetParam().minTotal);
    EXPECT_LE(total, GetParam().maxTotal);
    int64_t longest = 0;
    ticksAtDraw.push_back(rig.app.GetUpdateCount());
    for (size_t i = 1; i < ticksAtDraw.size(); ++i) longest = std::max(longest, ticksAtDraw[i] - ticksAtDraw[i - 1]);
    EXPECT_GE(longest, GetParam().minRun);
    EXPECT_LE(longest, GetParam().maxRun);
}

INSTANTIATE_TEST_SUITE_P(Cases, CatchUpTest, testing::ValuesIn(kCatchUpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the fast-frame detector ----

TEST(MainLoopTest, FramesFasterThanTheDisplaySaysTurnSmoothUpdatesOff) {
    AppRig rig;
    rig.Display(100, false);
    rig.device->vsync = false;
    rig.clock.sleepScale = 0.5;  // every wait ends early: 100 ticks in about half a second
    rig.app.Loading().completionHandled = true;
    for (int i = 0; i < 200000 && rig.app.GetUpdateCount() < 250; ++i) rig.app.RunApplicationStep(nullptr);
    EXPECT_FALSE(rig.app.Loop().GetTimer().AreSmoothUpdatesDisabled()) << "two fast windows are not enough";
    for (int i = 0; i < 200000 && rig.app.GetUpdateCount() < 320; ++i) rig.app.RunApplicationStep(nullptr);
    EXPECT_TRUE(rig.app.Loop().GetTimer().AreSmoothUpdatesDisabled());
    // Until the device is made again.
    (void)rig.app.InitDevice();
    EXPECT_FALSE(rig.app.Loop().GetTimer().AreSmoothUpdatesDisabled());
}

TEST(MainLoopTest, FramesAtTheDisplayRateKeepSmoothUpdates) {
    AppRig rig;
    rig.Display(100, false);
    rig.app.Loading().completionHandled = true;
    rig.RunUntil(rig.clock.now + 5000);
    EXPECT_FALSE(rig.app.Loop().GetTimer().AreSmoothUpdatesDisabled());
}

TEST(MainLoopTest, ClampedRefreshRateDisablesSmoothUpdates) {
    AppRig rig;
    rig.device->exact = false;
    rig.Display(60, false);
    EXPECT_TRUE(rig.app.Loop().GetTimer().AreSmoothUpdatesDisabled());
}

// ---- drawing ----

class IdleDisplayTest : public testing::TestWithParam<bool> {};

// Idle, nothing is drawn or presented until a widget is dirty, and the ticks still come at their
// rate: redrawing and copying unchanged frames was most of an idle game's cost.
TEST_P(IdleDisplayTest, NothingDirtyMeansNoDrawUntilAWidgetIsDirty) {
    AppRig rig;
    rig.widgets->alwaysDirty = false;
    rig.Display(60, GetParam());
    rig.app.Loading().completionHandled = true;
    rig.RunUntil(rig.clock.now + 200);
    const int draws0 = rig.widgets->draws;
    const int presents0 = rig.device->presents;
    const int sleeps0 = rig.clock.sleeps;
    const int64_t ticks0 = rig.app.GetUpdateCount();
    rig.RunUntil(rig.clock.now + 5000);
    EXPECT_EQ(rig.widgets->draws - draws0, 0);
    EXPECT_EQ(rig.device->presents - presents0, 0);
    EXPECT_NEAR(double(rig.app.GetUpdateCount() - ticks0), 500.0, 12.0);
    // The loop slept between frames instead of spinning.
    EXPECT_GE(rig.clock.sleeps - sleeps0, 250);
    rig.widgets->SetDirty();
    rig.RunUntil(rig.clock.now + 100);
    EXPECT_EQ(rig.widgets->draws - draws0, 1);
    EXPECT_EQ(rig.device->presents - presents0, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, IdleDisplayTest, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "windowed" : "fullscreen"); });

// ---- waiting while nothing is due ----

struct QuietCase {
    const char* name;
    int quietTicks;
    bool loadingHandled, fading;
    int minWaits, maxWaits;  // waits for input in five seconds (the test runs ten)
    int longestWaitMs;
    bool windowed = true;
};
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }
const QuietCase kQuietCases[] = {
    // Nothing but input (or a wake from another thread) ends the wait, bounded by the backlog the
    // loop keeps (200 ms): the wait's ticks all run after it.
    {"quiet_until_input", WidgetRoot::kQuietForever, true, false, 20, 26, 200},
    {"quiet_until_input_full_screen", WidgetRoot::kQuietForever, true, false, 20, 26, 200, false},
    // Three quiet ticks: the wait lasts until the frame that runs the fourth, the first that may
    // change something.
    {"quiet_for_three_ticks", 3, true, false, 90, 160, 50},
    {"every_tick_due", 0, true, false, 0, 0, 0},
    {"still_loading", WidgetRoot::kQuietForever, false, false, 0, 0, 0},
    {"music_fading", WidgetRoot::kQuietForever, true, true, 0, 0, 0},
};
class QuietLoopTest : public testing::TestWithParam<QuietCase> {};

// Widgets that say nothing changes until input (or for a few ticks) let the loop wait for input
// instead of waking every frame; the ticks still come at their rate, and nothing is drawn.
TEST_P(QuietLoopTest, WaitsForInputOrTheDueTickAndKeepsTheTickRate) {
    const QuietCase& c = GetParam();
    struct FadingTracks final : TrackInterface {
        bool IsFading() override { return true; }
    };
    AppRig rig;
    rig.widgets->alwaysDirty = false;
    rig.widgets->quietTicks = c.quietTicks;
    if (c.fading) rig.app.SetTrackInterface(std::make_unique<FadingTracks>());
    rig.Display(60, c.windowed);
    rig.app.Loading().completionHandled = c.loadingHandled;
    rig.RunUntil(rig.clock.now + 200);
    rig.window->waits.clear();
    const int draws0 = rig.widgets->draws;
    const int64_t ticks0 = rig.app.GetUpdateCount();
    rig.RunUntil(rig.clock.now + 10000);
    EXPECT_NEAR(double(rig.app.GetUpdateCount() - ticks0), 1000.0, 12.0);
    EXPECT_EQ(rig.widgets->draws - draws0, 0);
    const auto& waits = rig.window->waits;
    EXPECT_GE(int(waits.size()), 2 * c.minWaits);
    EXPECT_LE(int(waits.size()), 2 * c.maxWaits);
    if (!waits.empty()) {
        EXPECT_LE(*std::max_element(waits.begin(), waits.end()), c.longestWaitMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuietLoopTest, testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Quiet ticks and the busy one after them take one wake: the wait lasts until the busy tick is
// due, and the quiet ones run with it.
TEST(QuietLoopTest, QuietTicksAndTheBusyOneAfterThemTakeOneWake) {
    for (const int quiet : {1, 3, 8}) {
        AppRig rig;
        rig.widgets->alwaysDirty = false;
        // Every (quiet + 1)-th tick may change something; the answer counts down to it.
        rig.widgets->quietTicks = quiet;
        rig.widgets->onUpdate = [&] { rig.widgets->quietTicks = quiet - rig.widgets->updates % (quiet + 1); };
        rig.Display(60, true);
        rig.app.Loading().completionHandled = true;
        rig.RunUntil(rig.clock.now + 200);
        const int sleeps0 = rig.clock.sleeps;
        rig.RunUntil(rig.clock.now + 10000);
        // A wait for input takes its time on the clock too: each sleep is one wake.
        const int wakes = rig.clock.sleeps - sleeps0;
        EXPECT_LE(wakes, 1000 / (quiet + 1) + 2) << quiet << " quiet ticks";
    }
}

// A frame whose tick is due sleeps once: a sleep cut short by the frame's fraction of a
// millisecond would wake the loop a second time for nothing.
TEST(QuietLoopTest, AFrameWithItsTickDueSleepsOnce) {
    for (const int rate : {60, 75, 100}) {
        AppRig rig;
        rig.widgets->alwaysDirty = false;
        rig.widgets->quietTicks = 0;
        rig.Display(rate, true);
        rig.app.Loading().completionHandled = true;
        rig.RunUntil(rig.clock.now + 200);
        const int sleeps0 = rig.clock.sleeps;
        rig.RunUntil(rig.clock.now + 10000);
        EXPECT_LE(rig.clock.sleeps - sleeps0, rate * 10 + 2) << rate << " Hz";
    }
}

// Input that arrives during a wait ends it: the key reaches the widgets within the frame, not
// at the end of the wait.
TEST(QuietLoopTest, InputEndsTheWait) {
    AppRig rig;
    rig.widgets->alwaysDirty = false;
    rig.widgets->quietTicks = WidgetRoot::kQuietForever;
    rig.Display(60, true);
    rig.app.Loading().completionHandled = true;
    rig.RunUntil(rig.clock.now + 500);
    rig.window->waits.clear();
    int64_t fedAt = 0;
    rig.window->onWait = [&](int timeoutMs) {
        if (fedAt != 0) {
            rig.clock.now += timeoutMs;
            return;
        }
        rig.clock.now += 7;
        fedAt = rig.clock.now;
        rig.window->Feed(input::KeyDown('K'));
    };
    const auto seen = [&] {
        return std::find(rig.widgets->events.begin(), rig.widgets->events.end(), "keydown 75") != rig.widgets->events.end();
    };
    for (int i = 0; i < 1000 && !seen(); ++i) rig.app.RunApplicationStep(nullptr);
    ASSERT_TRUE(seen());
    EXPECT_EQ(rig.clock.now, fedAt) << "handled when it came";
    EXPECT_EQ(rig.window->waits.size(), 1u);
}

// A wait that ends late (the machine stalled for five seconds during it) gives up what passed
// beyond the backlog, as any stall does: the ticks before the loop waits again are the backlog's.
TEST(QuietLoopTest, AStallDuringAWaitRunsTheBacklogOnly) {
    AppRig rig;
    rig.widgets->alwaysDirty = false;
    rig.widgets->quietTicks = WidgetRoot::kQuietForever;
    rig.Display(60, true);
    rig.app.Loading().completionHandled = true;
    rig.RunUntil(rig.clock.now + 500);
    bool stalled = false;
    rig.window->onWait = [&](int timeoutMs) {
        rig.clock.now += timeoutMs + (stalled ? 0 : 5000);
        stalled = true;
    };
    const size_t waits = rig.window->waits.size();
    for (int i = 0; i < 1000 && rig.window->waits.size() == waits; ++i) rig.app.RunApplicationStep(nullptr);
    ASSERT_TRUE(stalled);
    const int64_t start = rig.app.GetUpdateCount();
    const int sleeps = rig.clock.sleeps;
    for (int i = 0; i < 10000 && rig.window->waits.size() == waits + 1 && rig.clock.sleeps == sleeps; ++i)
        rig.app.RunApplicationStep(nullptr);
    EXPECT_LE(rig.app.GetUpdateCount() - start, 21);
    EXPECT_GE(rig.app.GetUpdateCount() - start, 19);
}

TEST(MainLoopTest, ZeroMultiplierFreezesButStillDeletesQueuedWidgets) {
    AppRig rig;
    rig.Display(60, true);
    rig.app.Loop().GetTimer().SetUpdateMultiplier(0.0);
    bool deleted = false;
    struct Probe : Widget {
        bool* flag;
        explicit Probe(bool* f) : flag(f) {}
        ~Probe() override { *flag = true; }
    };
    rig.PumpInput();
    {
        MainLoop::StepScope step(rig.app.Loop());
        rig.app.QueueWidgetDelete(new Probe(&deleted));
    }
    for (int i = 0; i < 50; ++i) rig.app.RunApplicationStep(nullptr);
    EXPECT_EQ(rig.app.GetUpdateCount(), 0);
    EXPECT_EQ(rig.widgets->draws, 0);
    EXPECT_TRUE(deleted);
}

// Frozen, the game still sleeps between steps, takes queued keys and ends on a close request.
TEST(MainLoopTest, FrozenLoopSleepsAndStillHandlesInputAndClose) {
    AppRig rig;
    rig.Display(60, true);
    rig.app.Loop().GetTimer().SetUpdateMultiplier(0.0);
    const int64_t start = rig.clock.now;
    for (int i = 0; i < 100; ++i) rig.app.RunApplicationStep(nullptr);
    EXPECT_GE(rig.clock.now - start, 400) << "each frozen frame sleeps its frame time";
    EXPECT_EQ(rig.app.GetUpdateCount(), 0);

    rig.window->Feed(input::KeyDown('K'));
    for (int i = 0; i < 4; ++i) rig.app.RunApplicationStep(nullptr);
    EXPECT_NE(std::find(rig.widgets->events.begin(), rig.widgets->events.end(), "keydown 75"),
              rig.widgets->events.end());

    rig.window->Feed(input::Simple(input::Kind::Close));
    for (int i = 0; i < 4 && !rig.app.IsShuttingDown(); ++i) rig.app.RunApplicationStep(nullptr);
    EXPECT_TRUE(rig.app.IsShuttingDown());
}

// ---- deferred deletion by step depth ----

struct Tracked : Widget {
    std::vector<std::string>* log;
    std::string name;
    Tracked(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    ~Tracked() override { log->push_back(name); }
};

TEST(MainLoopTest, WidgetQueuedInANestedStepOutlivesTheOuterUpdate) {
    AppRig rig;
    rig.Display(100, true);
    std::vector<std::string> deleted;
    bool aliveAfterNested = false;
    int updates = 0;
    rig.widgets->onUpdate = [&] {
        ++updates;
        if (updates == 2) {
            rig.app.QueueWidgetDelete(new Tracked(&deleted, "inner"));  // queued at depth 2
            return;
        }
        if (updates != 1) return;
        // Outer tick (depth 1): queue one widget, then run the loop nested, as a modal box does.
        rig.app.QueueWidgetDelete(new Tracked(&deleted, "outer"));
        rig.app.RunUntilUpdated();
        aliveAfterNested = deleted.size() == 1 && deleted[0] == "inner";
        EXPECT_EQ(rig.app.GetStepDepth(), 1);
    };
    rig.RunUntil(rig.clock.now + 100);
    EXPECT_TRUE(aliveAfterNested) << "the nested step freed only its own widget";
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[1], "outer");
}

// A caller outside the loop's steps (an action raised between updates) queues at no step: the
// loop's next flush frees the widget, whatever its depth.
TEST(MainLoopTest, AWidgetQueuedBetweenStepsGoesAtTheNextFlush) {
    std::vector<std::string> deleted;
    AppRig rig;
    rig.Display(100, true);
    rig.app.Loading().completionHandled = true;
    rig.RunUntil(rig.clock.now + 50);
    rig.app.QueueWidgetDelete(new Tracked(&deleted, "between"));
    rig.app.RunUntilUpdated();
    rig.app.RunUntilUpdated();
    EXPECT_EQ(deleted, std::vector<std::string>{"between"});
}

// A widget freed from the list hands its children to the same list: they go in the same flush,
// not one later (at the end of the program there is no later).
TEST(MainLoopTest, ChildrenQueuedByAFreedWidgetGoInTheSameFlush) {
    AppRig rig;
    std::vector<std::string> deleted;
    auto* parent = new Tracked(&deleted, "parent");
    parent->AddWidget(new Tracked(&deleted, "child"));
    rig.app.QueueWidgetDelete(parent);
    rig.app.FlushDeferredDeletes();
    EXPECT_EQ(deleted, (std::vector<std::string>{"parent", "child"}));
}

// Taking a large tree down queues each of its widgets: queuing one costs the same however long the
// list has grown, and a widget queued twice is still freed once.
TEST(MainLoopTest, AMillionQueuedWidgetsAreEachFreedOnceInQueueOrder) {
    struct CountingRoot final : EmptyWidgetRoot {
        std::vector<Widget*> freed;
        void DeleteWidget(Widget* widget) override { freed.push_back(widget); }
    };
    constexpr size_t kWidgets = 1000000;
    AppRig rig;
    auto root = std::make_unique<CountingRoot>();
    CountingRoot& counting = *root;
    rig.app.SetWidgetManager(std::move(root));
    // Only their addresses are queued; the counting root frees nothing.
    std::vector<char> widgets(kWidgets);
    const auto at = [&](size_t i) { return reinterpret_cast<Widget*>(&widgets[i]); };
    for (size_t i = 0; i < kWidgets; ++i) rig.app.QueueWidgetDelete(at(i));
    for (size_t i = 0; i < kWidgets; i += 1000) rig.app.QueueWidgetDelete(at(i));
    rig.app.FlushDeferredDeletes();
    ASSERT_EQ(counting.freed.size(), kWidgets);
    EXPECT_EQ(counting.freed.front(), at(0));
    EXPECT_EQ(counting.freed.back(), at(kWidgets - 1));
    rig.app.QueueWidgetDelete(at(0));
    rig.app.FlushDeferredDeletes();
    EXPECT_EQ(counting.freed.size(), kWidgets + 1) << "freed, it may be queued again";
}

TEST(MainLoopTest, DueDeletionsRunBeforeTheWidgetManagerGoes) {
    std::vector<std::string> log;
    struct Checker : Widget {
        std::vector<std::string>* log;
        explicit Checker(std::vector<std::string>* l) : log(l) {}
        ~Checker() override { log->push_back(gAppBase && gAppBase->GetWidgetManager() ? "manager alive" : "manager gone"); }
    };
    {
        FakeClock clock;
        ClockScope scope(&clock);
        TestApp app;
        AppHosts hosts{app};
        auto* checker = new Checker(&log);
        app.GetWidgetManager()->AddWidget(checker);
        app.QueueWidgetDelete(checker);
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "manager alive");
}

// The device gives back its spare copies right after a run of deletions that freed something (a
// screen that left), and never on a frame that freed nothing: that walk over every surface would
// cost the game at rest. While the resources load on their thread, it waits.
struct DeviceFlushCase {
    const char* name;
    bool frozen;
    bool loaded;
    bool queue;
    std::vector<std::string> log;
};
void PrintTo(const DeviceFlushCase& c, std::ostream* os) { *os << c.name; }
const DeviceFlushCase kDeviceFlushCases[] = {
    {"deletedAtATick", false, true, true, {"gone", "flush"}},
    {"deletedWhileFrozen", true, true, true, {"gone", "flush"}},
    {"nothingDeleted", false, true, false, {}},
    {"deletedWhileLoading", false, false, true, {"gone"}},
};
class DeviceFlushTest : public testing::TestWithParam<DeviceFlushCase> {};

TEST_P(DeviceFlushTest, FollowsOnlyARunThatDeleted) {
    const DeviceFlushCase& c = GetParam();
    AppRig rig;
    rig.Display(100, true);
    rig.app.Loading().completionHandled = c.loaded;
    if (c.frozen) rig.app.Loop().GetTimer().SetUpdateMultiplier(0.0);
    std::vector<std::string> log;
    rig.device->onFlush = [&] { log.push_back("flush"); };
    rig.RunUntil(rig.clock.now + 100);
    if (c.queue) {
        MainLoop::StepScope step(rig.app.Loop());
        rig.app.QueueWidgetDelete(new Tracked(&log, "gone"));
    }
    for (int i = 0; i < 200; ++i) rig.app.RunApplicationStep(nullptr);
    EXPECT_EQ(log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceFlushTest, testing::ValuesIn(kDeviceFlushCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- device loss ----

struct LossCase {
    const char* name;
    bool active;
    bool windowed;
    bool minimized;
    int64_t sinceLastAttempt;
    bool attempts;
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

const LossCase kLossCases[] = {
    {"active_fullscreen", true, false, false, 0, true},
    {"active_windowed", true, true, false, 0, true},
    {"inactive_windowed_after_a_second", false, true, false, 1000, true},
    {"inactive_windowed_too_soon", false, true, false, 999, false},
    {"inactive_fullscreen", false, false, false, 5000, false},
    {"minimised", true, true, true, 5000, false},
};

class DeviceLossTest : public testing::TestWithParam<LossCase> {};

TEST_P(DeviceLossTest, RecoveryIsAttemptedOnlyWhenAllowed) {
    AppRig rig;
    rig.device->vsync = false;
    rig.Display(60, GetParam().windowed);
    const int inits = rig.device->inits;
    rig.app.WindowProc(platform::Message{rig.window->Handle(), platform::WM_ACTIVATEAPP, GetParam().active, 0});
    ASSERT_EQ(rig.app.IsActive(), GetParam().active);
    rig.window->minimized = GetParam().minimized;
    rig.app.Loop().SetLastRecoveryAttemptMs(rig.clock.now - GetParam().sinceLastAttempt);
    rig.device->presentResults = {false};
    rig.app.PresentFrame();
    EXPECT_TRUE(rig.device->IsDeviceLost());
    EXPECT_EQ(rig.device->inits - inits, GetParam().attempts ? 1 : 0);
    EXPECT_EQ(rig.device->releases > 0, GetParam().attempts);
    // The next good present ends the loss.
    rig.app.PresentFrame();
    EXPECT_FALSE(rig.device->IsDeviceLost());
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceLossTest, testing::ValuesIn(kLossCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainLoopTest, LostDeviceSkipsDrawingUntilAPresentWorks) {
    AppRig rig;
    rig.Display(60, false);
    rig.app.Loading().completionHandled = true;
    rig.device->presentResults = {false, false, false};
    rig.RunUntil(rig.clock.now + 1000);
    EXPECT_FALSE(rig.device->IsDeviceLost());
    EXPECT_GT(rig.widgets->draws, 30);
    EXPECT_NEAR(double(rig.app.GetUpdateCount()), 100.0, 12.0);
}

// ---- shut-down from another thread ----

TEST(MainLoopTest, ShutdownFromAnotherThreadIsCarriedOutAtTheNextFrameStep) {
    AppRig rig;
    rig.Display(60, true);
    rig.app.RecordPrimaryThread();
    std::thread([&] { rig.app.Shutdown(); }).join();
    EXPECT_FALSE(rig.app.IsShuttingDown());
    EXPECT_TRUE(rig.app.IsDeferredShutdownRequested());
    rig.PumpInput();
    EXPECT_FALSE(rig.app.IsShuttingDown()) << "not by the input steps";
    rig.app.RunApplicationStep(nullptr);
    EXPECT_TRUE(rig.app.IsShuttingDown());
    bool updated = true;
    EXPECT_FALSE(rig.app.RunApplicationStep(&updated));
    EXPECT_FALSE(updated);
}

// ---- loading ----

TEST(MainLoopTest, LoadingCompletionIsHandledOnTheMainThreadAtTheNextTick) {
    AppRig rig;
    rig.Display(60, true);
    rig.app.Loading().threadStarted = true;
    rig.app.Loading().drawDelay = true;
    rig.RunUntil(rig.clock.now + 200);
    EXPECT_FALSE(rig.app.IsLoadingCompletionHandled());
    rig.app.Loading().resourcesLoaded = true;
    rig.RunUntil(rig.clock.now + 100);
    EXPECT_TRUE(rig.app.IsLoadingCompletionHandled());
    EXPECT_FALSE(rig.app.Loading().drawDelay);
}

TEST(MainLoopTest, DrawingIsThrottledWhileLoading) {
    auto drawsIn2s = [](bool loaded) {
        AppRig rig;
        rig.Display(60, true);
        rig.app.Loading().threadStarted = true;
        rig.app.Loading().drawDelay = !loaded;
        rig.app.Loading().resourcesLoaded = loaded;
        rig.RunUntil(rig.clock.now + 2000);
        return rig.app.Loop().GetTimer().GetRunFigures().draws;
    };
    // At least 50 ms between draws while loading.
    EXPECT_LE(drawsIn2s(false), 41);
    EXPECT_GT(drawsIn2s(true), 100);
}

// The cursor thread does not poll the window: it sleeps until the loop takes a pointer move from
// it, and then places the cursor there.
TEST(CursorThreadTest, PlacesTheCursorWhereTheLoopSawThePointer) {
    AppRig rig;
    rig.window->cursorX = 10;
    rig.window->cursorY = 20;
    rig.app.StartFollowingPointer();
    const auto placedAt = [&](int x, int y, int waitMs) {
        for (int i = 0; i < waitMs; ++i) {
            if (rig.device->cursorX == x && rig.device->cursorY == y) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return rig.device->cursorX == x && rig.device->cursorY == y;
    };
    ASSERT_TRUE(placedAt(10, 20, 5000)) << "where the pointer stood at the start";
    rig.window->cursorX = 30;
    rig.window->cursorY = 40;
    EXPECT_FALSE(placedAt(30, 40, 50)) << "the window is not asked before the loop took the move";
    rig.PumpInput();
    EXPECT_TRUE(placedAt(30, 40, 5000));
    rig.app.Shutdown();
}

}  // namespace
