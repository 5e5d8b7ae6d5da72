#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "support/Files.h"
#include "data/LocalizedText.h"
#include "game/MapMenus.h"
#include "game/MyBoard.h"
#include "game/MyGameApp.h"
#include "gamedata/PlayerState.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"
#include "ui/Transition.h"
#include "ui/widgets/WidgetManager.h"
#include "support/InstalledGame.h"

namespace {

// The game's content as the working folder and a per-user folder of its own, so that whatever
// the application writes at exit lands in the temporary folder.
struct GameFolders {
    SavedScriptTables tables;
    WorkingFolder content{std::string(CORVANE_SOURCE_DIR) + "/content"};
    TempFolder user;
    GameFolders() { SetAppDataFolder(user.str()); }
    ~GameFolders() { SetAppDataFolder(""); }
    std::string Profiles() const { return user / "profiles.xml"; }
};

void ClearScreens(MyGameApp& app) {
    app.GetWidgetManager()->RemoveAllWidgets(true, false);
    app.FlushDeferredDeletes();
}

// The last menu shown, past the transition that brings it in.
std::string LastMenuClass(MyGameApp& app) {
    const std::vector<Menu*>& menus = app.GetMenus();
    for (auto it = menus.rbegin(); it != menus.rend(); ++it)
        if (!dynamic_cast<Transition*>(*it)) return typeid(**it).name();
    return "";
}

// The five stores are a step each; a screen saver reads no texts, yet counts their step.
TEST(GameApplicationTest, LoadingCountsFiveStepsOfItsOwnInScreenSaverModeToo) {
    int steps[2] = {0, 0};
    for (const bool saver : {false, true}) {
        SCOPED_TRACE(saver ? "screen saver" : "game");
        GameFolders folders;
        MyGameApp app;
        InstalledGame installed{app};
        app.Run().screenSaverMode = saver;
        const int before = app.Loading().stepsDone;
        app.LoadResources();
        steps[saver] = app.Loading().stepsDone - before;
        EXPECT_TRUE(app.GetGameStats().IsLoaded());
        EXPECT_TRUE(app.GetItemStats().IsLoaded());
        EXPECT_TRUE(app.GetLevelStats().IsLoaded());
        EXPECT_TRUE(app.GetProfileManager().IsLoaded());
        EXPECT_EQ(gLocalizedText.IsDefined(L"main_play"), !saver);
        app.SetSaveOnExit(false);
    }
    EXPECT_EQ(steps[0], steps[1]);
}

// No code does anything without a player state, the framework's included; with one, each code
// changes what it names, and the reset waits while a level is current.
TEST(GameApplicationTest, TypedCodesNeedAPlayerAndTheResetIsGuarded) {
    GameFolders folders;
    MyGameApp app;
    InstalledGame installed{app};
    app.LoadResources();
    ASSERT_EQ(gPlayerState, nullptr);
    app.HandleTypedCode(L"wexlinta");
    EXPECT_FALSE(app.IsShuttingDown());
    EXPECT_TRUE(app.IsSaveOnExit());

    CorvaneProfileManager& profiles = app.GetProfileManager();
    ASSERT_EQ(profiles.CreateProfile(L"Ada", -1, true), 0);
    CorvanePlayerState* player = CurrentPlayerState();
    ASSERT_NE(player, nullptr);
    app.HandleTypedCode(L"wexlinzo");  // no current level: nothing to add to
    player->SetCurrentLevel(L"high_street");
    auto* level = dynamic_cast<CORVANE_LEVEL*>(player->GetCurrentLevel());
    ASSERT_NE(level, nullptr);
    const int money = level->money, hints = level->hints, day = level->day;
    struct Row {
        const wchar_t* code;
        int money, hints, day;
    };
    const Row rows[] = {
        {L"wexlinzo", 1000, 0, 0}, {L"wexlinpi", 0, 10, 0}, {L"wexlinku", 0, 0, 1}, {L"wexlinxx", 0, 0, 0}};
    int m = money, h = hints, d = day;
    for (const Row& row : rows) {
        app.HandleTypedCode(row.code);
        m += row.money, h += row.hints, d += row.day;
        EXPECT_EQ(level->money, m) << WideToNarrow(row.code);
        EXPECT_EQ(level->hints, h) << WideToNarrow(row.code);
        EXPECT_EQ(level->day, d) << WideToNarrow(row.code);
    }
    gLocalizedText.Set(L"main_play", L"changed");
    app.HandleTypedCode(L"wexlindy");
    EXPECT_EQ(gLocalizedText.Get(L"main_play"), L"Play") << "the texts read again";
    app.HandleTypedCode(L"wexlinme");
    for (auto& entry : player->GetLevels()) EXPECT_EQ(entry.second->metric[L"stars"], 5);
    const int stars = player->GetMetricTotal(L"stars");
    ASSERT_GT(stars, 0);

    // A fresh state is told by its stars, not its address: the freed state's may come back.
    app.HandleTypedCode(L"wexlingu");
    ASSERT_NE(CurrentPlayerState(), nullptr);
    EXPECT_EQ(CurrentPlayerState()->GetMetricTotal(L"stars"), stars)
        << "the play screen's state stays while a level is current";
    EXPECT_FALSE(FileExists(folders.Profiles()));
    player->SetCurrentLevel(L"");
    app.HandleTypedCode(L"wexlingu");
    ASSERT_NE(CurrentPlayerState(), nullptr);
    EXPECT_EQ(CurrentPlayerState()->GetMetricTotal(L"stars"), 0) << "a fresh state";
    EXPECT_EQ(profiles.GetProfileName(profiles.GetSelected()), L"Ada");
    EXPECT_TRUE(FileExists(folders.Profiles()));
    app.SetSaveOnExit(false);
}

// The intro comes before the first map of each player state; without any there is no map.
TEST(GameApplicationTest, TheIntroShowsOncePerPlayerState) {
    GameFolders folders;
    MyGameApp app;
    InstalledGame installed{app};
    app.LoadResources();
    MyBoard board;
    CorvaneProfileManager& profiles = app.GetProfileManager();
    profiles.CreateProfile(L"Ada", -1, true);
    board.ShowMap();
    EXPECT_EQ(LastMenuClass(app), typeid(IntroMenu).name());
    EXPECT_TRUE(gPlayerState->started);
    board.ShowMap();
    EXPECT_EQ(LastMenuClass(app), typeid(MapMenu).name());
    profiles.CreateProfile(L"Bo", -1, true);
    board.ShowMap();
    EXPECT_EQ(LastMenuClass(app), typeid(IntroMenu).name()) << "a new player";
    profiles.SelectProfile(0);
    board.ShowMap();
    EXPECT_EQ(LastMenuClass(app), typeid(MapMenu).name()) << "the flag belongs to the player";
    ClearScreens(app);
    app.SetSaveOnExit(false);
}

// What the destructor writes: the profiles while save-on-exit is set; nothing once it is
// cleared; the whole file, not an empty manager's, when the game closes while loading runs; and
// a file it could not read stays as it was, the run ending with its own code.
TEST(GameApplicationTest, ProfilesAreWrittenAtExitOnlyFromALoadedManager) {
    GameFolders folders;
    {
        MyGameApp app;
        InstalledGame installed{app};
        app.LoadResources();
        app.GetProfileManager().CreateProfile(L"Ada", -1, true);
    }
    const std::string saved = ReadFile(folders.Profiles());
    ASSERT_NE(saved.find("Ada"), std::string::npos);
    {
        MyGameApp app;
        InstalledGame installed{app};
        app.LoadResources();
        app.GetProfileManager().CreateProfile(L"Bo", -1, true);
        app.SetSaveOnExit(false);
    }
    EXPECT_EQ(ReadFile(folders.Profiles()), saved) << "save-on-exit cleared";
    {
        MyGameApp app;
        InstalledGame installed{app};
        app.StartLoadingThread();
    }
    EXPECT_EQ(ReadFile(folders.Profiles()), saved) << "closed while loading";

    const std::string cut = saved.substr(0, saved.size() / 2);
    WriteFile(folders.Profiles(), cut);
    {
        MyGameApp app;
        InstalledGame installed{app};
        app.LoadResources();
        EXPECT_TRUE(app.AreProfilesDamaged());
        EXPECT_FALSE(app.GetProfileManager().IsLoaded());
        app.OnLoadingCompleted();
        EXPECT_EQ(app.GetExitCode(), ToviAppBase::kExitDamagedProfiles);
        EXPECT_TRUE(app.IsShuttingDown());
    }
    EXPECT_EQ(ReadFile(folders.Profiles()), cut);
}

}  // namespace
