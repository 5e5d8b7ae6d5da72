#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDevice.h"
#include "app/ButtonListener.h"
#include "app/DebugDumps.h"
#include "app/DialogRegistry.h"
#include "app/ErrorFile.h"
#include "app/FrameState.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/PlatformServices.h"
#include "app/SoundFacade.h"
#include "app/WindowInput.h"
#include "app/WidgetRoot.h"
#include "core/FixedText.h"
#include "platform/MouseSpeed.h"
#include "data/Parser.h"
#include "platform/Messages.h"

namespace platform {
class Window;
class MessageBox;
class Cursors;
class SingleInstance;
class UrlOpener;
class Registry;
class Clipboard;
class AudioOutput;
class AudioMixer;
}  // namespace platform
class SoundManager;
class TrackInterface;
class PakInterface;
class Image;
class ImageSurface;
struct AtlasPieceInfo;

// The framework's application: window, device, widget root, sound, archive and dialogs; start-up,
// the main loop and shut-down. The object reads "settings.xml" itself (it is that file's Parser).
// Its loop, window and input reach it through the narrow hosts they declare.
class ToviAppBase : public ButtonListener,
                    public Parser,
                    private MainLoop::Host,
                    private MainWindow::Host,
                    private WindowInput::Host {
public:
    ToviAppBase();
    ~ToviAppBase() override;

    // Platform seams: set before Init, otherwise Init makes the real ones.
    void SetWindow(std::unique_ptr<platform::Window> window);
    void SetMessageBox(std::unique_ptr<platform::MessageBox> box);
    void SetDevice(std::unique_ptr<AppDevice> device);
    void SetWidgetManager(std::unique_ptr<WidgetRoot> manager);
    void SetCursors(std::unique_ptr<platform::Cursors> cursors);
    void SetSoundManager(std::unique_ptr<SoundManager> manager);
    // The output the mixer plays into, instead of SDL's device (tests, rigs).
    void SetAudioOutput(std::unique_ptr<platform::AudioOutput> output);
    void SetTrackInterface(std::unique_ptr<TrackInterface> tracks);
    void SetUrlOpener(std::unique_ptr<platform::UrlOpener> opener);
    void SetRegistry(std::unique_ptr<platform::Registry> registry);
    void SetClipboard(std::unique_ptr<platform::Clipboard> clipboard);
    // Without sound Init makes no mixer, and the sound manager is the silent one.
    void SetSoundOff(bool off) { m_soundOff = off; }
    // Where the game's files are; Init changes into it (the "-changedir" switch sets it too).
    void SetProgramDirectory(const std::string& directory) { m_programDirectory = directory; }
    const std::string& GetProgramDirectory() const { return m_programDirectory; }

    // ---- hooks and operations, in the order the class was laid out ----
    virtual void KeyDown(int key) { m_widgetManager->KeyDown(key); }
    virtual bool ProcessFrame(bool allowSleep) { return m_loop.ProcessFrame(allowSleep); }
    virtual void UpdateOnce();
    virtual bool UpdateStep();
    virtual void UpdateSmooth(float ticksPerFrame);
    // The coming ticks that change nothing while no input arrives (WidgetRoot::QuietTicks): the
    // widgets' answer, 0 while the work UpdateOnce adds to theirs is due.
    virtual int QuietTicks() const;
    virtual void CreateMainWindow() { m_mainWindow.CreateMainWindow(); }
    virtual void EnforceCursor() { m_mainWindow.EnforceCursor(); }
    virtual void OnLoadingCompleted();
    // Music streams in the mixer; the silent interface without one (sound off).
    virtual std::unique_ptr<TrackInterface> CreateTrackInterface(platform::AudioMixer* mixer);
    virtual void OnInitFinishing() {}
    virtual void OnShutdownStarting() {}
    virtual void OnRunEnding() {}
    virtual void LoadResources() {}
    virtual void OnCursorsCreated() {}
    virtual std::wstring GetSettingsAttributes();
    virtual void OnURLOpenFailed(const std::wstring& url);
    virtual void OnURLOpened(const std::wstring& url);
    [[nodiscard]] virtual bool OpenURL(const std::wstring& url, bool quitAfter = false);
    // The product version a program file carries; empty for a file without one.
    virtual std::string GetProductVersion(const std::string& path);
    virtual void HideApplication();
    // The application's part of a crash report. Written without the heap: the report must come
    // out of a fault inside the allocator too.
    virtual void WriteCrashInfo(FixedText& out) const;
    static constexpr size_t kCrashInfoCapacity = 4096;  // what a report keeps of it
    std::string GetCrashInfo() const;
    // Extra fields of the crash-report submission, by name; the framework has none.
    virtual void GetCrashFields(std::map<std::string, std::string>& fields) {}
    virtual void Shutdown();
    virtual void ParseCommandLine();
    virtual void TokenizeCommandLine(const std::string& text);
    virtual void HandleSwitch(const std::string& name, const std::string& value);
    virtual void BringToFront(uint64_t wParam, int64_t lParam);
    virtual void OnSecondInstance();
    virtual void Start();
    // What Start does before its loop, after the threads: the window shows and the run's clock
    // begins.
    void BeginRun();
    virtual void EndRun();
    virtual void Init();
    virtual void FlushDeletesAndDevice();
    virtual void DropQueuedInput();
    virtual void OnBeforeDeviceInit() {}
    virtual void OnDeviceInitialized() {}
    virtual bool ChangeDirectory(const std::string& directory) { return false; }
    // The sound and music facade: what SoundFacade says.
    virtual void PlaySoundById(int soundId, int pan) { m_sound.PlaySoundById(soundId, pan); }
    virtual void PlaySoundById(int soundId) { m_sound.PlaySoundById(soundId); }
    virtual void PlayTrackByName(const std::wstring& name, int position, bool loop);
    virtual void PlayTrack(int trackId, int position, bool loop) { m_sound.PlayTrack(trackId, position, loop); }
    virtual double GetMixerVolume() const { return m_sound.GetMixerVolume(); }
    virtual double GetNamedVolume(const std::wstring& name) const { return m_sound.GetNamedVolume(name); }
    virtual double GetSfxVolume() const { return m_sound.GetSfxVolume(); }
    virtual bool IsMuted() const { return m_sound.IsMuted(); }
    int GetMuteCount() const { return m_sound.GetMuteCount(); }
    virtual void SetMixerVolume(double volume) { m_sound.SetMixerVolume(volume); }
    virtual void EnsureNamedVolume(const std::wstring& name) { m_sound.EnsureNamedVolume(name); }
    virtual void SetNamedVolume(const std::wstring& name, double volume) { m_sound.SetNamedVolume(name, volume); }
    virtual void SetSfxVolume(double volume) { m_sound.SetSfxVolume(volume); }
    virtual void Mute() { m_sound.Mute(); }
    virtual void Unmute() { m_sound.Unmute(); }
    virtual int GetMouseSpeed() const { return m_mainWindow.GetGameMouseSpeed(); }
    virtual void SetMouseSpeed(int speed) {
        m_mainWindow.SetGameMouseSpeed(speed);
        ApplyMouseSpeed(false);
    }
    virtual void ApplyMouseSpeed(bool restoreSystem) { m_mainWindow.ApplyMouseSpeed(restoreSystem); }
    virtual double GetLoadingProgress();
    virtual void SwitchScreenMode(bool windowed, bool force) { m_mainWindow.SwitchScreenMode(windowed, force); }
    virtual void RecreateWindow() { SwitchScreenMode(m_screen.windowedWanted, true); }
    // The dialog registry: what DialogRegistry says.
    virtual Widget* GetDialog(int id) const { return m_dialogs.GetDialog(id); }
    virtual void AddDialog(Widget* dialog) { m_dialogs.AddDialog(dialog); }
    virtual void AddDialogWithId(int id, Widget* dialog) { m_dialogs.AddDialogWithId(id, dialog); }
    virtual bool RemoveDialogById(int id, bool removeWidget, bool deleteIt) {
        return m_dialogs.RemoveDialogById(id, removeWidget, deleteIt);
    }
    virtual bool DeleteDialogById(int id) { return RemoveDialogById(id, true, true); }
    virtual bool DeleteDialog(Widget* dialog) { return m_dialogs.DeleteDialog(dialog); }
    virtual size_t GetDialogCount() const { return m_dialogs.GetDialogCount(); }
    virtual void OnModalDialogAdded() {}
    virtual void OnModalDialogRemoved() {}
    void RemoveDialog(Widget* dialog) { m_dialogs.RemoveDialog(dialog); }
    virtual void OnFocusGained() { ApplyMouseSpeed(false); }
    virtual void OnFocusLost() { ApplyMouseSpeed(true); }
    virtual bool IsAcceptKey(int key) { return WindowInput::IsAcceptKey(key); }
    virtual bool HandleDebugKey(int key) { return m_input.HandleDebugKey(key); }
    virtual void OnCloseRequested() {}
    virtual std::string GetExtraInfo() { return {}; }
    virtual bool DrawFrame() { return m_loop.DrawFrame(); }
    virtual void PresentFrame() { m_loop.PresentFrame(); }
    virtual void RunMainLoop() { m_loop.RunMainLoop(); }
    virtual bool RunApplicationStep(bool* updated) { return m_loop.RunApplicationStep(updated); }
    virtual bool RunUntilUpdated() { return m_loop.RunUntilUpdated(); }
    virtual bool CanRestore() { return !m_input.IsWindowDisabled(); }

    // ---- main loop: what MainLoop and FrameTimer say ----
    void ResetElapsed() { m_loop.GetTimer().ResetElapsed(); }
    // The end-of-run figures EndRun prints.
    std::string GetRunStatistics() const { return m_loop.GetTimer().GetRunStatistics(); }
    // Freed once the loop is back at this step depth; a dialog leaves the registry now.
    void QueueWidgetDelete(Widget* widget) {
        m_loop.QueueWidgetDelete(widget);
        m_dialogs.Forget(widget);
    }
    void FlushDeferredDeletes() { m_loop.FlushDeferredDeletes(); }
    int GetStepDepth() const { return m_loop.GetStepDepth(); }
    int64_t GetUpdateCount() const { return m_loop.GetTimer().GetUpdateCount(); }
    // The resources load on their own thread from here on; a second call changes nothing.
    void StartLoadingThread();
    // The calling thread is the main thread from here on, as Init records it.
    void RecordPrimaryThread();

    // ---- window, input, cursors: what MainWindow and WindowInput say ----
    [[nodiscard]] int InitDevice() { return m_mainWindow.InitDevice(); }
    // Every message of the main and the invisible window passes here.
    int64_t WindowProc(const platform::Message& message) { return m_input.WindowProc(message); }
    void SetStretchScreen(bool stretch) { m_mainWindow.SetStretchScreen(stretch); }
    void SetCursor(int number) { m_mainWindow.SetCursor(number); }
    int GetCursor() const { return m_mainWindow.GetCursor(); }
    void SetCustomCursorImage(int index, Image* image) { m_mainWindow.SetCustomCursorImage(index, image); }
    void EnableCustomCursors(bool enable) { m_mainWindow.EnableCustomCursors(enable); }
    // The cursor thread Start begins.
    void StartFollowingPointer() { m_mainWindow.StartFollowingPointer(); }
    const std::wstring& GetTitle() const { return m_mainWindow.GetTitle(); }

    // ---- settings and configuration ----
    void ReadSettings();
    void WriteSettings();
    void OnStartElement(const std::wstring& name) override;
    // The content version as settings.xml or config.xml named it; settings.xml keeps it.
    int GetConfigVersion() const { return m_configVersion; }
    void SetConfigVersion(int version) {
        m_configVersion = version;
        m_settingsVersionStated = true;
    }
    // Reading the settings marks the run as going on; a normal end clears it.
    bool IsRunInProgress() const { return m_runInProgress; }
    bool IsCommandLineParsed() const { return m_commandLineParsed; }

    // ---- error boxes and logs ----
    int ShowMessageBox(const std::string& text, const std::string& caption);
    void ShowFatalErrorNarrow(const std::string& text);
    void ShowFatalError(const std::wstring& text);
    // A second start ends quietly; a window or device that cannot be made, a command line the
    // program refuses, or saved profiles it cannot read, is a failure for whoever started it.
    enum ExitCode : int { kExitQuietly = 0, kExitNoWindow = 1, kExitBadCommandLine = 2, kExitDamagedProfiles = 3 };
    void ExitWithCode(int code);
    // Ends the run as a normal quit does (the loop left, settings written), reporting the code.
    void ShutdownWithCode(int code) {
        m_exitCode = code;
        Shutdown();
    }
    [[nodiscard]] std::string TakeScreenshot() { return DebugDumps::TakeScreenshot(m_device.get()); }

    // ---- small platform services ----
    void InstallAssetLoaders();
    [[nodiscard]] bool WriteRegistryString(const std::string& valuePath, const std::string& text) {
        return m_services.WriteRegistryString(valuePath, text);
    }
    // A new image decoded from the file (the caller owns it), or null when it cannot be decoded.
    [[nodiscard]] virtual ImageSurface* CreateImageFromFile(const std::string& path, const std::wstring& name,
                                                            bool premultiply, int columns, int rows, int loadFlags,
                                                            const std::vector<AtlasPieceInfo>& pieces);
    // A new surface of the image's size (the caller owns it) holding a copy of its pixels.
    [[nodiscard]] ImageSurface* CopyImageToNewSurface(Image* image);
    void SetClipboardText(const std::string& text) { m_services.SetClipboardText(text); }
    std::string GetClipboardText() { return m_services.GetClipboardText(); }

    // ---- developer dumps: what DebugDumps says ----
    std::vector<Image*> GetLiveImages() { return DebugDumps::GetLiveImages(); }
    [[nodiscard]] bool DumpImageList();
    std::string GetVideoStatsText() { return DebugDumps::GetVideoStatsText(m_device.get(), GetSoundManager()); }

    // ---- state the other layers read ----
    bool IsShuttingDown() const { return m_run.shuttingDown.load(); }
    // Set once the end has begun; readers on the loading thread watch it to give up early.
    const std::atomic<bool>& GetShuttingDownFlag() const { return m_run.shuttingDown; }
    bool IsRunning() const { return m_run.running; }
    bool IsInitialized() const { return m_run.initialized; }
    bool IsScreenSaverMode() const { return m_run.screenSaverMode; }
    // Running as a screen saver's preview inside another window.
    bool IsScreenSaverPreview() const { return m_run.previewParentWindow != 0; }
    bool IsWindowed() const { return m_screen.runningWindowed; }
    // The window could not be made windowed: only full screen is left.
    bool IsWindowedUnavailable() const { return m_screen.windowedUnavailable; }
    bool IsStretchScreen() const { return m_screen.stretchScreen; }
    bool AreCustomCursorsEnabled() const { return m_mainWindow.AreCustomCursorsEnabled(); }
    bool DesktopHasAppShape() const { return m_device && m_device->DesktopHasAppShape(); }
    bool IsActive() const { return m_input.IsActive(); }
    bool HasFocus() const { return m_input.HasFocus(); }
    bool IsIdle() const { return m_loop.IsIdle(); }
    bool AreResourcesLoaded() const { return m_loading.resourcesLoaded.load(); }
    bool IsLoadingCompletionHandled() const { return m_loading.completionHandled; }
    bool IsDeferredShutdownRequested() const { return m_run.deferredShutdownRequested.load(); }
    WidgetRoot* GetWidgetManager() const { return m_widgetManager.get(); }
    AppDevice* GetDevice() const { return m_device.get(); }
    platform::Window* GetWindow() const { return m_window.get(); }
    TrackInterface* GetTrackInterface() const { return m_sound.GetTrackInterface(); }
    SoundManager* GetSoundManager() const { return m_sound.GetSoundManager(); }
    // Null with sound off. Effects and music play in it.
    platform::AudioMixer* GetAudioMixer() const { return m_audioMixer.get(); }
    std::map<std::wstring, double> GetNamedVolumes() const { return m_sound.GetNamedVolumes(); }
    int GetExitCode() const { return m_exitCode; }
    const std::string& GetProductName() const { return m_productName; }
    const std::string& GetVersion() const { return m_productVersion; }
    int GetWidth() const { return m_screen.width; }
    int GetHeight() const { return m_screen.height; }
    bool IsPresentSuppressed() const { return m_input.IsPresentSuppressed(); }

    // The frame's state and parts, as its window, loop and input share them.
    ScreenMode& Screen() override { return m_screen; }
    RunState& Run() override { return m_run; }
    const LoadingState& Loading() const override { return m_loading; }
    LoadingState& Loading() { return m_loading; }
    WindowInput& Input() override { return m_input; }
    MainLoop& Loop() override { return m_loop; }
    PlatformServices& Services() override { return m_services; }

    // The exit of fatal errors. Tests replace it to see the code instead of ending the process.
    using ExitFunction = void (*)(int code);
    static void SetExitFunction(ExitFunction exitFunction);

protected:
    void OnParseError(const std::wstring& text) override;

    // A derived application names its product and picks its screen in its constructor.
    void SetCompanyName(const std::string& name) { m_companyName = name; }
    void SetProductName(const std::string& name) { m_productName = name; }
    void SetProductVersion(const std::string& version) { m_productVersion = version; }
    void SetTitle(const std::wstring& title) { m_mainWindow.SetTitle(title); }
    void SetScreenSize(int width, int height) {
        m_screen.width = width;
        m_screen.height = height;
    }
    void SetWindowedWanted(bool windowed) { m_screen.windowedWanted = windowed; }
    // Before the device exists: nothing is shown yet.
    void SetCustomCursorsEnabled(bool enabled) { m_mainWindow.SetCustomCursorsEnabled(enabled); }
    void ForgetCustomCursorImage(int index) { m_mainWindow.ForgetCustomCursorImage(index); }
    void SetLoadingStepsTotal(int total) { m_loading.stepsTotal = total; }
    void CountLoadingStep() { ++m_loading.stepsDone; }
    void DeleteDueWidgets(int depth) { m_loop.DeleteDueWidgets(depth); }
    void WaitForLoadingThread();
    void ReadConfig();

private:
    // The hosts' parts (the operations of the same names above serve them too).
    platform::Window* Window() const override { return m_window.get(); }
    AppDevice* Device() const override { return m_device.get(); }
    WidgetRoot& Widgets() const override { return *m_widgetManager; }
    platform::Cursors* GetCursors() const override { return m_cursors.get(); }
    bool TakeSecondStartKnock() override;

    void ModalCleanup();
    bool IsMainThread() const;

    // Identity and paths.
    std::string m_companyName;
    std::string m_productName = "Product";
    std::string m_programDirectory;
    std::string m_programPath;
    std::string m_productVersion;
    int m_configVersion = 0;
    int64_t m_constructionTick = 0;

    ScreenMode m_screen;
    LoadingState m_loading;
    bool m_loadInThread = true;
    RunState m_run;

    // Life cycle.
    std::thread::id m_primaryThread;
    uint64_t m_primaryThreadId = 0;  // the kernel's, as a crash report names the faulting thread
    bool m_primaryThreadRecorded = false;
    bool m_settingsRead = false;
    // The content version is known: settings.xml was read whole and named one, or config.xml did
    // (m_configVersion holds it). Only a known version is written back.
    bool m_settingsVersionStated = false;
    bool m_runInProgress = false;
    bool m_commandLineParsed = false;
    bool m_singleInstanceOnly = true;
    bool m_soundOff = false;

    std::unique_ptr<WidgetRoot> m_widgetManager;
    std::unique_ptr<AppDevice> m_device;
    std::unique_ptr<platform::AudioOutput> m_audioOutput;  // until Init gives it to the mixer
    std::unique_ptr<platform::AudioMixer> m_audioMixer;
    SoundFacade m_sound;
    std::unique_ptr<PakInterface> m_pakInterface;
    std::unique_ptr<platform::Window> m_window;
    std::unique_ptr<platform::MessageBox> m_messageBox;
    std::unique_ptr<platform::Cursors> m_cursors;
    std::unique_ptr<platform::SingleInstance> m_singleInstance;
    PlatformServices m_services;
    DialogRegistry m_dialogs;
    MainLoop m_loop{*this, m_constructionTick};
    MainWindow m_mainWindow{*this, platform::GetSystemMouseSpeed()};
    WindowInput m_input{*this};
    std::thread m_loadingThread;
    int m_exitCode = 0;
};

extern ToviAppBase* gAppBase;

// WriteRegistryString of the running application; false when there is none.
[[nodiscard]] bool WriteAppRegistryString(const std::string& valuePath, const std::string& text);
// QueueWidgetDelete of the running application; without one the widget's owner frees it.
void QueueWidgetDeleteInFrame(Widget* widget);

