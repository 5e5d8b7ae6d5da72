#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/FakeClock.h"
#include "platform/Window.h"

namespace {

using namespace platform;

// Runs under SDL's dummy video driver (the test environment sets it).
class WindowTest : public testing::Test {
protected:
    std::unique_ptr<Window> window = MakeWindow();
};

TEST_F(WindowTest, OpensWindowedAndShowsAPicture) {
    ASSERT_TRUE(window->Create(WindowSpec{L"Corvane Brindell", 320, 240, false})) << window->LastError();
    EXPECT_NE(window->Handle(), 0u);
    EXPECT_FALSE(window->IsFullscreen());
    const ScreenRect placement = window->GetPlacement();
    EXPECT_EQ(placement.width, 320);
    EXPECT_EQ(placement.height, 240);
    window->Show(ShowCommand::ShowNormal);

    std::vector<uint32_t> pixels(16 * 8, 0xFF336699u);
    EXPECT_TRUE(window->Present(pixels.data(), 16, 8, 16, ScreenRect{0, 0, 320, 160}));
    EXPECT_TRUE(window->Present(pixels.data(), 16, 8, 16, ScreenRect{10, 10, 16, 8}));
    EXPECT_FALSE(window->Present(pixels.data(), 16, 8, 4, ScreenRect{0, 0, 16, 8}));  // pitch shorter than a row
    EXPECT_GE(window->GetRefreshRate(), 1);
    // Headless, no other window can hold the focus; a game that pauses without it must still run.
    EXPECT_TRUE(window->HasFocus());
}

TEST_F(WindowTest, MessagesPostedAndTimedReachThePump) {
    FakeClock clock;
    ASSERT_TRUE(window->Create(WindowSpec{L"t", 64, 64, false}));
    const WindowHandle handle = window->Handle();
    window->PostMessage(Message{handle, WM_CLOSE, 0, 0});
    window->SetTimer(100, 10);
    clock.now += 10;

    std::vector<uint32_t> ids;
    Message m;
    for (int i = 0; i < 50 && window->PeekMessage(m); ++i) {
        if (m.id == WM_CLOSE || m.id == WM_TIMER) ids.push_back(m.id);
        if (m.id == WM_TIMER) {
            EXPECT_EQ(m.wParam, 100u);
        }
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{WM_CLOSE, WM_TIMER}));
}

// A loop waiting for input must learn at once of what other threads post or report, not at the
// end of its wait.
TEST_F(WindowTest, WaitEndsOnAPostOrAWakeFromAnotherThread) {
    ASSERT_TRUE(window->Create(WindowSpec{L"t", 64, 64, false}));
    const WindowHandle handle = window->Handle();
    const auto waitedMs = [&](std::function<void()> other) {
        std::thread thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            other();
        });
        const auto start = std::chrono::steady_clock::now();
        window->WaitMessage(60000);
        const auto waited = std::chrono::steady_clock::now() - start;
        thread.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    };
    EXPECT_LT(waitedMs([&] { window->PostMessage(Message{handle, WM_CLOSE, 0, 0}); }), 30000);
    Message m;
    bool closed = false;
    while (window->PeekMessage(m)) closed = closed || m.id == WM_CLOSE;
    EXPECT_TRUE(closed);
    EXPECT_LT(waitedMs([&] { window->Wake(); }), 30000);
    // A wake that came while nobody waited ends the next wait at once.
    window->Wake();
    EXPECT_LT(waitedMs([] {}), 30000);
}

TEST_F(WindowTest, RecreatingFullScreenIsANewWindowAtTheDesktopSize) {
    FakeClock clock;
    ASSERT_TRUE(window->Create(WindowSpec{L"t", 64, 64, false}));
    const WindowHandle first = window->Handle();
    window->SetTimer(100, 10);
    window->PostMessage(Message{first, WM_CLOSE, 0, 0});

    ASSERT_TRUE(window->Create(WindowSpec{L"t", 64, 64, true})) << window->LastError();
    EXPECT_NE(window->Handle(), first);
    EXPECT_TRUE(window->IsFullscreen());
    const ScreenRect desktop = window->GetDesktop();
    EXPECT_GT(desktop.width, 0);
    EXPECT_EQ(window->GetPlacement().width, desktop.width);
    EXPECT_EQ(window->GetPlacement().height, desktop.height);

    // The old window's messages and timers went with it.
    clock.now += 100;
    Message m;
    while (window->PeekMessage(m)) {
        EXPECT_NE(m.id, WM_CLOSE);
        EXPECT_NE(m.id, WM_TIMER);
    }
}

TEST_F(WindowTest, EmptySizeIsRefusedWithAReason) {
    EXPECT_FALSE(window->Create(WindowSpec{L"t", 0, 240, false}));
    EXPECT_EQ(window->Handle(), 0u);
    EXPECT_EQ(window->LastError(), "SdlWindow::Create: size 0 x 240 is empty");
    Message m;
    EXPECT_FALSE(window->PeekMessage(m));
}

}  // namespace
