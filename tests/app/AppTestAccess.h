#pragma once
// The application's inner state for tests: a test sets up what a run would have reached and reads
// what the frame did, without the frame publishing its fields.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "platform/Window.h"
#include "ui/GameApp.h"

class AppTestAccess {
public:
    explicit AppTestAccess(ToviAppBase& app) : m_app(app) {}

    // Identity and paths.
    std::wstring& Title() { return m_app.m_mainWindow.m_title; }
    std::string& ProgramDirectory() { return m_app.m_programDirectory; }
    int& ConfigVersion() { return m_app.m_configVersion; }
    // settings.xml was read whole and named the version above.
    bool& SettingsVersionStated() { return m_app.m_settingsVersionStated; }
    std::string& RegistryKey() { return m_app.m_services.m_registryKey; }

    // Screen and window.
    int& Width() { return m_app.m_screen.width; }
    int& Height() { return m_app.m_screen.height; }
    int& PreferredX() { return m_app.m_screen.preferredX; }
    int& PreferredY() { return m_app.m_screen.preferredY; }
    bool& StretchScreen() { return m_app.m_screen.stretchScreen; }
    bool& WaitForVsync() { return m_app.m_screen.waitForVsync; }
    bool& WindowedWanted() { return m_app.m_screen.windowedWanted; }
    bool& RunningWindowed() { return m_app.m_screen.runningWindowed; }
    bool& WindowedUnavailable() { return m_app.m_screen.windowedUnavailable; }
    bool& FullscreenUnavailable() { return m_app.m_screen.fullscreenUnavailable; }
    bool& ScreenSaverMode() { return m_app.m_run.screenSaverMode; }
    int64_t& PreviewParentWindow() { return m_app.m_run.previewParentWindow; }

    // The main loop.
    int64_t& UpdateCount() { return m_app.m_loop.m_timer.m_updateCount; }
    int64_t& DrawCount() { return m_app.m_loop.m_timer.m_drawCount; }
    int64_t& DrawTime() { return m_app.m_loop.m_timer.m_drawTime; }
    int64_t& PresentTime() { return m_app.m_loop.m_timer.m_presentTime; }
    int64_t& StartTime() { return m_app.m_loop.m_timer.m_startTime; }
    double& ElapsedAccumulator() { return m_app.m_loop.m_timer.m_elapsedAccumulator; }
    double& UpdateMultiplier() { return m_app.m_loop.m_timer.m_updateMultiplier; }
    int StepState() const { return static_cast<int>(m_app.m_loop.m_stepState); }
    void SetStepState(int state) { m_app.m_loop.m_stepState = static_cast<MainLoop::StepState>(state); }
    int& StepDepth() { return m_app.m_loop.m_stepDepth; }
    int64_t& LastRecoveryAttempt() { return m_app.m_loop.m_lastRecoveryAttempt; }

    // Loading.
    bool& LoadingThreadStarted() { return m_app.m_loading.threadStarted; }
    std::atomic<bool>& ResourcesLoaded() { return m_app.m_loading.resourcesLoaded; }
    bool& LoadingCompletionHandled() { return m_app.m_loading.completionHandled; }
    bool& DrawDelayWhileLoading() { return m_app.m_loading.drawDelay; }
    std::atomic<int>& LoadingStepsTotal() { return m_app.m_loading.stepsTotal; }
    std::atomic<int>& LoadingStepsDone() { return m_app.m_loading.stepsDone; }

    // Life cycle.
    bool& Running() { return m_app.m_run.running; }
    // What Start does before its loop, without the cursor thread: the window shows and the
    // frame's clock begins; the test starts the loading thread when it chooses and runs the loop's
    // steps itself.
    void BeginRun(int64_t now) {
        if (m_app.m_window) m_app.m_window->Show(platform::ShowCommand::Show);
        m_app.m_loop.GetTimer().SetStartTime(now);
        m_app.m_input.OnRunStarted(now);
        m_app.m_run.running = true;
    }
    void StartLoadingThread() { m_app.StartLoadingThread(); }
    void StartCursorThread() { m_app.m_mainWindow.StartFollowingPointer(); }
    // What the loop's step does first: the window's messages and input taken.
    void PumpMessages() { m_app.m_loop.PumpMessages(); }
    std::atomic<bool>& DeferredShutdownRequested() { return m_app.m_run.deferredShutdownRequested; }
    // The calling thread as the main thread, as Init records it.
    void RecordPrimaryThread() { m_app.RecordPrimaryThread(); }
    void SetPrimaryThread(std::thread::id id) { m_app.m_primaryThread = id; }
    bool& RunInProgress() { return m_app.m_runInProgress; }
    bool& ClosedByUser() { return m_app.m_input.m_closedByUser; }
    bool& CommandLineParsed() { return m_app.m_commandLineParsed; }
    uint32_t& NotifyMessageId() { return m_app.m_input.m_notifyMessageId; }

    // Input and focus.
    bool& MouseInside() { return m_app.m_input.m_mouseInside; }
    bool& Active() { return m_app.m_input.m_active; }
    bool& Minimized() { return m_app.m_input.m_minimized; }
    bool& MinimizedNow() { return m_app.m_input.m_minimizedNow; }
    bool& SuppressPresent() { return m_app.m_input.m_suppressPresent; }
    bool& CustomCursorsEnabled() { return m_app.m_mainWindow.m_customCursorsEnabled; }
    bool& DebugKeysEnabled() { return m_app.m_input.m_debugKeysEnabled; }
    bool& CtrlHeld() { return m_app.m_input.m_ctrlHeld; }
    bool& AltHeld() { return m_app.m_input.m_altHeld; }
    int64_t& LastTimerTick() { return m_app.m_input.m_lastTimerTick; }
    int& GameMouseSpeed() { return m_app.m_mainWindow.m_gameMouseSpeed; }
    int& SystemMouseSpeed() { return m_app.m_mainWindow.m_systemMouseSpeed; }

    // The pending URL.
    bool& UrlPending() { return m_app.m_services.m_urlPending; }
    std::wstring& PendingUrl() { return m_app.m_services.m_pendingUrl; }
    int64_t& UrlOpenTime() { return m_app.m_services.m_urlOpenTime; }

    // Sound.
    bool& SoundOff() { return m_app.m_soundOff; }
    double& SfxVolume() { return m_app.m_sound.m_sfxVolume; }
    int& MuteCount() { return m_app.m_sound.m_muteCount; }
    std::map<std::wstring, double>& NamedVolumes() { return m_app.m_sound.m_namedVolumes; }

    // GameApp's.
    bool& ShowLogo() { return Game().m_showLogo; }
    int& SplashCounter() { return Game().m_splashCounter; }
    bool& Logging() { return Game().m_logging; }
    bool& SaveOnExit() { return Game().m_saveOnExit; }
    bool& PauseWhenInactive() { return Game().m_pauseWhenInactive; }

private:
    GameApp& Game() { return dynamic_cast<GameApp&>(m_app); }

    ToviAppBase& m_app;
};
