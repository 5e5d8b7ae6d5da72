#include <gtest/gtest.h>

#include <string>

#include "core/FileUtil.h"
#include "data/AssetManager.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "game/LoadingMenu.h"
#include "game/MainMenu.h"
#include "game/MapMenus.h"
#include "game/MyGameApp.h"
#include "game/PlayMenu.h"
#include "gamedata/PlayerState.h"
#include "support/CapturedLog.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/EditWidget.h"
#include "ui/widgets/WidgetManager.h"
#include "world/shop/CorvaneGrid.h"
#include "support/InstalledGame.h"

namespace {

// The game loaded from its content, writing into a per-user folder of its own.
struct LoadedGame {
    SavedScriptTables tables;
    WorkingFolder content{std::string(CORVANE_SOURCE_DIR) + "/content"};
    TempFolder user;
    MyGameApp app;
    InstalledGame installed{app};
    LoadedGame() {
        SetAppDataFolder(user.str());
        app.LoadResources();
    }
    ~LoadedGame() {
        app.GetWidgetManager()->RemoveAllWidgets(true, false);
        app.FlushDeferredDeletes();
        AssetManager::ForgetAll();  // what a test loaded
        app.SetSaveOnExit(false);
        SetAppDataFolder("");
    }
    std::wstring Text(const AnimationWidget& widget, const wchar_t* name) {
        const PropertyValue* value = widget.FindVariable(name);
        return value ? value->ToString() : L"<none>";
    }
};

// The name field takes what a profile name may hold (the filter's own table is with the profile
// screen's tests); another widget's characters are its own.
TEST(FrontScreensTest, TheNameFieldUsesTheProfileNameFilter) {
    LoadedGame game;
    EnterNameMenu menu(nullptr);
    const int field = menu.GetField()->m_id;
    EXPECT_FALSE(menu.AllowChar(field, L' ')) << "a leading space";
    menu.GetField()->SetText(L"ABCDEFGHIJ", true);
    EXPECT_FALSE(menu.AllowChar(field, L'K')) << "an 11th character";
    EXPECT_TRUE(menu.AllowChar(field + 1000, L'"'));
}

// Enter on an empty name does nothing; with a name it makes and selects the first profile and
// the loading screen hands over to the game.
TEST(FrontScreensTest, EnterWithANameMakesTheProfileAndGoesOn) {
    LoadedGame game;
    auto* loading = new LoadingMenu();
    game.app.AddDialog(loading);
    loading->OnLoadingComplete();
    auto* menu = new EnterNameMenu(loading);
    Menu::Show(menu);
    const int field = menu->GetField()->m_id;
    EXPECT_TRUE(menu->AllowKey(field, 13));
    EXPECT_FALSE(loading->IsFinished());
    menu->GetField()->SetText(L"Ada", true);
    EXPECT_FALSE(menu->AllowKey(field, 13)) << "the field does not take the Enter it acted on";
    EXPECT_TRUE(loading->IsFinished());
    CorvaneProfileManager& profiles = game.app.GetProfileManager();
    EXPECT_EQ(profiles.GetSelected(), 0);
    EXPECT_EQ(profiles.GetProfileName(0), L"Ada");
    EXPECT_EQ(game.app.GetPlayerName(), L"Ada");
}

// The name entry's box: the title in its band at the top, the field and its button side by side
// on the row below, all inside the box and clear of each other.
TEST(FrontScreensTest, TheNameEntrysButtonStandsBesideTheFieldBelowTheTitle) {
    LoadedGame game;
    {
        AssetManager assets(false);
        assets.Load();
    }
    EnterNameMenu menu(nullptr);
    const Rect box(0, 0, menu.GetWidth(), menu.GetHeight());
    const Rect title = menu.GetTitleBox();
    const EditWidget& field = *menu.GetField();
    const ButtonWidget& button = *menu.GetButton();
    const Rect fieldBox(int(field.GetX()), int(field.GetY()), field.GetWidth(), field.GetHeight());
    const Rect buttonBox(int(button.GetX()), int(button.GetY()), button.GetWidth(), button.GetHeight());
    const auto inside = [&](const Rect& r) {
        return r.x >= box.x && r.y >= box.y && r.x + r.width <= box.width && r.y + r.height <= box.height;
    };
    const auto text = [](const Rect& r) {
        return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) + " x " +
               std::to_string(r.height);
    };
    ASSERT_GT(box.width, 0) << "the box's picture";
    EXPECT_TRUE(inside(title)) << "title " << text(title);
    EXPECT_TRUE(inside(fieldBox)) << "field " << text(fieldBox);
    EXPECT_TRUE(inside(buttonBox)) << "button " << text(buttonBox);
    EXPECT_GE(buttonBox.x, fieldBox.x + fieldBox.width) << "button " << text(buttonBox) << ", field " << text(fieldBox);
    EXPECT_GE(buttonBox.y, title.y + title.height) << "button " << text(buttonBox) << ", title " << text(title);
    EXPECT_NEAR(buttonBox.y + buttonBox.height / 2.0, fieldBox.y + fieldBox.height / 2.0, 2.0) << "on the field's row";
}

// The main menu greets nobody without a selection; the credits count 0 hours 0 minutes without
// a player state.
TEST(FrontScreensTest, MenusWithoutAPlayerShowEmptyValues) {
    LoadedGame game;
    MainMenu menu;
    EXPECT_EQ(game.Text(menu, L"player_name"), L"");
    CreditsMenu credits;
    EXPECT_EQ(game.Text(credits, L"time"), L"Time played: 0 hours 0 minutes");
    EXPECT_EQ(game.Text(credits, L"version"), L"v1.0");
    game.app.GetProfileManager().CreateProfile(L"Ada", -1, true);
    MainMenu named;
    EXPECT_EQ(game.Text(named, L"player_name"), L"Ada");
}

// The map clears the current level; "play" of a level the player has saves, makes it current, logs
// and shows the play screen; of one it lacks, changes nothing but the log.
TEST(FrontScreensTest, TheMapPlaysOnlyLevelsThePlayerHas) {
    LoadedGame game;
    CapturedLog log;
    CorvaneProfileManager& profiles = game.app.GetProfileManager();
    profiles.CreateProfile(L"Ada", -1, true);
    CorvanePlayerState* player = CurrentPlayerState();
    player->SetCurrentLevel(L"high_street");
    MapMenu map;
    EXPECT_EQ(player->GetCurrentLevelName(), L"");
    const std::string path = game.user / "profiles.xml";

    map.HandleAction(L"play", L"no_such_street", PropertyValue());
    EXPECT_EQ(player->GetCurrentLevelName(), L"");
    EXPECT_FALSE(FileExists(path));
    EXPECT_NE(log.Text().find("no_such_street"), std::string::npos) << log.Text();

    map.HandleAction(L"play", L"high_street", PropertyValue());
    EXPECT_EQ(player->GetCurrentLevelName(), L"high_street");
    EXPECT_TRUE(FileExists(path));
    EXPECT_NE(log.Text().find("high_street' is current"), std::string::npos) << log.Text();
    bool playing = false;
    for (Menu* shown : game.app.GetMenus()) playing = playing || dynamic_cast<PlayMenu*>(shown);
    EXPECT_TRUE(playing) << "the play screen shows";
}

// A level played from the map, back to the map (which clears the level) and played again shows its
// backdrop both times, also one the asset list loads at once ("shop_background").
TEST(FrontScreensTest, ALevelPlayedAgainFromTheMapHasItsBackdrop) {
    LoadedGame game;
    game.app.GetProfileManager().CreateProfile(L"Ada", -1, true);
    CurrentPlayerState()->GetLevel(L"high_street")->background = L"shop_background";
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        MapMenu map;
        map.HandleAction(L"play", L"high_street", PropertyValue());
        PlayMenu* play = nullptr;
        for (Menu* shown : game.app.GetMenus())
            if (auto* p = dynamic_cast<PlayMenu*>(shown)) play = p;
        ASSERT_NE(play, nullptr);
        EXPECT_NE(play->GetGrid()->GetImage(), nullptr);
        EXPECT_EQ(play->GetGrid()->GetImage(), AssetManager::GetImage(L"shop_background"));
        play->RemoveSelf();
        game.app.FlushDeferredDeletes();
    }
}

// "show_outro" replaces the main menu with the outro, whose end brings the credits.
TEST(FrontScreensTest, TheOutroEndsInTheCredits) {
    LoadedGame game;
    auto* menu = new MainMenu();
    Menu::Show(menu);
    menu->HandleAction(L"show_outro", L"", PropertyValue());
    game.app.FlushDeferredDeletes();
    OutroMenu* outro = nullptr;
    for (Menu* shown : game.app.GetMenus()) {
        EXPECT_EQ(dynamic_cast<MainMenu*>(shown), nullptr) << "the main menu went";
        if (auto* o = dynamic_cast<OutroMenu*>(shown)) outro = o;
    }
    ASSERT_NE(outro, nullptr);
    outro->OnAnimationFinished();
    game.app.FlushDeferredDeletes();
    bool credits = false;
    for (Menu* shown : game.app.GetMenus()) {
        EXPECT_EQ(dynamic_cast<OutroMenu*>(shown), nullptr) << "the outro went";
        credits = credits || dynamic_cast<CreditsMenu*>(shown);
    }
    EXPECT_TRUE(credits);
}

}  // namespace
