/*
 * Carries the application through its life: the constructor installs stand-by parts, Init makes
 * what the setters did not supply, Start runs the loading thread and the main loop, and Shutdown
 * ends the run while the destructor frees the parts. Init and Start test IsShuttingDown because a
 * settings error, a switch or a failed window can end the run early. Shutdown does its work on the
 * recorded main thread; other threads only leave a request. Free functions and the parser's error
 * handler reach the object through gAppBase, which the constructor sets and the destructor clears.
 */
#include "app/ToviAppBase.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/CommandLine.h"
#include "core/FileUtil.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "data/DataServices.h"
#include "data/PakInterface.h"
#include "media/BassTrackInterface.h"
#include "media/SoundManager.h"
#include "media/TrackInterface.h"
#include "platform/AudioMixer.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/FaultHandler.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/MouseSpeed.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/Threads.h"
#include "platform/UrlOpener.h"
#include "platform/UserFolders.h"
#include "platform/Window.h"
#include "render/ImageAssets.h"
#include "render/ImageSurface.h"

ToviAppBase* gAppBase = nullptr;

namespace {

void DefaultExit(int code) { std::exit(code); }
// Shared by all application objects, so a replacement stays in force until SetExitFunction is
// called again; null brings DefaultExit back.
ToviAppBase::ExitFunction gExitFunction = DefaultExit;

bool EqualsNoCase(const std::string& a, const std::string& b) { return ToLowerNarrow(a) == ToLowerNarrow(b); }

// A window must leave this much of the work area free, or the game runs full screen.
constexpr int kDesktopMargin = 10;

// Program files here carry no version block.
std::string ReadProductVersion(const std::string&) { return std::string(); }

}  // namespace

void ToviAppBase::SetExitFunction(ExitFunction exitFunction) {
    gExitFunction = exitFunction ? exitFunction : DefaultExit;
}

// The dialog callbacks look up their targets when called, so a root set later through
// SetWidgetManager is the one they use. m_constructionTick is declared ahead of m_loop, whose
// initializer reads it.
ToviAppBase::ToviAppBase()
    : m_constructionTick(platform::TickCountMs()),
      m_dialogs({.root = [this]() -> WidgetRoot& { return *m_widgetManager; },
                 .queueDelete = [this](Widget* dialog) { QueueWidgetDelete(dialog); },
                 .modalAdded = [this] { OnModalDialogAdded(); },
                 .modalRemoved = [this] { OnModalDialogRemoved(); }}) {
    gAppBase = this;
    m_programPath = CommandLine::GetProgramPath();
    m_programDirectory = GetDirectoryPart(m_programPath);
    // Not through GetProductVersion: an override cannot run before its class is made.
    m_productVersion = ReadProductVersion(m_programPath);
    // Widgets() and the dialog callback dereference this pointer untested, so an empty root stands
    // in until a real one is set.
    m_widgetManager = std::make_unique<EmptyWidgetRoot>();
    m_run.screenSaverMode = CommandLine::NamesScreenSaver(m_programPath);
    InstallDataServices();
    InstallAssetLoaders();
}

// The registries build their images, sounds and tracks through this application.
void ToviAppBase::InstallAssetLoaders() {
    SetAssetImageKinds(&ImageAssetKinds());
    // Starting from the defaults keeps a working entry in every slot that is not replaced below.
    AssetLoaders loaders = DefaultAssetLoaders();
    loaders.createImage = [this](const ImageDefinition& definition) -> Image* {
        return CreateImageFromFile(definition.path, definition.name, definition.premultiply, definition.columns,
                                   definition.rows, definition.flags, ToAtlasPieces(definition.pieces));
    };
    // The device is looked up on each call, because Init makes it after these loaders are
    // installed; until then a load reports false.
    loaders.loadSound = [this](int id, const SoundDefinition& definition) {
        return GetSoundManager() && GetSoundManager()->LoadSound(id, definition.path);
    };
    loaders.releaseSound = [this](int id) {
        if (GetSoundManager()) GetSoundManager()->ReleaseSound(id);
    };
    loaders.loadTrack = [this](int id, const std::string& path, const std::wstring& group) {
        return GetTrackInterface() && GetTrackInterface()->LoadTrack(id, path, group);
    };
    loaders.releaseTrack = [this](int id) {
        if (GetTrackInterface()) GetTrackInterface()->ReleaseTrack(id);
    };
    loaders.ensureNamedVolume = [this](const std::wstring& group) { EnsureNamedVolume(group); };
    SetAssetLoaders(std::move(loaders));
}

std::string ToviAppBase::GetProductVersion(const std::string& path) { return ReadProductVersion(path); }

ToviAppBase::~ToviAppBase() {
    // Inside a destructor virtual calls stop at this class, so overrides of Shutdown and its hooks
    // no longer run here. A derived application that needs them must shut down earlier; this call
    // then returns at once.
    Shutdown();
    // The loading thread loads sounds, tracks and images through the loaders and the objects freed
    // below, and the cursor thread moves the device's cursor: both end first.
    WaitForLoadingThread();
    // Shutdown has stopped the thread already on the normal path; the second call covers a
    // Shutdown that returned early.
    m_mainWindow.StopFollowingPointer();
    // Nothing may build assets through this object once it goes.
    if (gAppBase == this) SetAssetLoaders(DefaultAssetLoaders());
    // The dialogs go with the rest of the deferred deletions, and so does what else still hangs
    // at the root (as when the root itself goes).
    for (Widget* dialog : m_dialogs.ReleaseAll()) m_loop.QueueFinalDelete(dialog);
    m_widgetManager->RemoveAllWidgets(false, false);
    // Widgets may still reach the manager while they are destroyed: delete them first.
    DeleteDueWidgets(0);
    m_widgetManager.reset();
    m_loop.GetFpsOverlay().Release();
    m_device.reset();
    m_sound.ReleaseDevices();
    // After the sound manager, whose instances are voices of it.
    m_audioMixer.reset();
    m_pakInterface.reset();
    if (m_window) m_window->Destroy();
    m_singleInstance.reset();
    if (gAppBase == this) gAppBase = nullptr;
}

void ToviAppBase::SetWindow(std::unique_ptr<platform::Window> window) { m_window = std::move(window); }
void ToviAppBase::SetMessageBox(std::unique_ptr<platform::MessageBox> box) { m_messageBox = std::move(box); }
void ToviAppBase::SetDevice(std::unique_ptr<AppDevice> device) { m_device = std::move(device); }
void ToviAppBase::SetCursors(std::unique_ptr<platform::Cursors> cursors) { m_cursors = std::move(cursors); }

void ToviAppBase::SetWidgetManager(std::unique_ptr<WidgetRoot> manager) {
    // A null manager is replaced by the empty root, which keeps the pointer valid for callers that
    // do not test it.
    m_widgetManager = manager ? std::move(manager) : std::make_unique<EmptyWidgetRoot>();
}

bool ToviAppBase::IsMainThread() const {
    // Until a main thread is recorded, each thread counts as the main one.
    return !m_primaryThreadRecorded || std::this_thread::get_id() == m_primaryThread;
}

void ToviAppBase::RecordPrimaryThread() {
    m_primaryThread = std::this_thread::get_id();
    m_primaryThreadId = platform::CurrentThreadId();
    m_primaryThreadRecorded = true;
}

// Brings the application up in a fixed order: settings and command line, working directory and
// archive, instance lock, configuration, window, then sound. Steps that can call Shutdown are
// followed by a test, and m_run.initialized is set only when the end is reached, so an early
// return leaves it false.
void ToviAppBase::Init() {
    // Comes first because Shutdown compares the calling thread with this record.
    RecordPrimaryThread();
    if (IsShuttingDown()) return;
    if (!m_messageBox) m_messageBox = platform::MakeMessageBox();
    // The handler captures nothing and asks gAppBase on each call, so it does not dangle once the
    // application is gone.
    SetParserErrorHandler([](const std::wstring&, const std::wstring& text) {
        if (gAppBase) gAppBase->ShowFatalError(text);
    });

    const platform::UserFolders folders;
    SetAppDataFolder(folders.DataFolder(m_companyName, m_productName));

    ReadSettings();
    // A command line parsed before Init is not run a second time, which would repeat its switches.
    if (!m_commandLineParsed) ParseCommandLine();

    if (m_run.screenSaverMode) {
        m_singleInstanceOnly = false;
        if (IsShuttingDown()) return;
        // A preview asks for a window inside its parent; a full screen saver rules windowed mode
        // out altogether.
        const bool preview = m_run.previewParentWindow != 0;
        m_screen.windowedUnavailable = !preview;
        m_screen.windowedWanted = preview;
        if (preview) m_mainWindow.SetCustomCursorsEnabled(false);
    }
    if (IsShuttingDown()) return;

    // An override that returns true has done the change itself. The base returns false, so the
    // process directory is changed here; a failure is ignored and the old directory stays.
    if (!ChangeDirectory(m_programDirectory) && !m_programDirectory.empty()) {
        std::error_code ignored;
        std::filesystem::current_path(m_programDirectory, ignored);
    }

    // The archive name is relative, which is why the directory change comes first. A failed mount
    // does not stop the start.
    m_pakInterface = std::make_unique<PakInterface>();
    (void)m_pakInterface->MountArchive("main.pak");

    m_input.SetNotifyMessageId(platform::RegisterMessageId(NarrowToWide(m_productName) + L"Notify"));
    // The lock comes before the configuration check: a second start must never wipe the folder
    // of the instance that runs.
    if (!m_run.screenSaverMode) {
        m_singleInstance = std::make_unique<platform::SingleInstance>(folders.RuntimeFolder(), m_productName);
        if (!m_singleInstance->Acquire()) {
            // This may return, through an override or a replaced exit function. The start then
            // goes on without the lock, so the steps below ask Held() again.
            OnSecondInstance();
            if (IsShuttingDown()) return;
        }
        // Only the holder of the lock: another instance's write in progress must not lose its
        // temporary file.
        if (m_singleInstance->Held()) platform::RemoveLeftoverTemporariesIn(GetAppDataFolder());
    }

    ReadConfig();

    const uint32_t seed = static_cast<uint32_t>(platform::TickCountMs());
    RandomReseed(seed);
    std::srand(seed);

    if (!m_window) m_window = platform::MakeWindow();
    if (m_singleInstance && m_singleInstance->Held()) {
        // The callback keeps the raw pointer, so the window object must outlive the watch. The
        // destructor drops m_singleInstance while m_window still owns the object; replacing the
        // window after this point would break that.
        platform::Window* window = m_window.get();
        m_singleInstance->WatchWakeups([window] { window->Wake(); });
    }
    if (!m_cursors) m_cursors = platform::MakeCursors();
    OnCursorsCreated();

    const int width = m_screen.width, height = m_screen.height;
    // Both rectangles are the game's own size, so the mapping starts at one to one.
    m_widgetManager->SetScreenMapping({0, 0, width, height}, {0, 0, width, height});

    const platform::ScreenRect work = m_window->GetWorkArea();
    const platform::ScreenRect desktop = m_window->GetDesktop();
    // A display that reports no size leaves the decision to the window creation.
    if (desktop.width > 0 && desktop.height > 0) {
        // Both sides must fit with room to spare: a work area of 1920x1040 takes a window of at
        // most 1909x1029. Otherwise windowed mode is withdrawn and the game runs full screen.
        if (!(width < work.width - kDesktopMargin && height < work.height - kDesktopMargin)) {
            m_screen.windowedWanted = false;
            m_screen.windowedUnavailable = true;
        }
        // Full screen needs no margin, so a desktop of exactly the game's size passes.
        if (width > desktop.width || height > desktop.height) {
            ShowFatalErrorNarrow(
                NarrowFormat("Please set your desktop resolution to at least %dx%d pixels.", width, height));
            // The program ends after the box, but not as a success.
            m_exitCode = kExitNoWindow;
            Shutdown();
            return;
        }
    }

    CreateMainWindow();
    if (IsShuttingDown()) return;

    // With sound off the mixer stays null, and that null is what selects the silent music
    // interface in CreateTrackInterface. A supplied output is moved into the mixer and cannot be
    // used again.
    if (!m_soundOff && !m_audioMixer)
        m_audioMixer = std::make_unique<platform::AudioMixer>(m_audioOutput ? std::move(m_audioOutput)
                                                                             : platform::MakeAudioOutput());
    if (!GetSoundManager()) m_sound.SetSoundManager(MakeSoundManager(m_audioMixer.get()));
    // Sends the stored volume to the sound manager, which did not exist when the settings were
    // read; during a mute it gets 0.0.
    SetSfxVolume(m_sound.GetSfxVolume());

    // An override of CreateTrackInterface must not return null, since ApplyNamedVolumes uses the
    // result untested.
    if (!GetTrackInterface()) m_sound.SetTrackInterface(CreateTrackInterface(m_audioMixer.get()));
    m_sound.ApplyNamedVolumes();

    if (m_run.screenSaverMode && !m_run.previewParentWindow) SetCursor(kHiddenCursor);

    OnInitFinishing();
    m_run.initialized = true;
}

std::unique_ptr<TrackInterface> ToviAppBase::CreateTrackInterface(platform::AudioMixer* mixer) {
    if (!mixer) return std::make_unique<TrackInterface>();
    return std::make_unique<BassTrackInterface>(MakeMixerTrackChannels(*mixer));
}

// Expects Init to have run. RunMainLoop blocks until the loop is left, and EndRun then closes the
// run on the same thread.
void ToviAppBase::Start() {
    if (IsShuttingDown()) return;
    m_mainWindow.StartFollowingPointer();
    if (m_loadInThread) StartLoadingThread();
    BeginRun();
    RunMainLoop();
    EndRun();
}

void ToviAppBase::BeginRun() {
    if (m_window) {
        m_window->Show(platform::ShowCommand::Show);
        m_window->SetForeground();
    }
    // One reading serves both the frame timer and the input, so the two count from the same
    // moment.
    const int64_t now = platform::TickCountMs();
    m_loop.GetTimer().SetStartTime(now);
    m_input.OnRunStarted(now);
    m_run.running = true;
}

void ToviAppBase::StartLoadingThread() {
    if (m_loading.threadStarted) return;
    // Both flags are set before the thread starts: the main loop sees loading as begun, and a
    // second call returns above instead of assigning over a joinable std::thread, which would
    // terminate the program.
    m_loading.drawDelay = true;
    m_loading.threadStarted = true;
    m_loadingThread = platform::StartThread("loading", [this] {
        LoadResources();
        OutputDebugText(NarrowFormat("Resource Loading Time: %lld\r\n",
                                     static_cast<long long>(platform::TickCountMs() - m_constructionTick)));
        // Set last, so whoever reads true knows that LoadResources has returned. The time printed
        // above counts from construction, not from the thread's start.
        m_loading.resourcesLoaded = true;
    });
}

void ToviAppBase::WaitForLoadingThread() {
    // The joinable test lets EndRun and the destructor both wait, and covers a run that started no
    // thread.
    if (m_loadingThread.joinable()) m_loadingThread.join();
}

void ToviAppBase::EndRun() {
    DeleteDueWidgets(m_loop.GetStepDepth());
    m_run.running = false;
    // Joined before the hook and the settings write, so neither runs beside LoadResources. A
    // LoadResources that ignores the shutting-down flag holds up the exit here.
    WaitForLoadingThread();
    OutputDebugText(GetRunStatistics());
    OnRunEnding();
    // Shutdown writes the settings too; this later write also catches what OnRunEnding changed.
    WriteSettings();
}

// Ends the run without freeing the parts, which is the destructor's work. From another thread it
// only sets a request and wakes the window, so the main thread has to act on it. Before a main
// thread is recorded, the caller does the work directly.
void ToviAppBase::Shutdown() {
    if (m_primaryThreadRecorded && std::this_thread::get_id() != m_primaryThread) {
        m_run.deferredShutdownRequested = true;
        if (m_window) m_window->Wake();
        return;
    }
    if (IsShuttingDown()) return;
    // Set before the hook below, so a Shutdown called from inside the hook returns at once instead
    // of recursing.
    m_run.shuttingDown = true;
    m_loop.InterruptSteps();
    OnShutdownStarting();
    m_mainWindow.StopFollowingPointer();
    if (GetTrackInterface()) GetTrackInterface()->StopAllTracks();
    if (m_window) m_window->Show(platform::ShowCommand::Hide);
    m_screen.displayModeChanged = false;
    ApplyMouseSpeed(true);
    // Cleared before the write, so the settings are saved with the run marked as ended. Settings
    // never read are not written, which keeps defaults from replacing stored values.
    m_runInProgress = false;
    if (m_settingsRead) WriteSettings();
}

// Leaves at once, without Shutdown and without writing settings; only the system's mouse speed is
// put back, as it would outlast the process. The default exit function does not return, but a
// replacement may, so callers must be able to continue.
void ToviAppBase::ExitWithCode(int code) {
    m_exitCode = code;
    m_screen.displayModeChanged = false;
    ApplyMouseSpeed(true);
    gExitFunction(code);
}

void ToviAppBase::HideApplication() {
    // Only the master volume drops; the stored volumes and the mute count stay as they are.
    if (GetTrackInterface()) GetTrackInterface()->SetMasterVolume(0.0);
    if (m_window) m_window->Show(platform::ShowCommand::Hide);
    m_run.hidden = true;
    EnforceCursor();
}

void ToviAppBase::SetUrlOpener(std::unique_ptr<platform::UrlOpener> opener) {
    m_services.SetUrlOpener(std::move(opener));
}
void ToviAppBase::SetRegistry(std::unique_ptr<platform::Registry> registry) {
    m_services.SetRegistry(std::move(registry));
}
void ToviAppBase::SetClipboard(std::unique_ptr<platform::Clipboard> clipboard) {
    m_services.SetClipboard(std::move(clipboard));
}

bool ToviAppBase::OpenURL(const std::wstring& url, bool quitAfter) {
    // True here means the browser was started or the same address is already pending, not that it
    // came up; OnURLOpened or OnURLOpenFailed tells that later.
    if (m_services.OpenUrl(url, quitAfter)) return true;
    OnURLOpenFailed(url);
    return false;
}

// An override has to end the wait as well, or the address stays pending.
void ToviAppBase::OnURLOpenFailed(const std::wstring&) { m_services.EndPendingUrl(); }

void ToviAppBase::OnURLOpened(const std::wstring&) {
    // Ending the wait clears only the pending flag, so the wish to quit can still be read on the
    // next line.
    m_services.EndPendingUrl();
    if (m_services.QuitsAfterUrl()) Shutdown();
}

bool WriteAppRegistryString(const std::string& valuePath, const std::string& text) {
    return gAppBase && gAppBase->WriteRegistryString(valuePath, text);
}

void QueueWidgetDeleteInFrame(Widget* widget) {
    if (gAppBase) gAppBase->QueueWidgetDelete(widget);
}

void ToviAppBase::OnSecondInstance() {
    if (!m_singleInstanceOnly) return;
    // The running instance is woken before the exit, because ExitWithCode normally does not
    // return. The code is 0: a second start is no failure.
    if (m_singleInstance) m_singleInstance->WakeRunning();
    ExitWithCode(kExitQuietly);
}

void ToviAppBase::BringToFront(uint64_t wParam, int64_t) {
    if (wParam != 0 || !m_window) return;
    OutputDebugText("Brought to front by a second start\r\n");
    // A minimized window is restored first, then brought forward. Messages with a non-zero wParam
    // are ignored.
    if (m_window->IsMinimized()) m_window->Show(platform::ShowCommand::Restore);
    m_window->SetForeground();
}

bool ToviAppBase::DumpImageList() {
    // Images being built on the loading thread are registered before their pixels arrive.
    if (m_loading.InProgress()) return false;
    return DebugDumps::DumpImageList();
}

double ToviAppBase::GetLoadingProgress() { return m_loading.Progress(); }

// Taking the wakeups folds several second starts since the last call into a single true.
bool ToviAppBase::TakeSecondStartKnock() { return m_singleInstance && m_singleInstance->TakeWakeups() > 0; }

// ---- command line ----

void ToviAppBase::ParseCommandLine() {
    if (auto arguments = CommandLine::Arguments(CommandLine::GetText())) TokenizeCommandLine(*arguments);
    // Set even when there were no arguments, so that Init does not parse again.
    m_commandLineParsed = true;
}

void ToviAppBase::TokenizeCommandLine(const std::string& text) {
    // Mode and stop are passed as functions because HandleSwitch can change both midway:
    // "-screensaver" turns the mode on, and a refused switch may end the run. Switches go through
    // the virtual HandleSwitch, so a derived application sees them first.
    CommandLine::Tokenize(text, {.onSwitch = [this](const std::string& name,
                                                    const std::string& value) { HandleSwitch(name, value); },
                                 .screenSaverMode = [this] { return m_run.screenSaverMode; },
                                 .stopped = [this] { return IsShuttingDown(); }});
}

// An override should handle its own switches and pass on the rest, since a name unknown here ends
// the program with kExitBadCommandLine.
void ToviAppBase::HandleSwitch(const std::string& name, const std::string& value) {
    if (name == "-crash") platform::RaiseAccessFault();
    if (name == "-screensaver") {
        m_run.screenSaverMode = true;
        return;
    }
    // In screen-saver mode other switches are dropped silently, "-changedir" and unknown ones
    // included. "/p" and "/c" match in either case, show the box and shut down; "/p" with the
    // value "1234" first records 1234 as the parent window.
    if (m_run.screenSaverMode) {
        // There is no screen-saver host here: preview and settings are both unsupported.
        if (EqualsNoCase(name, "/p") || EqualsNoCase(name, "/c")) {
            if (EqualsNoCase(name, "/p")) {
                int parent = 0;
                ParseIntNarrow(value, parent);
                m_run.previewParentWindow = parent;
            }
            if (m_messageBox) {
                m_messageBox->Show(L"", L"N/A", {}, 0, platform::MessageBoxIcon::Information);
            }
            Shutdown();
        }
        return;
    }
    if (name == "-changedir") {
        // Only stored here; Init parses the command line before it changes directory, so the new
        // value takes effect there.
        m_programDirectory = value;
        return;
    }
    ShowFatalErrorNarrow("Invalid command line parameter: " + name);
    ExitWithCode(kExitBadCommandLine);
}

// ---- sound and music facade ----

void ToviAppBase::SetSoundManager(std::unique_ptr<SoundManager> manager) {
    m_sound.SetSoundManager(std::move(manager));
}
// Useful only before Init, which moves the output into the mixer it makes.
void ToviAppBase::SetAudioOutput(std::unique_ptr<platform::AudioOutput> output) { m_audioOutput = std::move(output); }
// Setting the interface sends it no volumes. One given before Init receives the stored group
// volumes there.
void ToviAppBase::SetTrackInterface(std::unique_ptr<TrackInterface> tracks) {
    m_sound.SetTrackInterface(std::move(tracks));
}

void ToviAppBase::PlayTrackByName(const std::wstring& name, int position, bool loop) {
    // Goes through the virtual PlayTrack, so an override sees named tracks too; a negative id from
    // the lookup is dropped by the sound facade.
    PlayTrack(AssetManager::GetTrackId(name), position, loop);
}
