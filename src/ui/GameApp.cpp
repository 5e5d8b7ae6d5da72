/*
 * Runs the game's application object from construction through splash screens, loading and play to
 * shutdown. Init loads the startup assets, counts the remaining loading steps and shows the logo
 * or the loading screen, while LoadResources does the long loading on its own thread. The splash
 * screens call ShowNextSplashScreen in turn, and a flag joins the two paths when loading ends
 * before the loading screen exists. The pause count links the focus events to the board and the
 * active menu. The destructor stops the loading thread first and then takes back what the object
 * registered elsewhere.
 */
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
#include "render/D3DInterface.h"
#include "render/FontRegistry.h"
#include "render/ShaderProgram.h"
#include "ui/Board.h"
#include "ui/DistributorScreen.h"
#include "ui/LogoScreen.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ButtonWidget.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/UiPlayedNames.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// The game's cursor images, by the cursor number each one replaces.
constexpr std::pair<CursorNumber, const wchar_t*> kCursorImages[] = {
    {kStandardCursor, ui_names::ImageName(L"custom_pointer")},
    {kHandCursor, ui_names::ImageName(L"custom_hand")},
    {kDraggingCursor, ui_names::ImageName(L"custom_dragging")},
    {kTextCursor, ui_names::ImageName(L"custom_text")},
};

// The splash counter: 0 while the logo shows, then the two distributor screens, then loading. A
// program named as a screen saver starts past them all.
constexpr int kFirstSplash = 1;
constexpr int kSecondSplash = 2;
constexpr int kPastTheSplashes = 100;

}  // namespace

// Null when there is no application or it is of another kind, so callers have to test the result.
GameApp* GetGameApp() { return dynamic_cast<GameApp*>(gAppBase); }

GameApp::GameApp(const std::string& productName, const std::string& version, int width, int height)
    : m_showLogo(!IsScreenSaverMode()) {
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
    // Only this hook is replaced; the other loaders stay as they were. It captures this object, so
    // the destructor has to clear it.
    loaders.advanceProgress = [this] { AdvanceLoadingProgress(); };
    SetAssetLoaders(std::move(loaders));
    SetSystemValueService(this);
}

GameApp::~GameApp() {
    // The loading thread runs this object's loading procedure: it must be over before the game's
    // parts of the object go.
    WaitForLoadingThread();
    // A service is taken back only if it still points here, so one that someone else has set since
    // stays in place.
    if (&GetUiHost() == static_cast<UiHost*>(this)) SetUiHost(nullptr);
    if (&GetScriptHost() == static_cast<ScriptHost*>(this)) SetScriptHost(nullptr);
    WriteLogLine(L"Stopped Game", true);
    WriteLogLine(L"", false);
    CloseLog();
    // The menus are only pointers here and are not freed by this.
    m_menus.clear();
    m_activeMenu = nullptr;
    if (&GetSystemValueService() == static_cast<SystemValueService*>(this)) SetSystemValueService(nullptr);
    // The cursors use images from the asset manager, so they have to drop them before ReleaseAll.
    for (const auto& [number, name] : kCursorImages) ForgetCustomCursorImage(number);
    AssetManager::ReleaseAll();
    ReleaseFonts();
    AssetLoaders loaders = CurrentAssetLoaders();
    loaders.advanceProgress = nullptr;
    SetAssetLoaders(std::move(loaders));
    m_soundPlayer.reset();
    // The service pointer is cleared before the object behind it is freed.
    if (m_scriptObjects && &GetScriptObjectService() == m_scriptObjects.get()) SetScriptObjectService(nullptr);
    m_scriptObjects.reset();
    // The program ends either way; OnURLOpenFailed has had its say.
    if (!m_exitUrl.empty()) (void)OpenURL(m_exitUrl);
}

void GameApp::Init() {
    ToviAppBase::Init();
    // The base start-up may already have asked for the end; nothing more is built then.
    if (IsShuttingDown()) return;
    m_soundPlayer = std::make_unique<SoundPlayer>(GetSoundManager(), [this] { return GetSfxVolume(); });
    // Widget and image values in expressions get their names and properties from here on.
    m_scriptObjects = std::make_unique<WidgetScriptObjects>();
    SetScriptObjectService(m_scriptObjects.get());
    {
        AssetManager startup(true);
        startup.Load();
        AddCountedLoadingSteps(startup.GetStepCount());
    }
    // The images come from the startup assets, so this has to follow the load above.
    for (const auto& [number, name] : kCursorImages) SetCustomCursorImage(number, AssetManager::GetImage(name));
    {
        // This pass only counts the fonts for the progress total; LoadResources makes the pass
        // that loads them.
        Fonts counted(true);
        AddCountedLoadingSteps(counted.GetCount());
    }
    {
        AnimationStats animations(true);
        AddCountedLoadingSteps(animations.GetAnimationCount());
    }
    // After the frame's reseed from the tick count, so the noise differs from run to run.
    InitNoise();
    // The extra 1 stands for the single step that LoadResources reports itself, between the fonts
    // and the animations. With no extra steps and 40 counted ones the total is 41.
    SetLoadingStepsTotal(GetExtraLoadingSteps() + m_countedLoadingSteps + 1);
    m_loadingScreenFinished = false;
    if (m_showLogo) {
        AddDialog(new LogoScreen());
    } else {
        // The call below raises the counter to 101, which matches neither splash number, so the
        // loading screen comes up at once.
        m_splashCounter = kPastTheSplashes;
        ShowNextSplashScreen();
    }
}

TitleScreen* GameApp::GetLoadingScreen() const {
    // The stored pointer may outlast its widget, so it is handed out only while the widget is
    // alive.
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
        AddDialog(m_loadingScreen);
        // Loading runs beside the splash screens and may be over before this screen exists.
        // OnLoadingCompleted then found no screen to tell, and the flag makes up for it here.
        if (m_loadingScreen && m_loadingScreenFinished) m_loadingScreen->OnLoadingComplete();
    }
}

void GameApp::UpdateOnce() {
    if (m_soundPlayer) m_soundPlayer->Update();
    ToviAppBase::UpdateOnce();
}

int GameApp::QuietTicks() const {
    // A fade moves on with the updates, so no tick may count as quiet until it is over.
    if (m_soundPlayer && m_soundPlayer->IsFading()) return 0;
    return ToviAppBase::QuietTicks();
}

void GameApp::LoadResources() {
    ToviAppBase::LoadResources();
    {
        AssetManager game(false);
        // The shutdown flag lets a long load stop early; the destructor waits for this thread.
        game.StopWhen(&GetShuttingDownFlag());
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
        AnimationStats animations(false, [this] { AdvanceLoadingProgress(); }, "animations.xml", "properties/",
                                  &m_scriptVocabularies);
    }
    // The constant is read only after Constants has filled the global values. It can turn logging
    // on but does not turn it off.
    if (GetGlobalInt(ui_names::Constant(L"logging")) > 0) m_logging = true;
    OpenLog();
    WriteLogLine(
        NarrowToWide(NarrowFormat("Started %s, version %s", GetProductName().c_str(), GetVersion().c_str())), true);
}

void GameApp::OpenLog() {
    if (!m_logging) return;
    // The log is named after the product and lies in the desktop folder.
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
    // With a shutdown already asked for, the loading screen is not told to go on into the game.
    if (IsDeferredShutdownRequested()) return;
    if (TitleScreen* screen = GetLoadingScreen()) screen->OnLoadingComplete();
    // A screen that exists by now has been told above; one created later learns it from this flag.
    m_loadingScreenFinished = true;
}

void GameApp::OnDeviceInitialized() {
    // Shaders made for the earlier device are freed before new ones are loaded for this one.
    m_blendShaders.clear();
    for (const DrawMode mode : {DrawMode::Multiply, DrawMode::Overlay, DrawMode::SoftLight})
        m_blendShaders[mode].reset(LoadShader(std::string(NameOfDrawMode(mode))));
}

int GameApp::HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) {
    const ScriptVocabulary* vocabulary = m_scriptVocabularies.GetApplication();
    // Without a vocabulary or a widget the command is reported as not handled, and nothing is run.
    return vocabulary && widget ? vocabulary->Answer(*widget, command) : AnimationWidget::kNotHandled;
}

// "notice-menu" shows its notices through the menu family.
NoticeMenuMaker* GameApp::FindNoticeMenuMaker() const { return &GetMenuNoticeMaker(); }

ShaderProgram* GameApp::BlendShader(DrawMode mode) const {
    const auto it = m_blendShaders.find(mode);
    // Null means there is no shader for the mode, either because it has no entry or because its
    // load gave null.
    return it == m_blendShaders.end() ? nullptr : it->second.get();
}

void GameApp::LoadingScreenFinished() {
    m_loadingScreen = nullptr;
    // The loading screen is done with here, so assets queued for release can go now.
    AssetManager::ProcessReleaseQueues();
}

std::wstring GameApp::GetSettingsAttributes() { return ToviAppBase::GetSettingsAttributes(); }

void GameApp::SetSoundPlayer(std::unique_ptr<SoundPlayer> player) { m_soundPlayer = std::move(player); }

void GameApp::PlaySoundEffect(int soundId, int minimumGap, double volume) {
    if (m_soundPlayer) m_soundPlayer->PlayOnce(soundId, minimumGap, volume);
}

void GameApp::PlaySoundEffectByName(const std::wstring& name) {
    PlaySoundEffect(AssetManager::GetSoundId(name), 0, 1.0);
}

void GameApp::StopAllLoopingSounds() {
    if (m_soundPlayer) m_soundPlayer->StopAllLoops();
}

// The new button has no owner yet; the caller has to add it or free it.
ButtonWidget* GameApp::CreateMenuButtonWidget(int x, int y, const std::wstring& label, bool translate) {
    return new ButtonWidget(x, y, L"menubutton", label, translate);
}

ButtonWidget* GameApp::CreateTextWidget(int x, int y, const std::wstring& label, bool translate) {
    return new ButtonWidget(x, y, L"text", label, translate);
}

PropertyValue GameApp::GetSystemValue(const std::wstring& name) {
    if (name == L"screen_width") return PropertyValue(GetWidth());
    if (name == L"screen_height") return PropertyValue(GetHeight());
    // The answer is false, not an error, when there is no device.
    if (name == L"support_shader") return PropertyValue(gD3DInterface && gD3DInterface->Capabilities().shadersAvailable);
    if (name == L"mouse_x" || name == L"mouse_y") {
        // Without a widget manager the pointer is reported at 0, 0.
        int x = 0, y = 0;
        if (WidgetRoot* root = ToviAppBase::GetWidgetManager()) root->GetMousePosition(x, y);
        return PropertyValue(name == L"mouse_x" ? x : y);
    }
    if (name == L"windows") return PropertyValue(true);
    if (name == L"debug" || name == L"mac" || name == L"ios" || name == L"appstore_enabled" ||
        name == L"gamecenter_available")
        return PropertyValue(false);
    // An unknown name gives an empty string, so a script cannot tell it from an empty value.
    return PropertyValue(std::wstring());
}

void GameApp::HandleTypedCode(const std::wstring& text) {
    if (text == L"wexlinta") {
        // The flag is cleared before Shutdown so that leaving this way does not save.
        m_saveOnExit = false;
        Shutdown();
    } else if (text == L"wexlinbo") {
        // Building the object is the whole effect: it reads the constants into the global values
        // again.
        Constants constants;
    }
}

void GameApp::OnFocusLost() {
    ToviAppBase::OnFocusLost();
    ChangePauseCount(+1);
}

void GameApp::OnFocusGained() {
    ToviAppBase::OnFocusGained();
    ChangePauseCount(-1);
}

void GameApp::ChangePauseCount(int step) {
    // In a preview, or when pausing is switched off, the count stays as it is, but the board and
    // the menu are still given the current state below.
    if (!IsScreenSaverPreview() && m_pauseWhenInactive) {
        if (step > 0) {
            ++m_pauseCount;
            SetCursor(kStandardCursor);
        } else if (m_pauseCount > 0) {
            --m_pauseCount;
        }
    }
    if (Board* board = GetScriptRoot()) board->SetPaused(m_pauseCount > 0);
    if (m_activeMenu) m_activeMenu->SetActive(m_pauseCount == 0);
}

Board* GameApp::GetScriptRoot() const { return IsLiveWidget(m_scriptRoot) ? m_scriptRoot : nullptr; }

void GameApp::AddMenu(Menu* menu) { m_menus.push_back(menu); }

void GameApp::RemoveMenu(Menu* menu) {
    std::erase(m_menus, menu);
    if (m_activeMenu != menu) return;
    // This is cleared before the focus moves on, so that a SetActiveMenu that follows does not
    // call into the menu that is leaving. The focus then goes to the menu added last among those
    // left.
    m_activeMenu = nullptr;
    if (!m_menus.empty())
        if (WidgetManager* manager = GetWidgetManager()) manager->SetFocus(m_menus.back());
}

void GameApp::SetActiveMenu(Menu* menu) {
    // Passing the menu that is already active switches it off and on again, so it ends active.
    // Null leaves no menu active.
    if (m_activeMenu) m_activeMenu->SetActive(false);
    m_activeMenu = menu;
    if (menu) menu->SetActive(true);
}
