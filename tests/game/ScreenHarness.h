#pragma once
// A headless game for the screens' tests: the demo content's data stores, texts and animations,
// a per-user folder of the test's own (with the profiles.xml given, if any), and a board that
// counts what the screens ask of it. Screens are added straight as dialogs, without transitions.
#include <string>
#include <vector>

#include "core/FileUtil.h"
#include "data/Constants.h"
#include "support/Files.h"
#include "game/MyGameApp.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"
#include "ui/Board.h"
#include "ui/Menu.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "support/InstalledGame.h"

class CountingBoard final : public Board {
public:
    void ShowMainMenu() override { ++mainMenus; }
    void ShowMap() override { ++maps; }
    int mainMenus = 0;
    int maps = 0;
};

// The game as the screens find it; no window exists, so a screen-mode switch is only written down.
class ScreenGame final : public MyGameApp {
public:
    void SwitchScreenMode(bool windowed, bool) override { switches.push_back(windowed); }
    std::vector<bool> switches;  // the windowed argument of each switch asked for
};

class ScreenHarness {
public:
    // profilesFixture: a file of tests/fixtures/game/profiles/ copied in as profiles.xml.
    explicit ScreenHarness(const std::string& profilesFixture = "") {
        SetAppDataFolder(m_user.str());
        if (!profilesFixture.empty()) {
            const std::string text = ReadFile(std::string(CORVANE_FIXTURES) + "/game/profiles/" + profilesFixture);
            (void)WriteBufferToFile(m_user / "profiles.xml", text.data(), text.size(), nullptr);
        }
        loaded = app.GetGameStats().Load() && app.GetItemStats().Load() && app.GetLevelStats().Load() &&
                 app.GetProfileManager().Load() && app.GetLocalization().Load();
        m_tables.SetScriptObjects(&m_objects);
        manager().AddWidget(board);
        app.SetScriptRoot(board);
        board->mainMenus = 0;  // the one a board shows when it is added
    }
    ~ScreenHarness() {
        manager().RemoveAllWidgets(true, false);
        app.FlushDeferredDeletes();
        m_tables.SetScriptObjects(nullptr);
        SetAppDataFolder("");
    }
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    WidgetManager& manager() { return *app.GetWidgetManager(); }
    // As Menu::Show, without the transition a screen may ask for.
    template <class M>
    M* Show(M* menu) {
        menu->m_useTransition = false;
        Menu::Show(menu);
        return menu;
    }
    void Tick(int updates) {
        for (int i = 0; i < updates; ++i) {
            manager().UpdateWidgets();
            manager().UpdateFrameSmooth(1.0f);
            app.FlushDeferredDeletes();
        }
    }
    Menu* LastMenu() const { return app.GetMenus().empty() ? nullptr : app.GetMenus().back(); }
    std::string SavedProfiles() const { return ReadFile(m_user / "profiles.xml"); }
    void SetOutputSink(ScriptOutputSink sink) { m_tables.SetOutputSink(std::move(sink)); }

private:
    SavedScriptTables m_tables;
    TempFolder m_user;
    WorkingFolder m_content{std::string(CORVANE_SOURCE_DIR) + "/content"};

public:
    ScreenGame app;
    InstalledGame installed{app};
    Constants constants;
    bool loaded = false;
    AnimationStats animations{false};

private:
    WidgetScriptObjects m_objects;

public:
    CountingBoard* board = new CountingBoard();
};
