/*
 * Feeds keys, pointer moves and button presses into a WidgetManager and compares the texts its
 * probe widgets write, so the order of events is checked along with their content. Most tests
 * start from a Scene, whose two probes share one log; where set-up steps would add entries, the
 * log is cleared before the step under test. The screen mapping needs only a bare manager, and the
 * cursor test takes an AppRig because the cursor belongs to the application. The widgets live on
 * the stack, so they have to leave their manager before they go out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "UiFakes.h"
#include "ui/widgets/ClickListener.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// The same number appears as text in the expected "f key-up 16", so both have to change together.
constexpr int kShift = 16;

// Stack widgets: a removed one must not go to a deletion queue.
struct StackProbe : Probe {
    using Probe::Probe;
    void OnRemovedFromParent(WidgetContainer*) override {}
};

// A manager with one focusable widget "f" at (0,0) and one "w" at (20,0), both 10 x 10.
struct Scene {
    // Declared first and so destroyed last: the probes hold a pointer to it for their whole life.
    EventLog log;
    WidgetManager manager{nullptr};
    StackProbe f{"f", &log, 0, 0};
    StackProbe w{"w", &log, 20, 0};
    Scene() {
        // Only "f" asks for the focus. That is why a press on it logs "f focus" before "f down",
        // while a press on "w" logs no focus event.
        f.m_wantsFocus = true;
        manager.AddWidget(&f);
        manager.AddWidget(&w);
    }
    // Runs before the members are destroyed, so both probes are still whole when the manager lets
    // go of them.
    ~Scene() { manager.RemoveAllWidgets(false, true); }
};

// ---- keys ----

TEST(WidgetManagerTest, KeysReachTheFocusWidgetAndTheTableKeepsCodesBelow255) {
    Scene s;
    s.manager.SetFocus(&s.f);
    s.log.clear();
    EXPECT_TRUE(s.manager.KeyDown(254));
    // 255 and -3 lie outside the key table. They still reach the focus widget, but IsKeyDown
    // answers false for them afterwards.
    EXPECT_TRUE(s.manager.KeyDown(255));
    EXPECT_TRUE(s.manager.KeyDown(-3));
    EXPECT_TRUE(s.manager.KeyChar(L'x'));
    EXPECT_TRUE(s.manager.KeyUp(254));
    EXPECT_EQ(s.log, (EventLog{"f key-down 254", "f key-down 255", "f key-down -3", "f char 120", "f key-up 254"}));
    EXPECT_FALSE(s.manager.IsKeyDown(255));
    EXPECT_FALSE(s.manager.IsKeyDown(-3));
    s.manager.SetFocus(nullptr);
    EXPECT_TRUE(s.manager.KeyDown('A')) << "without a focus widget the key only enters the table";
    EXPECT_TRUE(s.manager.IsKeyDown('A'));
}

TEST(WidgetManagerTest, LosingTheApplicationFocusReleasesHeldKeysOnce) {
    Scene s;
    s.manager.SetFocus(&s.f);
    s.manager.KeyDown('A');
    // Two keys go down and only 'A' comes up again, so Shift is the one key left to release. Its
    // key-up is expected before the blur, while "f" still has the focus.
    s.manager.KeyDown(kShift);
    s.manager.KeyUp('A');
    s.log.clear();
    s.manager.OnAppFocusLost();
    EXPECT_EQ(s.log, (EventLog{"f key-up 16", "f blur"}));
    EXPECT_FALSE(s.manager.IsKeyDown(kShift));
    s.manager.OnAppFocusLost();
    s.manager.OnAppFocusGained();
    s.manager.OnAppFocusGained();
    EXPECT_EQ(s.log, (EventLog{"f key-up 16", "f blur", "f focus"})) << "nothing is sent again";
}

// ---- focus ----

TEST(WidgetManagerTest, FocusGoesOnlyToAWidgetOfThisManager) {
    Scene s;
    // Never added to the manager. Handing it the focus leaves nobody focused: "f" is blurred and
    // the stranger logs nothing.
    StackProbe stranger("stranger", &s.log);
    s.manager.SetFocus(&s.f);
    // Setting the same widget again is silent, so the log holds a single "f focus".
    s.manager.SetFocus(&s.f);
    s.manager.SetFocus(&stranger);
    EXPECT_EQ(s.manager.GetFocus(), nullptr);
    EXPECT_EQ(s.log, (EventLog{"f focus", "f blur"}));
    // Without the application focus a widget takes the focus silently.
    s.manager.OnAppFocusLost();
    s.manager.SetFocus(&s.w);
    EXPECT_EQ(s.manager.GetFocus(), &s.w);
    EXPECT_EQ(s.log.size(), 2u);
}

// ---- the screen ----

struct MapCase {
    // The name doubles as the suffix of the test's name, where googletest takes letters, digits
    // and underscores, and it must be unique within the table.
    const char* name;
    Rect dest, source;
    int x, y, outX, outY;
    int width, height;
};
// googletest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

// A point is scaled by destination size over source size and then shifted by the destination's
// corner: 100 * 800 / 400 = 200 and 150 * 600 / 300 = 300. The expected size counts the corner
// offset on both sides, so 800 + 2 * 10 = 820 and 600 + 2 * 20 = 640.
const MapCase kMapCases[] = {
    {"identity", {0, 0, 800, 600}, {0, 0, 800, 600}, 10, 20, 10, 20, 800, 600},
    {"window_half_size", {0, 0, 800, 600}, {0, 0, 400, 300}, 100, 150, 200, 300, 800, 600},
    {"offset_destination", {10, 20, 800, 600}, {0, 0, 800, 600}, 0, 0, 10, 20, 820, 640},
    {"negative_points", {0, 0, 800, 600}, {0, 0, 400, 300}, -10, -1, -20, -2, 800, 600},
};

class ScreenMappingTest : public testing::TestWithParam<MapCase> {};

TEST_P(ScreenMappingTest, MapsWindowPointsToTheScreen) {
    WidgetManager manager(nullptr);
    manager.SetScreenMapping(GetParam().dest, GetParam().source);
    int x = 0, y = 0;
    manager.WindowToScreen(GetParam().x, GetParam().y, x, y);
    EXPECT_EQ(x, GetParam().outX);
    EXPECT_EQ(y, GetParam().outY);
    EXPECT_EQ(manager.GetWidth(), GetParam().width);
    EXPECT_EQ(manager.GetHeight(), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenMappingTest, testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the pointer ----

TEST(WidgetManagerTest, DraggingOffAWidgetGivesDragLeaveThenUpInItsOwnCoordinates) {
    Scene s;
    // "f" spans x 0 to 10. The move to 15 is still a drag for "f", followed by its leave; at 25
    // the pointer is over "w", yet "f" keeps getting the drags and the release. Only after that
    // does "w" hear of the pointer, at 25 - 20 = 5.
    s.manager.MouseMove(5, 5);
    s.manager.MouseDown(5, 5, 1);
    s.manager.MouseMove(7, 5);
    s.manager.MouseMove(15, 5);
    s.manager.MouseMove(25, 5);
    s.manager.MouseUp(25, 5, 1);
    EXPECT_EQ(s.log, (EventLog{"f enter", "f move 5,5", "f focus", "f down 5,5 button 0 clicks 1", "f drag 7,5",
                               "f drag 15,5", "f leave", "f drag 25,5", "f up 25,5 button 0 clicks 1", "w enter",
                               "w move 5,5"}));
    EXPECT_FALSE(s.manager.HasPressedButtons());
}

TEST(WidgetManagerTest, WithLeftButtonOnlyOtherButtonsChangeNothing) {
    Scene s;
    s.manager.SetLeftButtonOnly(true);
    s.manager.MouseMove(25, 5);
    s.log.clear();
    // Negative counts stand for the right button and zero for the middle one, as the click cases
    // in WidgetTreeTest.cpp spell out.
    for (int count : {-1, -2, 0}) {
        s.manager.MouseDown(25, 5, count);
        s.manager.MouseUp(25, 5, count);
    }
    EXPECT_TRUE(s.log.empty());
    EXPECT_EQ(s.manager.GetPointer(0)->GetPressedButtons(), 0u);
    // The same spot with a left press does reach "w", so it was the button that held the earlier
    // presses back and not the position.
    s.manager.MouseDown(25, 5, 1);
    EXPECT_EQ(s.log, EventLog{"w down 5,5 button 0 clicks 1"});
}

// A widget holding one button takes a second press in its own coordinates, wherever the pointer is.
TEST(WidgetManagerTest, ASecondButtonGoesToTheWidgetHoldingTheFirst) {
    Scene s;
    s.manager.MouseMove(5, 5);
    s.manager.MouseDown(5, 5, 1);
    s.manager.MouseMove(25, 6);
    s.log.clear();
    // The pointer is over "w", which has just logged its enter, but "f" holds the left button and
    // so gets the right one too. "f" sits at the origin, so its own coordinates equal the
    // screen's: 25,6.
    s.manager.MouseDown(25, 6, -1);
    s.manager.MouseUp(25, 6, -1);
    EXPECT_EQ(s.log, (EventLog{"w enter", "w move 5,6", "f down 25,6 button 1 clicks 1", "f up 25,6 button 1 clicks 1"}));
    EXPECT_EQ(s.manager.GetPointer(0)->GetDownWidget(), &s.f) << "the left button is still held there";
    // Releasing the right button left the hold in place; it ends when the last held button comes
    // up.
    s.manager.MouseUp(25, 6, 1);
    EXPECT_EQ(s.manager.GetPointer(0)->GetDownWidget(), nullptr);
}

struct Listener : ClickListener {
    EventLog* log;
    WidgetManager* manager;
    // When set, this listener is taken off the manager from inside OnPress, while the manager is
    // still telling its listeners about the press. The manager pointer is used only in that case.
    ClickListener* dropOnPress = nullptr;
    Listener(EventLog* l, WidgetManager* m) : log(l), manager(m) {}
    void OnPress() override {
        log->push_back("press");
        if (dropOnPress) manager->RemoveClickListener(dropOnPress);
    }
    void OnRelease() override { log->push_back("release"); }
};

TEST(WidgetManagerTest, ClickListenersHearEveryPressAroundIt) {
    Scene s;
    Listener first(&s.log, &s.manager), second(&s.log, &s.manager);
    s.manager.AddClickListener(&first);
    // Adding a listener twice must not make it hear twice: one "press" is expected from it.
    s.manager.AddClickListener(&first);
    s.manager.AddClickListener(&second);
    // "second" would be told after "first", so dropping it here means it hears neither the press
    // nor the release.
    first.dropOnPress = &second;
    s.manager.MouseMove(25, 5);
    s.log.clear();
    // "release" is already in the log when MouseDown returns: it marks the end of handling the
    // press, not the button coming up.
    s.manager.MouseDown(25, 5, 1);
    EXPECT_EQ(s.log, (EventLog{"press", "w down 5,5 button 0 clicks 1", "release"}))
        << "once each, and not to a listener dropped meanwhile";
    s.manager.RemoveClickListener(&first);
    s.log.clear();
    // Ends the press from above, so that the next MouseDown starts from no held button.
    s.manager.MouseUp(25, 5, 1);
    s.manager.MouseDown(25, 5, 1);
    EXPECT_EQ(s.log, (EventLog{"w up 5,5 button 0 clicks 1", "w down 5,5 button 0 clicks 1"}));
}

TEST(WidgetManagerTest, DisablingLeavesAndReleasesEnablingUnderThePointerEnters) {
    Scene s;
    s.manager.MouseMove(25, 5);
    s.manager.MouseDown(25, 5, 1);
    s.log.clear();
    // The button is still down here. The widget gets its leave and a matching up at once, so it is
    // not left believing that it is pressed.
    s.w.SetDisabled(true);
    EXPECT_EQ(s.log, (EventLog{"w leave", "w up 5,5 button 0 clicks 1"}));
    s.manager.MouseUp(25, 5, 1);
    s.log.clear();
    // No mouse move is sent: the enter and the move come from the pointer's last position, 25 - 20
    // = 5.
    s.w.SetDisabled(false);
    EXPECT_EQ(s.log, (EventLog{"w enter", "w move 5,5"}));
}

TEST(WidgetManagerTest, AHandCursorWidgetShowsTheHandWhileThePointerIsOverIt) {
    AppRig rig;
    StackProbe hand("hand", nullptr);
    hand.SetWantsHandCursor(true);
    rig.widgets->AddWidget(&hand);
    rig.widgets->MouseMove(5, 5);
    EXPECT_EQ(rig.app.GetCursor(), kHandCursor);
    rig.widgets->MouseMove(50, 50);
    EXPECT_EQ(rig.app.GetCursor(), kStandardCursor);
    rig.widgets->MouseMove(5, 5);
    // Hidden while the pointer is over the widget, so the leave that follows has the chance to put
    // the standard cursor back, and must not.
    rig.app.SetCursor(kHiddenCursor);
    rig.widgets->MouseMove(50, 50);
    EXPECT_EQ(rig.app.GetCursor(), kHiddenCursor) << "a hidden cursor stays hidden";
    // The rig was declared first and outlives the widget, so the widget has to be taken out by
    // hand.
    rig.widgets->RemoveWidget(&hand);
}

// ---- modal widgets ----

struct ModalCase {
    const char* name;
    bool focusTakenMeanwhile;
    const char* focusAfter;
};
void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

const ModalCase kModalCases[] = {
    {"focus_given_back", false, "f"},
    {"focus_taken_meanwhile_stays", true, "w"},
};

class ModalWidgetTest : public testing::TestWithParam<ModalCase> {};

// The dialog covers "w": the focus below it goes, the button held below it comes up, the widget
// under the pointer below it is left; removing the dialog gives back the focus it took.
TEST_P(ModalWidgetTest, AModalWidgetTakesFocusAndPointerFromBelowAndGivesThemBack) {
    Scene s;
    StackProbe dialog("dialog", &s.log, 0, 0, 100, 100), inner("inner", &s.log, 50, 50);
    // The dialog itself lets the pointer through, and "inner" starts at 50,50. At 26,5 there is
    // then nothing to hit within the dialog, and "w" beneath it must stay silent.
    dialog.SetMouseVisible(false);
    dialog.AddWidget(&inner);
    s.manager.SetFocus(&s.f);
    s.manager.MouseMove(25, 5);
    s.manager.MouseDown(25, 5, 1);
    // Joins the tree first and turns modal afterwards, with the log cleared in between, so only
    // the effects of turning modal are compared.
    s.manager.AddWidget(&dialog);
    s.log.clear();
    s.manager.AddModalWidget(&dialog);
    EXPECT_EQ(s.log, (EventLog{"w leave", "f blur", "w up 5,5 button 0 clicks 1"}));
    EXPECT_EQ(s.manager.GetFocus(), nullptr);
    s.log.clear();
    s.manager.MouseMove(26, 5);
    EXPECT_TRUE(s.log.empty()) << "nothing below the dialog takes the mouse";

    if (GetParam().focusTakenMeanwhile) s.manager.SetFocus(&s.w);
    s.manager.RemoveWidget(&dialog);
    // The dialog is out of the tree by now; asking again to end its modal state must neither fail
    // nor move the focus a second time.
    s.manager.RemoveModalWidget(&dialog);
    const Widget* focus = s.manager.GetFocus();
    // The cast holds because every widget in this scene is a Probe.
    EXPECT_EQ(focus ? static_cast<const Probe*>(focus)->Name() : "", GetParam().focusAfter);
    EXPECT_EQ(s.manager.GetModalWidget(), nullptr);
    EXPECT_EQ(s.manager.GetModalLayerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModalWidgetTest, testing::ValuesIn(kModalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A modal widget removed from the tree by itself takes its layer along: the layer beneath rules
// again, and no layer keeps a pointer to a widget that is about to be freed.
TEST(WidgetManagerTest, AModalWidgetLeavingTheTreeTakesItsLayerAlong) {
    Scene s;
    StackProbe lower("lower", &s.log), upper("upper", &s.log);
    s.manager.SetFocus(&s.f);
    s.manager.AddWidget(&lower);
    s.manager.AddModalWidget(&lower);
    s.manager.AddWidget(&upper);
    s.manager.AddModalWidget(&upper);
    // Leaves through the plain tree removal, without a call to RemoveModalWidget, and its layer
    // has to go all the same.
    upper.RemoveSelf();
    EXPECT_EQ(s.manager.GetModalWidget(), &lower);
    EXPECT_EQ(s.manager.GetModalLayerCount(), 1u);
    lower.RemoveSelf();
    EXPECT_EQ(s.manager.GetModalWidget(), nullptr);
    EXPECT_EQ(s.manager.GetModalLayerCount(), 0u);
    // "f" had the focus before "lower" became modal, so it gets it back once the last layer is
    // gone.
    EXPECT_EQ(s.manager.GetFocus(), &s.f);
    s.manager.RemoveModalWidget(&upper);  // what the dialog registry still asks: nothing left to do
    EXPECT_EQ(s.manager.GetFocus(), &s.f);
}

}  // namespace
