/*
 * Feeds platform input events to the rig's window and checks what arrives at the far end: the
 * event log of the widgets, the window's capture flag and the application's shutdown state. Each
 * test queues its events with Feed and then runs application steps, since the effects are looked
 * for only after those steps. One table drives the parameterised test; the two tests after it look
 * at state that the widget log does not show.
 */
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "platform/InputEvent.h"
#include "support/InputEvents.h"

using platform::InputEvent;

namespace {

// Desktop input through the window's own translation, the pump, the window procedure and the
// queue, to what the widgets see.
struct DesktopCase {
    const char* name;
    std::vector<InputEvent> events;
    std::vector<std::string> seen;
    bool closes;
};
void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

InputEvent Button(InputEvent::Kind kind, InputEvent::Button button, int clicks, int x, int y) {
    return input::Mouse(kind, x, y, button, clicks);
}
using input::Key;
using input::Simple;
using input::Wheel;

using K = InputEvent::Kind;
using B = InputEvent::Button;

// In the expected lines the last number of a press carries both button and click count: 1 for
// left, -1 for right, 0 for middle, and -2 for a right double press. A release shows no count, so
// the right double click ends in "up 5,6 -1". The second middle press leaves no line, which turns
// four events into three lines.
const DesktopCase kDesktopCases[] = {
    {"left_click", {Button(K::ButtonDown, B::Left, 1, 5, 6), Button(K::ButtonUp, B::Left, 1, 5, 6)},
     {"down 5,6 1", "up 5,6 1"}, false},
    {"right_double_click",
     {Button(K::ButtonDown, B::Right, 1, 5, 6), Button(K::ButtonUp, B::Right, 1, 5, 6),
      Button(K::ButtonDown, B::Right, 2, 5, 6), Button(K::ButtonUp, B::Right, 2, 5, 6)},
     {"down 5,6 -1", "up 5,6 -1", "down 5,6 -2", "up 5,6 -1"}, false},
    {"middle_double_click_not_delivered",
     {Button(K::ButtonDown, B::Middle, 1, 1, 1), Button(K::ButtonUp, B::Middle, 1, 1, 1),
      Button(K::ButtonDown, B::Middle, 2, 1, 1), Button(K::ButtonUp, B::Middle, 2, 1, 1)},
     {"down 1,1 0", "up 1,1 0", "up 1,1 0"}, false},
    {"wheel_two_notches", {Wheel(2.0f)}, {"wheel 2"}, false},
    {"wheel_back_one", {Wheel(-1.0f)}, {"wheel -1"}, false},
    {"close_request", {Simple(K::Close), Key(K::KeyDown, 'A')}, {}, true},
    {"session_end", {Simple(K::SessionEnd)}, {}, true},
};

class DesktopInputTest : public testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopInputTest, ReachesTheWidgetsOneMessagePerStep) {
    AppRig rig;
    // No event in the table reports the pointer entering the window, so that state is set
    // directly.
    rig.app.Input().SetMouseInside(true);
    for (const InputEvent& e : GetParam().events) rig.window->Feed(e);
    // The bound of 50 steps ends the cases that never shut down; the closing cases leave as soon
    // as shutdown starts. In close_request the key fed after the close must therefore leave no
    // line.
    for (int i = 0; i < 50 && !rig.app.IsShuttingDown(); ++i) rig.app.RunApplicationStep(nullptr);
    std::vector<std::string> seen;
    for (const std::string& e : rig.widgets->events) {
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test.
        if (e.rfind("move", 0) != 0) seen.push_back(e);  // the translation may add moves
    }
    EXPECT_EQ(seen, GetParam().seen);
    EXPECT_EQ(rig.app.IsShuttingDown(), GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopInputTest, testing::ValuesIn(kDesktopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window holds the mouse from the first press to the last release.
TEST(DesktopInputTest, TheMouseIsCapturedFromTheFirstPressToTheLastRelease) {
    AppRig rig;
    rig.app.Input().SetMouseInside(true);
    const InputEvent events[] = {Button(K::ButtonDown, B::Left, 1, 5, 6), Button(K::ButtonDown, B::Right, 1, 5, 6),
                                 Button(K::ButtonUp, B::Left, 1, 5, 6), Button(K::ButtonUp, B::Right, 1, 5, 6)};
    std::vector<bool> captured;
    for (const InputEvent& e : events) {
        rig.window->Feed(e);
        // The steps run after each single event, not once at the end, so that the capture flag is
        // sampled between events. After the left release the right button is still down, hence the
        // third true.
        for (int i = 0; i < 10; ++i) rig.app.RunApplicationStep(nullptr);
        captured.push_back(rig.window->captured);
    }
    EXPECT_EQ(captured, (std::vector<bool>{true, true, true, false}));
}

TEST(DesktopInputTest, AltF4ClosesThroughTheQueue) {
    AppRig rig;
    rig.window->Feed(Key(K::KeyDown, platform::VK_F4, InputEvent::kAlt));
    // The key press and the close request are fed as two events, and the user flag checked below
    // must be set as well as the shutdown.
    rig.window->Feed(Simple(K::Close));  // what the desktop answers Alt+F4 with
    for (int i = 0; i < 20 && !rig.app.IsShuttingDown(); ++i) rig.app.RunApplicationStep(nullptr);
    EXPECT_TRUE(rig.app.IsShuttingDown());
    EXPECT_TRUE(rig.app.Input().WasClosedByUser());
}

}  // namespace
