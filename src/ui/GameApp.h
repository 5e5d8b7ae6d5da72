#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ToviAppBase.h"
#include "data/ScriptServices.h"
#include "render/BlendShaderTable.h"
#include "ui/script/ScriptHost.h"
#include "ui/script/ScriptVocabulary.h"
#include "ui/widgets/UiHost.h"

class AnimationWidget;
class ScriptCommand;
class SoundPlayer;
class WidgetManager;
class TitleScreen;
class Board;
class ButtonWidget;
class Menu;
struct PlayTime;
class WidgetScriptObjects;
class ShaderProgram;

// The game-side application: the sound player, the start-up screens and the loading screen, the
// custom cursor images and the hooks the game's own class fills in. Installed by the program's
// start-up, it is the host the widgets and the interpreter ask for the application's services;
// its end takes it down again.
class GameApp : public ToviAppBase,
                public BlendShaderTable,
                public SystemValueService,
                public UiHost,
                public ScriptHost {
public:
    GameApp(const std::string& productName, const std::string& version, int width, int height);
    ~GameApp() override;

    void UpdateOnce() override;
    int QuietTicks() const override;
    void OnLoadingCompleted() override;
    void LoadResources() override;
    std::wstring GetSettingsAttributes() override;
    void Init() override;
    // Loads the blend shaders again: the old ones belonged to the device that was.
    void OnDeviceInitialized() override;
    ShaderProgram* BlendShader(DrawMode mode) const override;

    virtual int GetExtraLoadingSteps() { return 0; }
    // The loading screen has finished: the game takes over from here.
    virtual void LoadingScreenFinished();
    virtual Widget* WrapScreenChange(Widget* screen) { return screen; }
    // The developer codes: "wexlinta" quits without saving, "wexlinbo" reads the constants again.
    virtual void HandleTypedCode(const std::wstring& text);
    // The expression built-in "sysvalue"; an unlisted name gives an empty string.
    PropertyValue GetSystemValue(const std::wstring& name) override;
    // The game's own script commands, asked after the widget's ExecuteCustomCommand: 0 not
    // handled, 1 handled and the script waits, 2 handled and the script goes on. The default
    // answers from the vocabulary registered under ScriptVocabularies::kApplication.
    int HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) override;
    // The vocabularies of the game's widget classes and of the application. The start-up code
    // registers them before the animation library loads, which reports the names none knows.
    ScriptVocabularies& GetScriptVocabularies() { return m_scriptVocabularies; }
    [[nodiscard]] virtual TitleScreen* CreateLoadingScreen() = 0;

    // The debug log on the user's desktop, named after the product; only while logging is on.
    void OpenLog();
    // The start-up screens call it as each one leaves: the next splash screen, or the loading screen.
    void ShowNextSplashScreen();
    void AdvanceLoadingProgress();
    // The counts of the start-up pass; the asset, font and animation readers add theirs here.
    void AddCountedLoadingSteps(int steps) { m_countedLoadingSteps += steps; }

    // The root of the widget tree, as the widget layer knows it.
    WidgetManager* GetWidgetManager() const;
    SoundPlayer* GetSoundPlayer() const { return m_soundPlayer.get(); }
    // Replaces the player Init made (a headless run makes none).
    void SetSoundPlayer(std::unique_ptr<SoundPlayer> player);
    // Once unless the sound played within minimumGap ticks; nothing without a player.
    void PlaySoundEffect(int soundId, int minimumGap, double volume) override;
    // The sound registered under the name, once.
    void PlaySoundEffectByName(const std::wstring& name);
    void StopAllLoopingSounds();
    // The two standard buttons: their images and state animations are the sets "menubutton" and
    // "text".
    virtual ButtonWidget* CreateMenuButtonWidget(int x, int y, const std::wstring& label, bool translate);
    virtual ButtonWidget* CreateTextWidget(int x, int y, const std::wstring& label, bool translate);
    // Null once the loading screen is gone, however it went.
    TitleScreen* GetLoadingScreen() const;
    int GetSplashCounter() const { return m_splashCounter; }
    // The start-up screen shown last: the next one ShowNextSplashScreen shows follows it.
    void SetSplashCounter(int counter) { m_splashCounter = counter; }
    // Whether Init starts with the logo screen; not for a program named as a screen saver.
    bool GetShowLogo() const { return m_showLogo; }
    void SetShowLogo(bool show) { m_showLogo = show; }
    // The debug log is kept; the "logging" constant turns it on when the resources load.
    void SetLogging(bool logging) { m_logging = logging; }
    // UiHost's pause count: above 0 the widgets without a pause owner stand still, and so do
    // every menu and the board.
    // The pause count follows the window's focus, unless pause-when-inactive is off or the game
    // runs as a screen saver's preview.
    void OnFocusLost() override;
    void OnFocusGained() override;
    void SetPauseWhenInactive(bool pause) { m_pauseWhenInactive = pause; }
    // The current player state's play-time record, which the board advances; null while no player
    // state exists.
    virtual PlayTime* GetPlayTime() { return nullptr; }
    // Cleared by the developer code that quits without saving: nothing is written at exit then.
    bool IsSaveOnExit() const { return m_saveOnExit; }
    void SetSaveOnExit(bool save) { m_saveOnExit = save; }
    // The board the pause count pauses; none by default.
    void SetScriptRoot(Board* board) { m_scriptRoot = board; }
    Board* GetScriptRoot() const;

    // The shown menus in the order they came, and the one that has the keyboard focus.
    void AddMenu(Menu* menu);
    // When it was the active menu, the last menu left takes the focus and so becomes active.
    void RemoveMenu(Menu* menu);
    void SetActiveMenu(Menu* menu);
    Menu* GetActiveMenu() const { return m_activeMenu; }
    const std::vector<Menu*>& GetMenus() const { return m_menus; }
    // The selected profile's name, which text builders put in place of "[player]"; empty when none.
    const std::wstring& GetPlayerName() const override { return m_playerName; }
    void SetPlayerName(std::wstring name) { m_playerName = std::move(name); }

    // UiHost.
    void PlaySound(int soundId) override { PlaySoundById(soundId); }
    void SetPointerCursor(int number) override { SetCursor(number); }
    std::string ReadClipboard() override { return GetClipboardText(); }
    void WriteClipboard(const std::string& text) override { SetClipboardText(text); }
    int GetScreenWidth() const override { return GetWidth(); }
    int GetScreenHeight() const override { return GetHeight(); }
    ImageSurface* CopyImage(Image* image) override { return CopyImageToNewSurface(image); }
    SoundManager* FindSoundManager() const override { return GetSoundManager(); }
    TrackInterface* FindTrackInterface() const override { return GetTrackInterface(); }
    SoundPlayer* FindSoundPlayer() const override { return m_soundPlayer.get(); }
    // ScriptHost.
    NoticeMenuMaker* FindNoticeMenuMaker() const override;
    const ScriptVocabulary* FindScriptVocabulary(std::wstring_view name) const override {
        return m_scriptVocabularies.Find(name);
    }

private:
    void ChangePauseCount(int step);

    std::wstring m_exitUrl;
    bool m_showLogo;
    bool m_saveOnExit = true;
    bool m_pauseWhenInactive = true;
    Board* m_scriptRoot = nullptr;
    int m_splashCounter = 0;
    TitleScreen* m_loadingScreen = nullptr;
    bool m_loadingScreenFinished = false;
    bool m_logging = false;
    std::vector<Menu*> m_menus;
    Menu* m_activeMenu = nullptr;
    std::unique_ptr<SoundPlayer> m_soundPlayer;
    // Installed at start-up, taken out again when the application goes.
    std::unique_ptr<WidgetScriptObjects> m_scriptObjects;
    int m_countedLoadingSteps = 0;
    std::wstring m_playerName;
    std::map<DrawMode, std::unique_ptr<ShaderProgram>> m_blendShaders;
    ScriptVocabularies m_scriptVocabularies;
};

// The running application as the screens know it; null while there is none, or when it is not a
// GameApp. Widget and interpreter code ask their hosts instead.
GameApp* GetGameApp();
