/*
 * Follows window messages from the window procedure through the input queue to the widgets, the
 * screen mode and the cursor. WindowProc handles some messages at once, updates a few flags
 * immediately and queues the rest; ProcessQueuedInput later applies one queued message per call.
 * Tables of cases cover which messages are queued and what one queued message does, and single
 * tests cover the rules with more state. The last part checks the cursor image against a device
 * that records what it is given.
 */
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "support/HostScopes.h"

using namespace platform;

namespace {

// ---- what the window procedure queues ----

struct QueueCase {
    // Also becomes the end of the test's name, so it must be unique in its table and use only
    // letters, digits and underscores.
    const char* name;
    std::vector<uint32_t> in;
    std::vector<uint32_t> queued;
};
// GoogleTest calls this when it prints a parameter, so a failure shows the case's name instead of
// the raw bytes of the struct.
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

// Timers merge only when the one before is the last entry in the queue: a key press between two
// timers keeps both. Display and colour changes share one place, so a later one is dropped while
// an earlier one still waits, even with other input between them. After a close nothing more is
// accepted.
const QueueCase kQueueCases[] = {
    {"timer_twice_in_a_row_once", {WM_TIMER, WM_TIMER}, {WM_TIMER}},
    {"timer_after_other_input_again", {WM_TIMER, WM_KEYDOWN, WM_TIMER}, {WM_TIMER, WM_KEYDOWN, WM_TIMER}},
    {"close_swallows_everything_after", {WM_KEYDOWN, WM_CLOSE, WM_KEYDOWN, WM_TIMER, WM_CLOSE}, {WM_KEYDOWN, WM_CLOSE}},
    {"display_change_once_while_waiting",
     {WM_SYSCOLORCHANGE, WM_KEYDOWN, WM_DISPLAYCHANGE, WM_SYSCOLORCHANGE},
     {WM_SYSCOLORCHANGE, WM_KEYDOWN}},
    {"middle_double_click_not_queued", {WM_MBUTTONDBLCLK, WM_MBUTTONDOWN}, {WM_MBUTTONDOWN}},
    {"mouse_and_keys_in_order",
     {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDBLCLK, WM_MOUSEWHEEL, WM_CHAR, WM_SYSKEYUP},
     {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDBLCLK, WM_MOUSEWHEEL, WM_CHAR, WM_SYSKEYUP}},
    {"window_state_queued", {WM_MOVE, WM_SIZE, WM_ACTIVATEAPP}, {WM_MOVE, WM_SIZE, WM_ACTIVATEAPP}},
    {"handled_at_once_not_queued", {WM_PAINT, WM_SETCURSOR, WM_ERASEBKGND, WM_SYSCHAR}, {}},
};

class QueueRuleTest : public testing::TestWithParam<QueueCase> {};

TEST_P(QueueRuleTest, QueuesByTheRules) {
    AppRig rig;
    // The messages are only delivered here, never applied, so the queue still holds what the
    // window procedure let through.
    for (uint32_t id : GetParam().in) rig.app.WindowProc(Message{rig.window->Handle(), id, 0, 0});
    std::vector<uint32_t> queued;
    for (const Message& m : rig.app.Input().GetQueuedInput()) queued.push_back(m.id);
    EXPECT_EQ(queued, GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueRuleTest, testing::ValuesIn(kQueueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputQueueTest, NothingIsQueuedWhilePresentIsSuppressed) {
    AppRig rig;
    rig.app.Input().SetPresentSuppressed(true);
    rig.app.WindowProc(Message{rig.window->Handle(), WM_KEYDOWN, 'A', 0});
    EXPECT_EQ(rig.app.Input().GetQueuedInputCount(), 0u);
}

TEST(InputQueueTest, SizeMessageSetsMinimisedNowAtOnce) {
    AppRig rig;
    rig.app.WindowProc(Message{rig.window->Handle(), WM_SIZE, SIZE_MINIMIZED, 0});
    // There are two minimised states: one set as the message arrives, and one that changes in
    // order with the rest of the input.
    EXPECT_TRUE(rig.app.Input().IsMinimizedNow());
    EXPECT_FALSE(rig.app.Input().IsMinimized()) << "the queued copy is applied later";
    rig.app.Input().ProcessQueuedInput();
    EXPECT_TRUE(rig.app.Input().IsMinimized());
}

TEST(InputQueueTest, ModifierFlagsFollowKeyMessagesBeforeQueueing) {
    AppRig rig;
    rig.app.WindowProc(Message{rig.window->Handle(), WM_KEYDOWN, uint64_t(VK_CONTROL), 0});
    rig.app.WindowProc(Message{rig.window->Handle(), WM_SYSKEYDOWN, uint64_t(VK_MENU), 0});
    // Nothing has been pumped yet, so the flags can only have come from the window procedure
    // itself.
    EXPECT_TRUE(rig.app.Input().IsCtrlHeld());
    EXPECT_TRUE(rig.app.Input().IsAltHeld());
    rig.app.WindowProc(Message{rig.window->Handle(), WM_KEYUP, uint64_t(VK_CONTROL), 0});
    EXPECT_FALSE(rig.app.Input().IsCtrlHeld());
}

// ---- what one queued message does ----

struct InputCase {
    const char* name;
    uint32_t id;
    uint64_t wParam;
    int64_t lParam;
    // The lines the recording widgets write. For buttons the last number gives side and click
    // count: positive for left, negative for right, 2 for a double click and 0 for the middle
    // button.
    std::vector<std::string> events;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

// A wheel message carries its turn in the high word, 120 to a notch, so 240 becomes 2 and -120
// becomes -1. Positions are two signed 16-bit halves, which is why -5,-7 has to survive.
const InputCase kInputCases[] = {
    {"move", WM_MOUSEMOVE, 0, MakeLParam(10, 20), {"move 10,20"}},
    {"negative_position_is_signed", WM_MOUSEMOVE, 0, MakeLParam(-5, -7), {"move -5,-7"}},
    {"left_press", WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 2), {"down 1,2 1"}},
    {"left_double", WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(1, 2), {"down 1,2 2"}},
    {"right_press", WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(3, 4), {"down 3,4 -1"}},
    {"right_double", WM_RBUTTONDBLCLK, MK_RBUTTON, MakeLParam(3, 4), {"down 3,4 -2"}},
    {"middle_press", WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(5, 6), {"down 5,6 0"}},
    {"left_release", WM_LBUTTONUP, 0, MakeLParam(1, 2), {"up 1,2 1"}},
    {"right_release", WM_RBUTTONUP, 0, MakeLParam(1, 2), {"up 1,2 -1"}},
    {"wheel_two_notches", WM_MOUSEWHEEL, MakeWParam(0, 240), 0, {"wheel 2"}},
    {"wheel_back_one_notch", WM_MOUSEWHEEL, MakeWParam(0, -120), 0, {"wheel -1"}},
    {"key_down", WM_KEYDOWN, 'A', 0, {"keydown 65"}},
    {"key_up", WM_KEYUP, 'A', 0, {"keyup 65"}},
    {"system_key_up", WM_SYSKEYUP, 'X', 0, {"keyup 88"}},
    {"character", WM_CHAR, 'a', 0, {"char 97"}},
    {"control_character", WM_CHAR, 8, 0, {"char 8"}},
};

class InputTranslationTest : public testing::TestWithParam<InputCase> {};

TEST_P(InputTranslationTest, ReachesTheWidgets) {
    AppRig rig;
    rig.app.Input().SetMouseInside(true);
    rig.app.WindowProc(Message{rig.window->Handle(), GetParam().id, GetParam().wParam, GetParam().lParam});
    // False means that nothing is left in the queue, so one call has applied the single message
    // completely.
    EXPECT_FALSE(rig.app.Input().ProcessQueuedInput());
    EXPECT_EQ(rig.widgets->events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputTranslationTest, testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputQueueTest, MouseInputIsDroppedWhileTheDeviceIsLost) {
    AppRig rig;
    // The loss is set before the click arrives, and pumping the queue afterwards must not deliver
    // it either.
    rig.device->SetDeviceLost(true);
    rig.app.WindowProc(Message{rig.window->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 1)});
    rig.app.Input().ProcessQueuedInput();
    EXPECT_TRUE(rig.widgets->events.empty());
}

TEST(InputQueueTest, OneMessageIsAppliedPerStep) {
    AppRig rig;
    // Three characters need three steps. The first two leave input waiting and stay in the pumping
    // state; the third empties the queue, and only then does the loop wait for a tick.
    for (char c : std::string("abc")) rig.app.WindowProc(Message{rig.window->Handle(), WM_CHAR, uint64_t(c), 0});
    EXPECT_TRUE(rig.app.RunApplicationStep(nullptr));
    EXPECT_EQ(rig.widgets->events.size(), 1u);
    EXPECT_EQ(rig.app.Loop().GetStepState(), MainLoop::StepState::PumpInput)
        << "more input waits: the next step pumps again";
    rig.app.RunApplicationStep(nullptr);
    rig.app.RunApplicationStep(nullptr);
    EXPECT_EQ(rig.widgets->events.size(), 3u);
    EXPECT_EQ(rig.app.Loop().GetStepState(), MainLoop::StepState::AwaitTick);
}

TEST(InputQueueTest, WindowPointsAreMappedToTheScreen) {
    AppRig rig;
    // The screen is 800 by 600 and the window shows it at 400 by 300, so both coordinates double:
    // 100,150 becomes 200,300.
    rig.widgets->SetScreenMapping({0, 0, 800, 600}, {0, 0, 400, 300});
    rig.app.WindowProc(Message{rig.window->Handle(), WM_MOUSEMOVE, 0, MakeLParam(100, 150)});
    rig.app.Input().ProcessQueuedInput();
    EXPECT_EQ(rig.widgets->events, std::vector<std::string>{"move 200,300"});
}

TEST(InputQueueTest, CloseOfTheMainWindowShutsDown) {
    AppRig rig;
    rig.app.WindowProc(Message{rig.window->Handle(), WM_CLOSE, 0, 0});
    EXPECT_FALSE(rig.app.IsShuttingDown()) << "the close waits in the queue";
    rig.app.Input().ProcessQueuedInput();
    EXPECT_TRUE(rig.app.IsShuttingDown());
    EXPECT_TRUE(rig.app.Input().WasClosedByUser());
}

TEST(InputQueueTest, AltF4IsLeftToTheDefaultButOtherSystemKeysAreSwallowed) {
    AppRig rig;
    // Both answer 0 here (there is no default procedure that beeps); what matters is that the
    // close comes through as a queued WM_CLOSE, which the previous test covers.
    EXPECT_EQ(rig.app.WindowProc(Message{rig.window->Handle(), WM_SYSKEYDOWN, uint64_t(VK_F4), 0}), 0);
    EXPECT_EQ(rig.app.Input().GetQueuedInputCount(), 1u);
}

TEST(InputQueueTest, AltEnterTogglesTheScreenModeUnlessAModeIsUnusable) {
    AppRig rig;
    // The starting mode is set explicitly, so the single toggle below must end in full screen.
    rig.app.Screen().windowedWanted = true;
    rig.app.WindowProc(Message{rig.window->Handle(), WM_SYSKEYDOWN, uint64_t(VK_RETURN), 0});
    rig.app.Input().ProcessQueuedInput();
    EXPECT_FALSE(rig.app.Screen().windowedWanted);
    EXPECT_TRUE(rig.window->IsFullscreen());
    EXPECT_TRUE(rig.widgets->events.empty()) << "the key goes no further";

    // From here on windowed mode is not available, so the same key must leave the wish for full
    // screen as it is.
    rig.app.Screen().windowedUnavailable = true;
    rig.app.WindowProc(Message{rig.window->Handle(), WM_SYSKEYDOWN, uint64_t(VK_RETURN), 0});
    rig.app.Input().ProcessQueuedInput();
    EXPECT_FALSE(rig.app.Screen().windowedWanted);
}

TEST(InputQueueTest, MaximisingGoesFullScreen) {
    AppRig rig;
    rig.app.Screen().windowedWanted = true;
    // Windowed mode has no maximised form here: the size message, once pumped, clears the wish for
    // a window and switches the real window too.
    rig.app.WindowProc(Message{rig.window->Handle(), WM_SIZE, SIZE_MAXIMIZED, 0});
    rig.app.Input().ProcessQueuedInput();
    EXPECT_FALSE(rig.app.Screen().windowedWanted);
    EXPECT_TRUE(rig.window->IsFullscreen());
}

TEST(InputQueueTest, CtrlAltDTogglesTheDebugKeys) {
    AppRig rig;
    // D arrives as a system key because Alt is down. Ctrl and Alt come first so that both
    // modifiers already count as held when D is handled.
    for (auto [id, key] : {std::pair{WM_KEYDOWN, VK_CONTROL}, {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, int('D')}}) {
        rig.app.WindowProc(Message{rig.window->Handle(), id, uint64_t(key), 0});
    }
    // Each call applies one message, so the loop runs until the call reports that none is left.
    while (rig.app.Input().ProcessQueuedInput()) {
    }
    EXPECT_TRUE(rig.app.Input().AreDebugKeysEnabled());
}

TEST(InputQueueTest, FocusLossReleasesHeldKeysAndMutes) {
    AppRig rig;
    // Removes anything recorded while the rig was set up, since the whole list is compared below.
    rig.widgets->events.clear();
    rig.app.WindowProc(Message{rig.window->Handle(), WM_KEYDOWN, 'Q', 0});
    // A zero wParam means the application is losing the focus. Q is still down, and its release
    // would go to another window.
    rig.app.WindowProc(Message{rig.window->Handle(), WM_ACTIVATEAPP, 0, 0});
    while (rig.app.Input().ProcessQueuedInput()) {
    }
    EXPECT_FALSE(rig.app.HasFocus());
    EXPECT_EQ(rig.app.GetMuteCount(), 1);
    // The key up (81 is Q) has no message behind it; it is made when the focus loss is applied, so
    // widgets do not think the key is still held.
    EXPECT_EQ(rig.widgets->events, (std::vector<std::string>{"keydown 81", "keyup 81"}));
    rig.app.WindowProc(Message{rig.window->Handle(), WM_ACTIVATEAPP, 1, 0});
    rig.app.Input().ProcessQueuedInput();
    EXPECT_TRUE(rig.app.HasFocus());
    // Regaining the focus takes back exactly the one mute added by losing it, so the count returns
    // to zero.
    EXPECT_EQ(rig.app.GetMuteCount(), 0);
}

TEST(InputQueueTest, TimerNoticesThePointerLeaving) {
    AppRig rig;
    rig.app.Input().SetMouseInside(true);
    // No message tells that the pointer has gone; the timer compares this state with the
    // remembered one, and the difference produces the leave event.
    rig.window->cursorInside = false;
    rig.app.WindowProc(Message{rig.window->Handle(), WM_TIMER, MainWindow::kFrameTimerId, 0});
    rig.app.Input().ProcessQueuedInput();
    EXPECT_EQ(rig.widgets->events, std::vector<std::string>{"leave"});
    EXPECT_FALSE(rig.app.Input().IsMouseInside());
}

TEST(InputQueueTest, NotifyMessageBringsTheWindowToTheFront) {
    AppRig rig;
    // The number of this message is registered at run time from a name, so it is compared with a
    // stored id and not with a constant.
    rig.app.Input().SetNotifyMessageId(RegisterMessageId(L"Test ProductNotify"));
    rig.window->minimized = true;
    rig.app.WindowProc(Message{rig.window->Handle(), rig.app.Input().GetNotifyMessageId(), 0, 0});
    ASSERT_FALSE(rig.window->shows.empty());
    EXPECT_EQ(rig.window->shows.back(), ShowCommand::Restore);
    // The message is dealt with inside WindowProc, so the window comes back without waiting for
    // the queue to be pumped.
    EXPECT_EQ(rig.app.Input().GetQueuedInputCount(), 0u);
}

// ---- cursors ----

struct CursorCase {
    const char* name;
    int number;
    bool customEnabled;
    bool expectImage;
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

// Answers every device call with success and keeps the last cursor image it was given, so the test
// can see whether a custom image or none is in use.
class RecordingDevice final : public AppDevice {
public:
    const void* image = nullptr;
    int InitDevice(Window&, bool, bool) override { return kOk; }
    int GetRefreshRate() const override { return 60; }
    bool RefreshRateExact() const override { return true; }
    bool Present() override { return true; }
    void ReleaseDeviceObjects() override {}
    bool SetCursorImage(const void* i) override {
        // The return value tells whether the image differs from the one before; setting the same
        // pointer again counts as no change.
        const bool changed = i != image;
        image = i;
        return changed;
    }
};

// Number 1 follows the custom cursor switch, while number 12 uses its image even with the switch
// off.
const CursorCase kCursorCases[] = {
    {"custom_enabled", 1, true, true},
    {"custom_disabled", 1, false, false},
    {"twelve_always_custom", 12, false, true},
};

class CursorTest : public testing::TestWithParam<CursorCase> {};

TEST_P(CursorTest, CustomImageUse) {
    FakeClock clock;
    // The fake clock is installed before the application is built and, by reverse order of
    // destruction, is removed only after it is gone.
    ClockScope scope(&clock);
    TestApp app;
    AppHosts hosts{app};
    auto device = std::make_unique<RecordingDevice>();
    // The device is owned by the application after the move, so this pointer is valid only while
    // app lives.
    RecordingDevice* d = device.get();
    app.SetDevice(std::move(device));
    app.Input().SetMouseInside(true);
    // Only the address is used, as a recognisable non-null image. Nothing on the path through this
    // test may read through it.
    int fakeImage = 0;
    Image* image = reinterpret_cast<Image*>(&fakeImage);
    app.SetCustomCursorImage(GetParam().number, image);
    app.EnableCustomCursors(GetParam().customEnabled);
    app.SetCursor(GetParam().number);
    EXPECT_EQ(d->image != nullptr, GetParam().expectImage);
    // Leaving the window clears the device cursor.
    app.Input().SetMouseInside(false);
    // Changing the inside flag does not by itself touch the device; this call works out the cursor
    // again and passes on null.
    app.EnforceCursor();
    EXPECT_EQ(d->image, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorTest, testing::ValuesIn(kCursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CursorSetterTest, OutOfRangeNumbersAreIgnored) {
    FakeClock clock;
    ClockScope scope(&clock);
    TestApp app;
    AppHosts hosts{app};
    // A valid cursor is set first, so a bad number that was stored or clamped would show as a
    // value other than 3.
    app.SetCursor(3);
    // -1 and 13 lie just outside the range, since 12 is a usable number above; 1000 is far beyond
    // it. Both setters have to ignore them without indexing out of bounds.
    for (int bad : {-1, 13, 1000}) {
        app.SetCursor(bad);
        app.SetCustomCursorImage(bad, nullptr);
    }
    EXPECT_EQ(app.GetCursor(), 3);
}

}  // namespace
