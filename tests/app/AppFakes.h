#pragma once
// Stand-ins for the clock, the window, the device, the widget manager and the message box, so
// that the application object runs its loop and input without a desktop.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDevice.h"
#include "platform/Clock.h"
#include "platform/FakeCursors.h"
#include "platform/FakeMessageBox.h"
#include "platform/FakeWindow.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/widgets/WidgetManager.h"
#include "support/HostScopes.h"

class FakeClock final : public platform::Clock {
public:
    // The loading thread reads the time too.
    std::atomic<int64_t> now{100000};
    double sleepScale = 1.0;  // below 1, sleeps end early (a display faster than it says)
    int sleeps = 0;
    int64_t NowMs() override { return now; }
    void SleepMs(int ms) override {
        ++sleeps;
        now += static_cast<int64_t>(ms * sleepScale);
    }
};

// Installs a clock for the life of a test.
class ClockScope {
public:
    explicit ClockScope(platform::Clock* clock) { platform::SetClock(clock); }
    ~ClockScope() { platform::SetClock(nullptr); }
};

class FakeDevice final : public AppDevice {
public:
    FakeClock* clock = nullptr;  // with vsync, a present waits for the next refresh
    bool vsync = true;
    int rate = 60;
    bool exact = true;
    int initResult = kOk;
    std::deque<int> initResults;  // front first, then initResult
    std::deque<bool> presentResults;  // front first; empty means success
    int presents = 0, inits = 0, releases = 0;
    // Where the cursor thread last placed the cursor.
    std::atomic<int> cursorX{-1}, cursorY{-1};
    void SetCursorPosition(int x, int y) override {
        cursorX = x;
        cursorY = y;
    }
    double ratio = 1.0;
    double GetPresentationRatio() const override { return ratio; }

    int InitDevice(platform::Window&, bool, bool) override {
        ++inits;
        if (initResults.empty()) return initResult;
        const int r = initResults.front();
        initResults.pop_front();
        return r;
    }
    int GetRefreshRate() const override { return rate; }
    bool RefreshRateExact() const override { return exact; }
    bool Present() override {
        ++presents;
        if (clock && vsync) {
            const double period = 1000.0 / rate;
            const int64_t frame = static_cast<int64_t>(std::floor(clock->now / period)) + 1;
            clock->now = static_cast<int64_t>(std::ceil(frame * period));
        }
        if (presentResults.empty()) return true;
        const bool ok = presentResults.front();
        presentResults.pop_front();
        return ok;
    }
    void ReleaseDeviceObjects() override { ++releases; }
    std::function<void()> onFlush;
    void Flush() override {
        if (onFlush) onFlush();
    }
};

// Records what reaches the widgets, in order, as short texts, and passes it on to the tree.
class FakeWidgetManager final : public WidgetManager {
public:
    explicit FakeWidgetManager(ToviAppBase* app) : WidgetManager(app) {}
    bool alwaysDirty = true;
    int quietTicks = 0;  // what the tree says of its coming ticks
    int updates = 0, draws = 0, smooth = 0;
    std::function<void()> onUpdate;
    std::function<void()> onDraw;
    std::vector<std::string> events;

    int QuietTicks() const override { return quietTicks; }
    bool UpdateWidgets() override {
        ++updates;
        if (onUpdate) onUpdate();
        return WidgetManager::UpdateWidgets();
    }
    bool UpdateFrameSmooth(float fraction) override {
        ++smooth;
        return WidgetManager::UpdateFrameSmooth(fraction);
    }
    bool DrawWidgets() override {
        if (alwaysDirty) SetDirty();
        const bool drawn = WidgetManager::DrawWidgets();
        if (drawn) {
            ++draws;
            if (onDraw) onDraw();
        }
        return drawn;
    }
    void MouseMove(int x, int y) override {
        events.push_back("move " + Pos(x, y));
        WidgetManager::MouseMove(x, y);
    }
    void MouseDown(int x, int y, int count) override {
        events.push_back("down " + Pos(x, y) + " " + std::to_string(count));
        WidgetManager::MouseDown(x, y, count);
    }
    void MouseUp(int x, int y, int count) override {
        events.push_back("up " + Pos(x, y) + " " + std::to_string(count));
        WidgetManager::MouseUp(x, y, count);
    }
    void MouseWheel(int notches) override {
        events.push_back("wheel " + std::to_string(notches));
        WidgetManager::MouseWheel(notches);
    }
    void MouseLeave() override {
        events.push_back("leave");
        WidgetManager::MouseLeave();
    }
    bool KeyDown(int key) override {
        events.push_back("keydown " + std::to_string(key));
        return WidgetManager::KeyDown(key);
    }
    bool KeyUp(int key) override {
        events.push_back("keyup " + std::to_string(key));
        return WidgetManager::KeyUp(key);
    }
    bool KeyChar(wchar_t ch) override {
        events.push_back("char " + std::to_string(int(ch)));
        return WidgetManager::KeyChar(ch);
    }

private:
    static std::string Pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
};

// What a fatal exit throws in tests instead of ending the process.
struct ExitCalled {
    int code;
};
inline void ThrowExit(int code) { throw ExitCalled{code}; }
// Runs the call and returns the code it exited the process with, or -1 when it returned.
template <class Call>
int ExitCodeOf(Call&& call) {
    try {
        call();
    } catch (const ExitCalled& e) {
        return e.code;
    }
    return -1;
}

// Remembers that the application told it loading had finished.
class TestLoadingScreen final : public TitleScreen {
public:
    TestLoadingScreen() : TitleScreen(nullptr) {}
    void OnLoadingComplete() override {
        TitleScreen::OnLoadingComplete();
        loadingComplete = true;
    }
    bool loadingComplete = false;
};
inline bool IsLoadingFinished(TitleScreen* screen) {
    auto* test = dynamic_cast<TestLoadingScreen*>(screen);
    return test && test->loadingComplete;
}

class TestApp : public GameApp {
public:
    TestApp() : GameApp("Test Product", "2.5", 800, 600) {}
    TitleScreen* CreateLoadingScreen() override { return new TestLoadingScreen(); }
    using ToviAppBase::DeleteDueWidgets;
    using ToviAppBase::ReadConfig;
};

// An application wired to the fakes, ready to run steps of its loop without Init.
struct AppRig {
    FakeClock clock;
    ClockScope clockScope{&clock};
    TestApp app;
    AppHosts hosts{app};
    FakeWidgetManager* widgets;
    FakeDevice* device;
    platform::FakeWindow* window;
    platform::FakeMessageBox* box;

    AppRig() {
        auto w = std::make_unique<FakeWidgetManager>(&app);
        widgets = w.get();
        app.SetWidgetManager(std::move(w));
        auto d = std::make_unique<FakeDevice>();
        device = d.get();
        device->clock = &clock;
        app.SetDevice(std::move(d));
        auto win = std::make_unique<platform::FakeWindow>();
        window = win.get();
        window->cursorInside = true;
        (void)window->Create(platform::WindowSpec{});
        app.SetWindow(std::move(win));
        app.SetCursors(std::make_unique<platform::FakeCursors>());
        auto b = std::make_unique<platform::FakeMessageBox>();
        box = b.get();
        app.SetMessageBox(std::move(b));
        ToviAppBase::SetExitFunction(ThrowExit);
        // Running, as Start leaves it, without showing the window.
        app.Run().running = true;
        app.Input().OnRunStarted(clock.now);
    }
    ~AppRig() { ToviAppBase::SetExitFunction(nullptr); }

    // Full screen (smooth updates allowed) or windowed, at a display rate, device made.
    void Display(int rate, bool windowed) {
        device->rate = rate;
        device->vsync = !windowed;  // a window's present does not wait for the display
        app.Screen().runningWindowed = windowed;
        (void)app.InitDevice();
    }

    // Runs loop steps until the clock reaches `until` (or a step limit, against a runaway loop).
    void RunUntil(int64_t until) {
        for (int i = 0; clock.now < until && i < 10000000; ++i) app.RunApplicationStep(nullptr);
    }
    // Runs the loop's input steps: the window's messages are pumped and the queue emptied, and the
    // next step is a frame's.
    void PumpInput() {
        for (int i = 0; i < 100 && app.Loop().GetStepState() == MainLoop::StepState::PumpInput; ++i)
            app.RunApplicationStep(nullptr);
    }
    // The loop owes ticks for `ms`, as after a stall.
    void Owe(int64_t ms) {
        app.Loop().GetTimer().AccumulateElapsed();
        clock.now += ms;
        app.Loop().GetTimer().AccumulateElapsed();
    }
    // Ctrl+Alt+D pressed and let go: the developer keys are on. The window procedure follows the
    // modifiers as the messages come, so the release waits until the press is applied.
    void EnableDebugKeys() {
        using namespace platform;
        const std::pair<uint32_t, int> press[] = {{WM_KEYDOWN, VK_CONTROL}, {WM_SYSKEYDOWN, VK_MENU},
                                                  {WM_SYSKEYDOWN, 'D'}};
        const std::pair<uint32_t, int> release[] = {{WM_SYSKEYUP, 'D'}, {WM_SYSKEYUP, VK_MENU},
                                                    {WM_KEYUP, VK_CONTROL}};
        for (const auto& keys : {std::span(press), std::span(release)}) {
            for (const auto& [id, key] : keys) app.WindowProc(Message{window->Handle(), id, uint64_t(key), 0});
            while (app.Input().ProcessQueuedInput()) {
            }
        }
        EXPECT_TRUE(app.Input().AreDebugKeysEnabled());
    }
};
