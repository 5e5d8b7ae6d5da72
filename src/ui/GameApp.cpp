#include "ui/GameApp.h"

#include <utility>

#include "core/DebugLog.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "data/Constants.h"
#include "data/GlobalValues.h"
#include "data/Noise.h"
#include "data/ScriptServices.h"
#include "media/SoundPlayer.h"
#include "platform/UserFolders.h"
#include "render/FontRegistry.h"
#include "render/ShaderProgram.h"
#include "ui/AnimationLibrary.h"
#include "ui/DistributorScreen.h"
#include "ui/LoadingScreen.h"
#include "ui/LogoScreen.h"
#include "ui/WidgetManager.h"
#include "ui/WidgetScriptObjects.h"

namespace {

// The game's cursor images, by the cursor number each one replaces.
constexpr std::pair<CursorNumber, const wchar_t*> kCursorImages[] = {
    {kStandardCursor, L"custom_pointer"},
    {kHandCursor, L"custom_hand"},
    {kDraggingCursor, L"custom_dragging"},
    {kTextCursor, L"custom_text"},
};

// The splash counter: 0 while the logo shows, then the two distributor screens, then loading. A
// program named as a screen saver starts past them all.
constexpr int kFirstSplash = 1;
constexpr int kSecondSplash = 2;
constexpr int kPastTheSplashes = 100;

}  // namespace

GameApp* gGameApp = nullptr;

GameApp* GetGameApp() { return gGameApp; }

GameApp::GameApp(const std::string& productName, const std::string& version, int width, int height)
    : m_showLogo(!IsScreenSaverMode()) {
    gGameApp = this;
    SetProductName(productName);
    SetProductVersion(version);
    SetTitle(NarrowToWide(productName));
    SetCompanyName("Kelvro");
    SetScreenSize(width, height);
    SetWindowedWanted(false);
    SetCustomCursorsEnabled(true);
    SetWidgetManager(std::make_unique<WidgetManager>(this));
    // The registries report each loaded asset to this application's progress while it lives.
    AssetLoaders loaders = CurrentAssetLoaders();
    loaders.advanceProgress = [this] { AdvanceLoadingProgress(); };
    SetAssetLoaders(std::move(loaders));
}

GameApp::~GameApp() {
    // The loading thread runs this object's loading procedure: it must be over before the game's
    // parts of the object go.
    WaitForLoadingThread();
    if (gGameApp == this) gGameApp = nullptr;
    WriteLogLine(L"Stopped Game", true);
    WriteLogLine(L"", false);
    CloseLog();
    m_menus.clear();
    for (const auto& [number, name] : kCursorImages) ForgetCustomCursorImage(number);
    AssetManager::ReleaseAll();
    ReleaseFonts();
    AssetLoaders loaders = CurrentAssetLoaders();
    loaders.advanceProgress = nullptr;
    SetAssetLoaders(std::move(loaders));
    m_soundPlayer.reset();
    if (m_scriptObjects && &GetScriptObjectService() == m_scriptObjects.get()) SetScriptObjectService(nullptr);
    m_scriptObjects.reset();
    // The program ends either way; OnURLOpenFailed has had its say.
    if (!m_exitUrl.empty()) (void)OpenURL(m_exitUrl);
}

void GameApp::Init() {
    ToviAppBase::Init();
    if (IsShuttingDown()) return;
    m_soundPlayer = std::make_unique<SoundPlayer>(this);
    // Widget and image values in expressions get their names and properties from here on.
    m_scriptObjects = std::make_unique<WidgetScriptObjects>();
    SetScriptObjectService(m_scriptObjects.get());
    {
        AssetManager startup(true);
        startup.Load();
        AddCountedLoadingSteps(startup.GetStepCount());
    }
    for (const auto& [number, name] : kCursorImages) SetCustomCursorImage(number, AssetManager::GetImage(name));
    {
        Fonts counted(true);
        AddCountedLoadingSteps(counted.GetCount());
    }
    {
        AnimationStats animations(true);
        AddCountedLoadingSteps(animations.GetAnimationCount());
    }
    // After the frame's reseed from the tick count, so the noise differs from run to run.
    InitNoise();
    SetLoadingStepsTotal(GetExtraLoadingSteps() + m_countedLoadingSteps + 1);
    m_loadingScreenFinished = false;
    if (m_showLogo) {
        AddDialog(new LogoScreen());
    } else {
        m_splashCounter = kPastTheSplashes;
        ShowNextSplashScreen();
    }
}

LoadingScreen* GameApp::GetLoadingScreen() const {
    return IsLiveWidget(m_loadingScreen) ? m_loadingScreen : nullptr;
}

WidgetManager* GameApp::GetWidgetManager() const {
    return dynamic_cast<WidgetManager*>(ToviAppBase::GetWidgetManager());
}

void GameApp::ShowNextSplashScreen() {
    ++m_splashCounter;
    if (m_splashCounter == kFirstSplash) {
        AddDialog(new DistributorScreen("splash"));
    } else if (m_splashCounter == kSecondSplash) {
        AddDialog(new DistributorScreen("splash2"));
    } else {
        m_loadingScreen = CreateLoadingScreen();
        if (m_loadingScreen) m_loadingScreen->SetStartupSequence(this);
        AddDialog(m_loadingScreen);
        if (m_loadingScreen && m_loadingScreenFinished) m_loadingScreen->LoadingFinished();
    }
}

void GameApp::UpdateOnce() {
    if (m_soundPlayer) m_soundPlayer->Update();
    ToviAppBase::UpdateOnce();
}

void GameApp::LoadResources() {
    ToviAppBase::LoadResources();
    {
        AssetManager game(false);
        game.Load();
    }
    SetSfxVolume(GetSfxVolume());
    {
        Fonts fonts(false, [this] { AdvanceLoadingProgress(); });
        Constants constants;  // "constants.xml" into the global values
    }
    AdvanceLoadingProgress();
    {
        // The main thread may already play scripts: the library takes each animation whole.
        AnimationStats animations(false, [this] { AdvanceLoadingProgress(); });
    }
    if (GetGlobalInt(L"logging") > 0) m_logging = true;
    OpenLog();
    WriteLogLine(
        NarrowToWide(NarrowFormat("Started %s, version %s", GetProductName().c_str(), GetVersion().c_str())), true);
}

void GameApp::OpenLog() {
    if (!m_logging) return;
    const std::string desktop = platform::UserFolders().DesktopFolder(GetAppDataFolder());
    OpenLogAt(AddTrailingSlash(desktop) + GetProductName() + ".log");
}

void GameApp::AdvanceLoadingProgress() {
    CountLoadingStep();
    // The loading screen redraws on its own tick; a redraw request from this thread would race
    // with the main thread's drawing.
}

void GameApp::OnLoadingCompleted() {
    ToviAppBase::OnLoadingCompleted();
    if (IsDeferredShutdownRequested()) return;
    if (LoadingScreen* screen = GetLoadingScreen()) {
        screen->LoadingFinished();
        screen->RequestRedraw();
    }
    m_loadingScreenFinished = true;
}

void GameApp::OnDeviceInitialized() {
    m_blendShaders.clear();
    for (const auto& [mode, name] : {std::pair{DrawMode::Multiply, "multiply"}, std::pair{DrawMode::Overlay, "overlay"},
                                     std::pair{DrawMode::SoftLight, "softlight"}})
        m_blendShaders[mode].reset(LoadShader(name));
}

ShaderProgram* GameApp::BlendShader(DrawMode mode) const {
    const auto it = m_blendShaders.find(mode);
    return it == m_blendShaders.end() ? nullptr : it->second.get();
}

void GameApp::LoadingScreenFinished() {
    m_loadingScreen = nullptr;
    AssetManager::ProcessReleaseQueues();
}

std::wstring GameApp::GetSettingsAttributes() { return ToviAppBase::GetSettingsAttributes(); }

void GameApp::SetSoundPlayer(std::unique_ptr<SoundPlayer> player) { m_soundPlayer = std::move(player); }

void GameApp::PlaySoundEffect(int soundId, int minimumGap, double volume) {
    if (m_soundPlayer) m_soundPlayer->PlayOnce(soundId, minimumGap, volume);
}
