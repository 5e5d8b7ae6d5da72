/*
 * Feeds key events to a FakeWindow and checks which messages come out while DefaultWindowProc
 * handles each one. What the procedure posts returns through the same queue, so the recorded order
 * shows the whole chain.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/DefaultWindowProc.h"
#include "platform/FakeWindow.h"
#include "support/InputEvents.h"

namespace {

using namespace platform;

// Runs messages through the default procedure until the window has nothing more to say.
std::vector<uint32_t> Pump(FakeWindow& window) {
    std::vector<uint32_t> seen;
    Message m;
    while (window.PeekMessage(m)) {
        seen.push_back(m.id);
        // May post to the window while the loop runs; Alt+F4 grows from one message to three this
        // way.
        DefaultWindowProc(window, m);
    }
    return seen;
}

TEST(DefaultWindowProcTest, AltF4ComesBackAsCloseCommandThenClose) {
    FakeWindow window;
    ASSERT_TRUE(window.Create(WindowSpec{}));
    window.Feed(input::KeyDown(VK_F4, InputEvent::kAlt));
    EXPECT_EQ(Pump(window), (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE}));
}

TEST(DefaultWindowProcTest, OtherKeysCloseNothing) {
    FakeWindow window;
    ASSERT_TRUE(window.Create(WindowSpec{}));
    window.Feed(input::KeyDown(VK_F4));  // without Alt
    // Alt+X is a system key as well, so WM_SYSKEYDOWN alone must not close the window.
    window.Feed(input::KeyDown('X', InputEvent::kAlt));
    EXPECT_EQ(Pump(window), (std::vector<uint32_t>{WM_KEYDOWN, WM_SYSKEYDOWN}));
    EXPECT_EQ(DefaultWindowProc(window, Message{window.Handle(), WM_QUERYOPEN, 0, 0}), 1);
}

}  // namespace
