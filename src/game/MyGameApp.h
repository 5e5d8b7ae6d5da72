#pragma once
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/CorvaneLocalization.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/ProfileManager.h"
#include "game/NoticeMenus.h"
#include "ui/GameApp.h"

// The game's application class, owner of the game's data stores.
class MyGameApp : public GameApp {
public:
    static constexpr const char* kProductName = "Corvane Brindell";
    static constexpr const char* kVersion = "v1.0";

    MyGameApp();
    ~MyGameApp() override;

    void LoadResources() override;
    int GetExtraLoadingSteps() override { return 5; }
    TitleScreen* CreateLoadingScreen() override;
    void LoadingScreenFinished() override;
    Widget* WrapScreenChange(Widget* screen) override;
    PropertyValue GetSystemValue(const std::wstring& name) override;
    // The game's own commands (GameScriptCommands.cpp); any other name goes to GameApp.
    int HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) override;
    bool IsDeclaredProperty(std::wstring_view name) const override;
    // The game's developer codes, then GameApp's; none of them without a current player state.
    void HandleTypedCode(const std::wstring& text) override;
    // Profiles that could not be read end the run here, on the main thread, before any screen
    // could save over them.
    void OnLoadingCompleted() override;
    bool AreProfilesDamaged() const { return m_profilesDamaged; }
    // The current player state's clock; null while no player state is current.
    PlayTime* GetPlayTime() override;

    GameStats& GetGameStats() { return m_gameStats; }
    CorvaneItemStats& GetItemStats() { return m_itemStats; }
    CorvaneLevelStats& GetLevelStats() { return m_levelStats; }
    CorvaneProfileManager& GetProfileManager() { return m_profileManager; }
    CorvaneLocalization& GetLocalization() { return m_localization; }

private:
    // Made in this order and destroyed in reverse: the level reader sorts styles from skills with
    // the item catalogue, and the profiles copy the levels.
    GameStats m_gameStats;
    CorvaneItemStats m_itemStats;
    CorvaneLevelStats m_levelStats;
    CorvaneProfileManager m_profileManager;
    CorvaneLocalization m_localization;
    SaveFailureNotices m_saveFailureNotices;
    // Written by the loading thread, read once it has finished.
    bool m_profilesDamaged = false;
};
