#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>

// The state the application shares with its window, loop and input. The application owns each
// struct and hands it to the collaborators that read or set it; nothing else reaches it.

// The screen mode: what the user wants, what runs, and what the desktop refused. The window makes
// it, the input switches it, the loop recovers it after a lost device, settings.xml keeps it.
struct ScreenMode {
    int width = 640;
    int height = 480;
    // The window's last place on the desktop; -1 and -1 for none (centred).
    int preferredX = -1;
    int preferredY = -1;
    bool stretchScreen = false;
    bool waitForVsync = false;
    bool windowedWanted = true;
    bool runningWindowed = true;
    bool windowedUnavailable = false;
    bool fullscreenUnavailable = false;
    bool displayModeChanged = false;
};

// How far the resources are loaded. The loading thread sets the atomics; the loop, which throttles
// its draws meanwhile, and the loading screen read them.
struct LoadingState {
    bool threadStarted = false;
    std::atomic<bool> resourcesLoaded{false};
    bool completionHandled = false;
    bool drawDelay = false;
    std::atomic<int> stepsTotal{0};
    std::atomic<int> stepsDone{0};

    bool InProgress() const { return threadStarted && !resourcesLoaded; }
    // 0 to 1; 1 once the completion is handled.
    double Progress() const {
        if (completionHandled) return 1.0;
        const int total = stepsTotal;
        if (!threadStarted || total == 0) return 0.0;
        return std::min(1.0, double(stepsDone) / double(total));
    }
};

// Where the run stands.
struct RunState {
    // Set once the end has begun; readers on the loading thread watch it to give up early.
    std::atomic<bool> shuttingDown{false};
    // Shutdown was asked for on another thread; the main thread carries it out.
    std::atomic<bool> deferredShutdownRequested{false};
    bool initialized = false;
    bool running = false;
    bool hidden = false;
    bool screenSaverMode = false;
    // The window a screen saver's preview runs inside; 0 for none.
    int64_t previewParentWindow = 0;
};

namespace platform {
class Window;
}
class AppDevice;
class WidgetRoot;

// What the window, the loop and the input all reach of the application: its window, device and
// widget root (each may be replaced before the run), the screen mode and the run's state.
class FrameParts {
public:
    virtual platform::Window* Window() const = 0;
    virtual AppDevice* Device() const = 0;
    virtual WidgetRoot& Widgets() const = 0;
    virtual ScreenMode& Screen() = 0;
    virtual RunState& Run() = 0;

protected:
    ~FrameParts() = default;
};
