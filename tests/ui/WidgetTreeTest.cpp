/*
 * Checks how a tree of widgets keeps its order, passes updates and drawing down, finds the widget
 * under a point and lets go of its children. Probes write their updates into an EventLog and a
 * RecordingTarget notes the drawing, so a test compares whole sequences and also catches calls
 * that should not have come. Ownership follows two patterns: stack probes ignore their removal and
 * must be detached before their scope ends, while heap widgets go with an AppRig, whose
 * FlushDeferredDeletes frees what was removed. BusyContainer applies the second pattern to a
 * container with many children, which is changed in the middle of an update pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "UiFakes.h"
#include "ui/widgets/DynamicWidget.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// Lists the children from the bottom to the top. The cast needs every child to be a Probe, so this
// does not fit a BusyContainer, which also holds plain DynamicWidgets.
std::vector<std::string> Names(const WidgetContainer& container) {
    std::vector<std::string> names;
    for (Widget* w : container.GetChildren()) names.push_back(static_cast<Probe*>(w)->Name());
    return names;
}

// Test widgets live on the stack: removed ones must not go to a deletion queue.
struct StackProbe : Probe {
    using Probe::Probe;
    ~StackProbe() override = default;
    void OnRemovedFromParent(WidgetContainer*) override {}
};

// ---- the list ----

TEST(WidgetTreeTest, ChildrenStandInZOrderNewestOnTopOfItsEquals) {
    WidgetManager manager(nullptr);
    StackProbe p("P", nullptr), q("Q", nullptr), r("R", nullptr);
    // "P" and "R" share 5 and "Q" keeps its default, which sorts below them. "R" lands above "P"
    // because it was added later.
    p.SetZOrder(5);
    r.SetZOrder(5);
    manager.AddWidget(&p);
    manager.AddWidget(&q);
    manager.AddWidget(&r);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"Q", "P", "R"}));
    manager.AddWidget(&p);  // already a child
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"Q", "P", "R"}));
    // Back and front count only among equals: "R" goes beneath "P", which has the same z-order,
    // but stays above "Q".
    manager.SendToBack(&r);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"Q", "R", "P"}));
    manager.BringToFront(&r);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"Q", "P", "R"}));

    // The new value alone is not relied on to move a child that is already listed; SortByZOrder
    // puts the list in order, and "P" and "R" keep their places relative to each other.
    q.SetZOrder(9);
    manager.SortByZOrder();
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"P", "R", "Q"}));

    StackProbe stranger("S", nullptr);
    manager.RemoveWidget(&stranger);
    manager.BringToFront(&stranger);
    EXPECT_EQ(manager.GetChildCount(), 3u) << "a widget that is no child is neither removed nor linked in";
    EXPECT_EQ(stranger.GetParent(), nullptr);
    // Detaches the probes before they go out of scope; they were declared after the manager and
    // are destroyed before it.
    manager.RemoveAllWidgets(false, false);
}

TEST(WidgetTreeTest, IdsComeFromOneCounterAndTheLiveSetKnowsEveryWidget) {
    auto* first = new Widget;
    auto* second = new Widget;
    EXPECT_GT(first->m_id, 0);
    // Holds only while no other widget is created between the two, since all of them draw from the
    // same counter.
    EXPECT_EQ(second->m_id, first->m_id + 1);
    EXPECT_TRUE(IsLiveWidget(first));
    delete first;
    EXPECT_FALSE(IsLiveWidget(first)) << "a dead pointer reads as no widget";
    EXPECT_TRUE(IsLiveWidget(second));
    delete second;
}

// A widget moves to a new parent without being deleted, and no widget can hold its own ancestor.
TEST(WidgetTreeTest, AWidgetHasOneParent) {
    AppRig rig;
    EventLog log;
    // Plain Probes on the heap, without the StackProbe override, so a real removal would take its
    // usual way to the deletion queue.
    auto* a = new Probe("A", &log);
    auto* b = new Probe("B", &log);
    auto* c = new Probe("C", &log);
    rig.widgets->AddWidget(a);
    rig.widgets->AddWidget(b);
    a->AddWidget(c);
    // "C" still hangs under "A" here. The add has to unlink it there first, which leaves "A" with
    // no children.
    b->AddWidget(c);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(a->GetChildCount(), 0u);
    // "B" already holds "C", so this would close a loop, and the next line would make "C" its own
    // parent. Both calls must leave the tree as it was.
    c->AddWidget(b);
    c->AddWidget(c);
    EXPECT_EQ(b->GetParent(), rig.widgets);
    EXPECT_EQ(c->GetChildCount(), 0u);
    // Had the move from "A" to "B" queued "C" for deletion, this flush would free it and the next
    // check would fail.
    rig.app.FlushDeferredDeletes();
    EXPECT_TRUE(IsLiveWidget(c)) << "moving is no removal";
}

// ---- updates and removal ----

struct Leaving : Probe {
    using Probe::Probe;
    // Logs before it asks to go, so its last update still shows in the tick in which it leaves.
    void Update() override {
        Probe::Update();
        RemoveSelf();
    }
};

// Removal has two stages: the child is out of the list as soon as it asks, so the count is 2 while
// the step is still open, but the object stays alive until the deferred deletes are flushed.
// "last" follows directly after it and shows whether the walk survives the unlinking.
TEST(WidgetTreeTest, AChildRemovingItselfInItsUpdateIsFreedAfterTheTick) {
    AppRig rig;
    EventLog log;
    auto* first = new Probe("first", &log);
    auto* leaving = new Leaving("leaving", &log);
    auto* last = new Probe("last", &log);
    rig.widgets->AddWidget(first);
    rig.widgets->AddWidget(leaving);
    rig.widgets->AddWidget(last);
    {
        MainLoop::StepScope step(rig.app.Loop());  // inside a step of the loop, as a tick is
        rig.widgets->UpdateWidgets();
        EXPECT_EQ(log, (EventLog{"first update", "leaving update", "last update"})) << "no sibling skipped";
        EXPECT_TRUE(IsLiveWidget(leaving)) << "not freed while its own code runs";
        EXPECT_EQ(rig.widgets->GetChildCount(), 2u);
        rig.app.FlushDeferredDeletes();
    }
    EXPECT_FALSE(IsLiveWidget(leaving));
    log.clear();
    rig.widgets->UpdateWidgets();
    EXPECT_EQ(log, (EventLog{"first update", "last update"}));
}

struct LeavingAtOnce : Probe {
    using Probe::Probe;
    // The base handler runs first, so the widget is fully attached when it asks to leave. This
    // happens while AddWidget is still at work on it.
    void OnAddedToManager(WidgetManager* manager) override {
        Probe::OnAddedToManager(manager);
        RemoveSelf();
    }
};

TEST(WidgetTreeTest, AWidgetAskingToGoWhileAddedIsRemovedAndQueued) {
    AppRig rig;
    auto* widget = new LeavingAtOnce("gone", nullptr);
    // The widget has already left again when this returns, yet the pointer stays usable until the
    // flush below.
    rig.widgets->AddWidget(widget);
    EXPECT_EQ(rig.widgets->GetChildCount(), 0u);
    EXPECT_EQ(widget->GetManager(), nullptr);
    rig.app.FlushDeferredDeletes();
    EXPECT_FALSE(IsLiveWidget(widget));
}

// A widget its owner deletes while it still hangs in the tree leaves every list and pointer.
TEST(WidgetTreeTest, AWidgetDeletedInTheTreeLeavesIt) {
    AppRig rig;
    EventLog log;
    auto* parent = new Probe("parent", &log);
    auto* child = new Probe("child", &log);
    rig.widgets->AddWidget(parent);
    parent->AddWidget(child);
    rig.widgets->SetFocus(child);
    rig.widgets->MouseMove(3, 3);
    // An ASSERT because the null check after the delete would prove nothing if the pointer had
    // never been over the child.
    ASSERT_EQ(rig.widgets->GetPointer(0)->GetOverWidget(), child);
    delete child;
    EXPECT_EQ(parent->GetChildCount(), 0u);
    EXPECT_EQ(rig.widgets->GetFocus(), nullptr);
    EXPECT_EQ(rig.widgets->GetPointer(0)->GetOverWidget(), nullptr);
    // One more pass over the tree would run into the freed child if a list still held it.
    rig.widgets->UpdateWidgets();
}

// ---- a large container's update pass ----

// Ten probes with a plain dynamic widget after each (whose update does nothing until it has a
// listener or blinks): enough children for the container to keep its dense list, so the pass
// passes over the idle ones. What a probe does in its update must reach the rest of the same pass
// exactly as in a walk of the list.
struct BusyContainer {
    // Turns a held DynamicWidget's callback into a log line such as "D5 held", which makes the
    // update of a widget that is not a Probe visible in the pass.
    struct HeldLog : ButtonListener {
        EventLog* log = nullptr;
        std::string name;
        void OnButtonHeld(int) override { log->push_back(name + " held"); }
    };
    // A probe that can run one action in the middle of an update pass, after its own update has
    // been logged.
    struct Acting : Probe {
        using Probe::Probe;
        std::function<void()> act;
        void Update() override {
            Probe::Update();
            // The exchange empties the member before the call, so the action runs once, and it
            // runs from a temporary that does not depend on the member any more.
            if (act) std::exchange(act, nullptr)();
        }
    };

    // Always reports itself paused. A probe that gets it as pause owner drops out of the pass, as
    // the case PausesAProbeAhead expects.
    struct PausedOwner : Widget {
        bool IsPaused() const override { return true; }
    };

    // The listeners and the paused owner below are destroyed before the rig, so the destructor's
    // body has to free the widgets that point to them first.
    AppRig rig;
    EventLog log;
    PausedOwner paused;
    // Plain pointers for the test's use; the widgets belong to the tree. An entry dangles once its
    // widget was removed and flushed, so a case must not use it after that.
    std::vector<Acting*> p;
    std::vector<DynamicWidget*> d;
    HeldLog held[10];

    // Builds the order P0 D0 P1 D1 up to P9 D9, 20 children in all. "Ahead" and "behind" in the
    // case names refer to this order as seen from P2.
    BusyContainer() {
        for (int i = 0; i < 10; ++i) {
            p.push_back(new Acting("P" + std::to_string(i), &log));
            d.push_back(new DynamicWidget(0, 0, nullptr, 1.0f));
            // Sets the pressed state by hand, without any pointer input. A listener is then all
            // that is missing for the widget to report "held" on each update.
            d.back()->m_isDown = d.back()->m_isOver = true;
            held[i].log = &log;
            held[i].name = "D" + std::to_string(i);
            rig.widgets->AddWidget(p.back());
            rig.widgets->AddWidget(d.back());
        }
    }
    // Passes true where the tests with stack probes pass false, since these widgets are on the
    // heap; the flush then frees those that were queued.
    ~BusyContainer() {
        rig.widgets->RemoveAllWidgets(true, true);
        rig.app.FlushDeferredDeletes();
    }
    // The log of one update pass, "update" left out.
    std::string Pass() {
        log.clear();
        {
            MainLoop::StepScope step(rig.app.Loop());  // inside a step of the loop, as a tick is
            rig.widgets->UpdateWidgets();
            // Frees what the pass removed, so the next pass runs against a list whose former
            // members are really gone.
            rig.app.FlushDeferredDeletes();
        }
        std::string out;
        for (const std::string& line : log) {
            // " update" has 7 characters, so "P3 update" becomes "P3", while "D5 held" stays
            // whole. A space goes before each entry but the first.
            out += (out.empty() ? "" : " ") + (line.ends_with(" update") ? line.substr(0, line.size() - 7) : line);
        }
        return out;
    }
};

// The first text is the pass in which P2 acts, the second the pass after it. Together they tell
// what takes effect at once from what waits for the next pass.
struct BusyCase {
    const char* name;
    std::function<void(BusyContainer&)> act;  // done by P2 in its update of the first pass
    const char* first;
    const char* second;
    // An extra check between the two passes, for an effect the log cannot show; null when there is
    // none.
    std::function<bool(BusyContainer&)> afterFirst;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyPassTest : public testing::TestWithParam<BusyCase> {};

TEST_P(BusyPassTest, WhatAChildDoesReachesTheRestOfThePass) {
    const BusyCase& c = GetParam();
    BusyContainer t;
    // The references stay good because the case and the container outlive both passes. The action
    // is used up in the first pass, so the second shows only its lasting result.
    t.p[2]->act = [&] { c.act(t); };
    EXPECT_EQ(t.Pass(), c.first);
    if (c.afterFirst) {
        EXPECT_TRUE(c.afterFirst(t));
    }
    EXPECT_EQ(t.Pass(), c.second);
}

// The walk follows the list as it changes. P0, moved to the top, is met again and logs twice in
// the first pass; P7, moved to the bottom, lands behind the walk and is missed until the second.
// An added probe waits for the next pass, while a listener given to D5, still ahead, is heard in
// the same one. P8, moved under D4, is absent from the first pass and follows P4 in the second.
INSTANTIATE_TEST_SUITE_P(
    WidgetTreeTest, BusyPassTest,
    testing::Values(
        BusyCase{"Nothing", [](BusyContainer&) {}, "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9", "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9",
                 nullptr},
        BusyCase{"RemovesTheNextProbe", [](BusyContainer& t) { t.p[3]->RemoveSelf(); }, "P0 P1 P2 P4 P5 P6 P7 P8 P9",
                 "P0 P1 P2 P4 P5 P6 P7 P8 P9", nullptr},
        BusyCase{"RemovesItself", [](BusyContainer& t) { t.p[2]->RemoveSelf(); }, "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9",
                 "P0 P1 P3 P4 P5 P6 P7 P8 P9", nullptr},
        BusyCase{"RemovesIdleWidgetsAhead",
                 [](BusyContainer& t) {
                     // D2 stands directly after P2, so the pass loses the very child it would come
                     // to next, and D3 soon after. No probe may be skipped or repeated because of
                     // that.
                     t.d[2]->RemoveSelf();
                     t.d[3]->RemoveSelf();
                 },
                 "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9", "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9", nullptr},
        BusyCase{"AddsAProbe",
                 [](BusyContainer& t) {
                     // Handed over to the tree, so the container's destructor removes it together
                     // with the others.
                     auto* x = new BusyContainer::Acting("X", &t.log);
                     t.rig.widgets->AddWidget(x);
                 },
                 "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9", "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 X", nullptr},
        BusyCase{"GivesAWidgetAheadAListener", [](BusyContainer& t) { t.d[5]->SetListener(&t.held[5]); },
                 "P0 P1 P2 P3 P4 P5 D5 held P6 P7 P8 P9", "P0 P1 P2 P3 P4 P5 D5 held P6 P7 P8 P9", nullptr},
        BusyCase{"GivesAWidgetBehindAListener", [](BusyContainer& t) { t.d[1]->SetListener(&t.held[1]); },
                 "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9", "P0 P1 D1 held P2 P3 P4 P5 P6 P7 P8 P9", nullptr},
        BusyCase{"StartsABlinkAhead", [](BusyContainer& t) { t.d[6]->Blink(1, 0, 0); },
                 "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9", "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9",
                 [](BusyContainer& t) { return !t.d[6]->IsVisible(); }},  // its first blink step hides it
        BusyCase{"PausesAProbeAhead",
                 [](BusyContainer& t) { t.p[6]->SetPauseOwner(&t.paused, true); },
                 "P0 P1 P2 P3 P4 P5 P7 P8 P9", "P0 P1 P2 P3 P4 P5 P7 P8 P9", nullptr},
        BusyCase{"BringsAPassedProbeToTheTop", [](BusyContainer& t) { t.rig.widgets->BringToFront(t.p[0]); },
                 "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P0", "P1 P2 P3 P4 P5 P6 P7 P8 P9 P0", nullptr},
        BusyCase{"SendsAProbeAheadToTheBottom", [](BusyContainer& t) { t.rig.widgets->SendToBack(t.p[7]); },
                 "P0 P1 P2 P3 P4 P5 P6 P8 P9", "P7 P0 P1 P2 P3 P4 P5 P6 P8 P9", nullptr},
        BusyCase{"MovesAProbeUnderAnIdleWidgetAhead", [](BusyContainer& t) { t.d[4]->AddWidget(t.p[8]); },
                 "P0 P1 P2 P3 P4 P5 P6 P7 P9", "P0 P1 P2 P3 P4 P8 P5 P6 P7 P9", nullptr}),
    [](const testing::TestParamInfo<BusyCase>& info) { return info.param.name; });

// Only the exact classes that answer for their Update are passed over: a subclass's own Update runs.
TEST(WidgetTreeTest, ASubclassOfAnIdleWidgetKeepsItsUpdate) {
    // Has no listener and does not blink, just like the idle widgets that are passed over. Only
    // its own Update sets it apart, and the counter shows whether that ran.
    struct Counting : DynamicWidget {
        int* count;
        explicit Counting(int* c) : DynamicWidget(0, 0, nullptr, 1.0f), count(c) {}
        void Update() override {
            ++*count;
            DynamicWidget::Update();
        }
    };
    BusyContainer t;
    int count = 0;
    // Added to a container that is already large, because a small one would not exercise the
    // passing over of idle widgets.
    t.rig.widgets->AddWidget(new Counting(&count));
    t.Pass();
    t.Pass();
    // One call for each of the two passes; 0 would mean that the subclass was taken for its idle
    // base class.
    EXPECT_EQ(count, 2);
}

// The expected list runs from parent to child and from bottom to top: "box", then its child
// "inner", then its sibling "top".
struct PassCase {
    const char* name;
    uint32_t removeMask;      // on the container
    std::vector<std::string> updated;
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

// Taking kPassUpdate from the box silences "inner" as well but not "top", which stands beside it.
// Taking kPassDraw changes nothing here, since the log records updates only.
const PassCase kPassCases[] = {
    {"all", 0, {"box update", "inner update", "top update"}},
    {"no_update_in_the_box", kPassUpdate, {"top update"}},
    {"box_keeps_updating_without_draw", kPassDraw, {"box update", "inner update", "top update"}},
};

class PassFlagsTest : public testing::TestWithParam<PassCase> {};

// A container's remove mask holds for its whole subtree and nothing beside it.
TEST_P(PassFlagsTest, MasksApplyToTheSubtree) {
    WidgetManager manager(nullptr);
    EventLog log;
    StackProbe box("box", &log), inner("inner", &log), top("top", &log);
    // The mask is set on the box alone; "inner" has none of its own and can fall silent only
    // through its parent.
    box.SetRemoveMask(GetParam().removeMask);
    box.AddWidget(&inner);
    manager.AddWidget(&box);
    manager.AddWidget(&top);
    manager.UpdateWidgets();
    EXPECT_EQ(log, GetParam().updated);
    // Empties the manager while all three probes still exist.
    manager.RemoveAllWidgets(false, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassFlagsTest, testing::ValuesIn(kPassCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A modal layer whose masks stop updates leaves the modal widget and what stands above it running.
TEST(WidgetTreeTest, WidgetsBelowTheModalWidgetTakeTheBelowModalMasks) {
    WidgetManager manager(nullptr);
    EventLog log;
    // "part" hangs inside the dialog and has to keep running with it, although it is not the modal
    // widget itself.
    StackProbe below("below", &log), dialog("dialog", &log), above("above", &log), part("part", &log);
    dialog.AddWidget(&part);
    manager.AddWidget(&below);
    manager.AddWidget(&dialog);
    manager.AddWidget(&above);
    // The layer takes kPassUpdate from whatever lies below the dialog. "below" then logs neither
    // "update" nor "smooth", so the one flag stops both passes.
    manager.PushModalLayer(&dialog, 0, kPassUpdate);
    manager.UpdateWidgets();
    manager.UpdateFrameSmooth(0.5f);
    EXPECT_EQ(log, (EventLog{"dialog update", "part update", "above update", "dialog smooth", "part smooth",
                             "above smooth"}));
    manager.RemoveAllWidgets(false, true);
}

// Being part of some tree is not enough: the root must hang under a manager. "inner" has a parent
// here, but the chain ends at "loose", which was never added.
TEST(WidgetTreeTest, AWidgetOutsideTheManagerIsNeitherUpdatedNorDrawnNorRedrawn) {
    WidgetManager manager(nullptr);
    EventLog log;
    StackProbe loose("loose", &log), inner("inner", &log);
    loose.AddWidget(&inner);
    // Real flags from a manager, so it is not an empty flag set that keeps the updates from
    // happening.
    PassFlags flags = manager.InitFlags();
    loose.UpdateAll(flags);
    inner.RequestRedraw();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(manager.IsDirty());
    RecordingTarget target(20, 20);
    manager.SetDrawImage(&target);
    // Forces a drawing pass, which would otherwise not be due. The single "clear" shows that the
    // pass ran and met no widget.
    manager.SetDirty();
    manager.DrawWidgets();
    EXPECT_EQ(target.calls, EventLog{"clear 0,0,20,20"});
    // Unhooks "inner" while both probes are alive; the manager has no part in this, as it never
    // knew them.
    loose.RemoveAllWidgets(false, false);
}

// ---- drawing ----

TEST(WidgetTreeTest, DrawsTheDirtyTreeBottomUpTranslatedAndClipped) {
    // "inner" lies at 5 + 40 = 45 and 5 + 45 = 50 on the target. "back" clips its children and
    // ends at 55 both ways, so of the 20 x 20 only 10 x 5 remain. "front" was added first but has
    // the higher z-order and is drawn last, and "hidden" leaves no entry.
    WidgetManager manager(nullptr);
    RecordingTarget target(100, 80);
    manager.SetDrawImage(&target);
    StackProbe back("back", nullptr, 5, 5, 50, 50), front("front", nullptr, 30, 0, 10, 10);
    StackProbe hidden("hidden", nullptr, 0, 0, 80, 80), inner("inner", nullptr, 40, 45, 20, 20);
    front.SetZOrder(1);
    back.SetClipChildren(true);
    hidden.SetVisible(false);
    back.AddWidget(&inner);
    manager.AddWidget(&front);
    manager.AddWidget(&back);
    manager.AddWidget(&hidden);

    EXPECT_TRUE(manager.DrawWidgets());
    EXPECT_EQ(target.calls,
              (EventLog{"clear 0,0,100,80", "fill 5,5,50,50", "fill 45,50,10,5", "fill 30,0,10,10"}));
    EXPECT_FALSE(manager.DrawWidgets()) << "nothing asked for a redraw";
    // A request from one nested child brings the whole picture again: the clear and all three
    // fills, 4 calls.
    inner.RequestRedraw();
    target.calls.clear();
    EXPECT_TRUE(manager.DrawWidgets());
    EXPECT_EQ(target.calls.size(), 4u);

    // A capture draws the same into another target and leaves the dirty flag alone.
    RecordingTarget capture(100, 80);
    Graphics g(&capture);
    // The capture has no "clear" entry: DrawTo draws only the widgets, and whatever was in the
    // target before stays around them.
    manager.DrawTo(&g);
    EXPECT_EQ(capture.calls, (EventLog{"fill 5,5,50,50", "fill 45,50,10,5", "fill 30,0,10,10"}));
    EXPECT_FALSE(manager.IsDirty());
    manager.RemoveAllWidgets(false, true);
}

// ---- hit tests ----

struct HitCase {
    const char* name;
    int x, y;
    // Compared with an empty name when nothing is found; the local coordinates are then not looked
    // at.
    const char* found;  // "" for none
    float localX, localY;
};
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

// A tree of 100 x 100: "panel" (10,10 60x60, clipping) holds "button" (50,50 20x20, half outside
// the panel); "veil" (0,0 30x30) is on top but not mouse-visible; "ghost" (80,80) is invisible
// and holds "ghost child"; "dialog" (60,0 40x40) is modal, "under" (70,10) lies below it.
const HitCase kHitCases[] = {
    {"topmost_mouse_visible", 15, 15, "panel", 5, 5},
    {"child_before_parent", 65, 65, "button", 5, 5},
    {"clipped_part_of_a_child", 75, 75, "", 0, 0},
    {"invisible_hides_its_subtree", 85, 85, "", 0, 0},
    {"modal_widget_itself", 62, 2, "dialog", 2, 2},
    {"below_the_modal_widget", 75, 15, "", 0, 0},
    {"nothing", 99, 50, "", 0, 0},
};

class HitTestTest : public testing::TestWithParam<HitCase> {};

// "under" and "dialog" share z-order -1, so they lie below the other widgets, and "dialog" is
// above "under" because it is added after it. Its height is cut to 5 in the end, so the point
// 75,15 misses it but falls inside "under", and only the modal rule keeps "under" from being
// found.
TEST_P(HitTestTest, FindsTheTopmostWidgetThatTakesTheMouse) {
    WidgetManager manager(nullptr);
    StackProbe panel("panel", nullptr, 10, 10, 60, 60), button("button", nullptr, 50, 50, 20, 20);
    StackProbe veil("veil", nullptr, 0, 0, 30, 30), ghost("ghost", nullptr, 80, 80, 20, 20);
    StackProbe ghostChild("ghost child", nullptr, 0, 0, 20, 20);
    StackProbe under("under", nullptr, 70, 10, 20, 20), dialog("dialog", nullptr, 60, 0, 40, 40);
    panel.SetClipChildren(true);
    veil.SetMouseVisible(false);
    ghost.SetVisible(false);
    under.SetZOrder(-1);
    dialog.SetZOrder(-1);
    // The button covers 60 to 80 on the screen and the panel ends at 70. So 65,65 hits the button
    // at 65 - 60 = 5, while 75,75 is inside the button but cut off by the panel.
    panel.AddWidget(&button);
    ghost.AddWidget(&ghostChild);
    for (Widget* w : std::vector<Widget*>{&under, &dialog, &panel, &veil, &ghost}) manager.AddWidget(w);
    manager.AddModalWidget(&dialog);
    // The dialog only hides what lies below it in z-order.
    dialog.Resize(dialog.GetX(), dialog.GetY(), dialog.GetWidth(), 5);

    float x = -1, y = -1;
    // The search starts at the manager itself, so the widgets' positions and the point share the
    // same origin.
    Widget* found = manager.FindWidgetAtWithFlags(&manager, float(GetParam().x), float(GetParam().y), &x, &y);
    const std::string name = found ? static_cast<Probe*>(found)->Name() : "";
    EXPECT_EQ(name, GetParam().found);
    if (found) {
        EXPECT_EQ(x, GetParam().localX);
        EXPECT_EQ(y, GetParam().localY);
    }
    manager.RemoveAllWidgets(false, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, HitTestTest, testing::ValuesIn(kHitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WidgetTreeTest, ADisabledWidgetIsNoTargetOfThePointer) {
    WidgetManager manager(nullptr);
    StackProbe widget("w", nullptr);
    manager.AddWidget(&widget);
    widget.SetDisabled(true);
    // The plain search does find the disabled widget; it is GetEnabledWidgetAt that turns it down.
    // Both calls take null when the local position is not wanted.
    EXPECT_EQ(manager.FindWidgetAtWithFlags(&manager, 1, 1, nullptr, nullptr), &widget);
    EXPECT_EQ(manager.GetEnabledWidgetAt(1, 1, nullptr, nullptr), nullptr);
    manager.RemoveAllWidgets(false, false);
}

TEST(WidgetTreeTest, ScreenAndLocalCoordinatesFollowTheParentChain) {
    WidgetManager manager(nullptr);
    StackProbe outer("outer", nullptr, 10, 20), inner("inner", nullptr, 3.5f, 4);
    outer.AddWidget(&inner);
    manager.AddWidget(&outer);
    // Positions add up along the chain: 10 + 3.5 = 13.5 and 20 + 4 = 24. The way back subtracts
    // them, 20 - 13.5 = 6.5 and 30 - 24 = 6, and a rectangle moves but keeps its size. Halves are
    // exact in binary, so comparing for equality works.
    EXPECT_EQ(inner.GetScreenPosition(), FPoint(13.5f, 24));
    EXPECT_EQ(inner.ScreenToLocalPoint(20, 30), FPoint(6.5f, 6));
    EXPECT_EQ(inner.LocalToScreenRect(FRect(1, 1, 5, 6)), FRect(14.5f, 25, 5, 6));
    manager.RemoveAllWidgets(false, true);
}

// ---- the click convention ----

struct ClickCase {
    const char* name;
    int count;
    const char* down;
    const char* up;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

// The sign picks the button and the magnitude the clicks: 2 is a left double click, -1 a single
// right one. Zero has no sign to use and means one click of the middle button, number 2.
const ClickCase kClickCases[] = {
    {"left", 1, "w down 1,2 button 0 clicks 1", "w up 1,2 button 0 clicks 1"},
    {"left_double", 2, "w down 1,2 button 0 clicks 2", "w up 1,2 button 0 clicks 2"},
    {"right", -1, "w down 1,2 button 1 clicks 1", "w up 1,2 button 1 clicks 1"},
    {"right_double", -2, "w down 1,2 button 1 clicks 2", "w up 1,2 button 1 clicks 2"},
    {"middle", 0, "w down 1,2 button 2 clicks 1", "w up 1,2 button 2 clicks 1"},
};

class ClickCountTest : public testing::TestWithParam<ClickCase> {};

// Calls the widget directly, without a manager, so only the translation from a signed count to
// MouseButtonDown and MouseButtonUp is tested.
TEST_P(ClickCountTest, SignedCountsBecomeButtonAndClicks) {
    EventLog log;
    // Is never added to a parent, so a plain Probe will do on the stack.
    Probe widget("w", &log);
    widget.MouseDown(1, 2, GetParam().count);
    widget.MouseUp(1, 2, GetParam().count);
    EXPECT_EQ(log, (EventLog{GetParam().down, GetParam().up}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ClickCountTest, testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- tab links ----

TEST(WidgetTreeTest, TabMovesTheFocusAlongTheLinks) {
    WidgetManager manager(nullptr);
    EventLog log;
    StackProbe a("a", &log), b("b", &log), c("c", &log);
    for (Probe* w : {&a, &b, &c}) manager.AddWidget(w);
    // Each direction is a link of its own: "a" leads forward to "b", and "b" leads back to "a".
    // "c" has neither.
    a.m_tabNext = &b;
    b.m_tabPrevious = &a;
    manager.SetFocus(&a);
    // Key code 9 is Tab. The probe logs it and passes it on to Widget::KeyDown, so an override
    // that leaves out that call would lose the tab handling.
    manager.KeyDown(9);
    EXPECT_EQ(manager.GetFocus(), &b);
    manager.KeyDown(16);  // Shift held
    manager.KeyDown(9);
    EXPECT_EQ(manager.GetFocus(), &a);
    // Shift has to come up first, or the next Tab would ask for the backward link and not test the
    // forward one.
    manager.KeyUp(16);
    manager.SetFocus(&c);
    manager.KeyDown(9);
    EXPECT_EQ(manager.GetFocus(), &c) << "no link, no move";
    manager.RemoveAllWidgets(false, false);
}

}  // namespace
