/*
 * Checks the order and timing of messages taken from a window's queue. Posted messages, input and
 * timers all come out through Take, which returns false at once when nothing is ready. The timing
 * tests move a fake clock by hand, so no test sleeps.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/FakeClock.h"
#include "platform/MessageQueue.h"

namespace {

using namespace platform;

constexpr WindowHandle kWindow = 3;

TEST(MessageQueueTest, TimerSpeaksOnceWhenDueAndNeverCatchesUp) {
    FakeClock clock;
    MessageQueue queue(kWindow);
    queue.SetTimer(100, 10);
    Message m;
    EXPECT_FALSE(queue.Take(m));
    clock.now += 9;
    EXPECT_FALSE(queue.Take(m));
    clock.now += 1;
    ASSERT_TRUE(queue.Take(m));
    EXPECT_EQ(m.window, kWindow);
    EXPECT_EQ(m.id, WM_TIMER);
    EXPECT_EQ(m.wParam, 100u);
    EXPECT_FALSE(queue.Take(m));
    // Half a second late: one timer message, then the next one interval later.
    clock.now += 500;
    // With the timer set at 0 and first taken at 10, the clock now stands at 510. The missed
    // intervals collapse into this one message, and the next is due at 520, counted from now.
    EXPECT_TRUE(queue.Take(m));
    EXPECT_FALSE(queue.Take(m));
    clock.now += 10;
    EXPECT_TRUE(queue.Take(m));
}

TEST(MessageQueueTest, WaitingMessagesComeBeforeADueTimer) {
    FakeClock clock;
    MessageQueue queue(kWindow);
    queue.SetTimer(1, 10);
    clock.now += 20;
    queue.Post(Message{kWindow, WM_CLOSE, 0, 0});
    InputEvent key;
    key.kind = InputEvent::Kind::KeyDown;
    key.key = 'A';
    queue.AddInput(key);
    std::vector<uint32_t> ids;
    Message m;
    while (queue.Take(m)) ids.push_back(m.id);
    // The timer was due before either of the others was added, yet it comes last.
    EXPECT_EQ(ids, (std::vector<uint32_t>{WM_CLOSE, WM_KEYDOWN, WM_TIMER}));
}

TEST(MessageQueueTest, KilledTimerAndResetQueueAreSilent) {
    FakeClock clock;
    MessageQueue queue(kWindow);
    queue.SetTimer(1, 10);
    queue.SetTimer(2, 10);
    // Both timers are due at the same moment, so the single message below shows that only timer 1
    // was removed.
    queue.KillTimer(1);
    clock.now += 10;
    Message m;
    ASSERT_TRUE(queue.Take(m));
    EXPECT_EQ(m.wParam, 2u);

    queue.Post(Message{kWindow, WM_CLOSE, 0, 0});
    queue.Reset(9);  // a new window: no old messages, no old timers
    clock.now += 100;
    EXPECT_FALSE(queue.Take(m));
}

TEST(MessageQueueTest, PostsFromOtherThreadsAllArrive) {
    MessageQueue queue(kWindow);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&queue] {
            for (int i = 0; i < 500; ++i) queue.Post(Message{kWindow, WM_ACTIVATEAPP, 1, 0});
        });
    }
    int taken = 0;
    Message m;
    // Taking runs while the four threads still post, so the two sides overlap; 4 * 500 posts make
    // 2000.
    while (taken < 2000) {
        if (queue.Take(m)) ++taken;
    }
    for (auto& t : threads) t.join();
    // A message delivered twice would be left over here.
    EXPECT_FALSE(queue.Take(m));
}

TEST(MessageIdTest, RegisteredNamesKeepTheirIdAboveFixedIds) {
    const uint32_t a = RegisterMessageId(L"CorvaneNotify");
    const uint32_t b = RegisterMessageId(L"OtherNotify");
    // Windows reserves 0xC000 to 0xFFFF for registered names, clear of fixed ids such as WM_TIMER.
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterMessageId(L"CorvaneNotify"), a);
}

}  // namespace
