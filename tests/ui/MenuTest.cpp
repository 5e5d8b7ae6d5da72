// Menus shown through the application: activation and focus hand-over, pausing with its exact
// input mask and silenced loops, the loop counts against a recording sound player, typed codes and
// removal through the deferred deletion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/AssetDefinitions.h"
#include "data/AssetManager.h"
#include "render/ImageSurface.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/GameApp.h"
#include "ui/Menu.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/widgets/WidgetManager.h"
#include "SoundFakes.h"
#include "support/HostScopes.h"

namespace {

class MenuGame final : public GameApp {
public:
    MenuGame() : GameApp("Menus", "1.0", 1024, 768) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
    void HandleTypedCode(const std::wstring& text) override { codes.push_back(WideToNarrow(text)); }

    std::vector<std::string> codes;
};

struct MenuFixture : testing::Test {
    SavedScriptTables tables;
    SoundLog log;
    MenuGame game;
    AppHosts hosts{game};
    WidgetManager& manager = *game.GetWidgetManager();

    MenuFixture() { game.SetSoundPlayer(std::make_unique<RecordingSoundPlayer>(&log)); }
    ~MenuFixture() override {
        manager.RemoveAllWidgets(true, false);
        game.FlushDeferredDeletes();
    }
    Menu* Show(bool modal = true) {
        auto* menu = new Menu(nullptr, false, false);
        menu->m_modal = modal;
        Menu::Show(menu);
        return menu;
    }
};

// The application calls the typed-code hook with the last 8 characters, from the 8th on.
TEST_F(MenuFixture, TypedCodesPassTheLastEightCharacters) {
    struct Case {
        const char* typed;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"abcdefg", {}},
        {"abcdefgh", {"abcdefgh"}},
        {"abcdefghi", {"abcdefgh", "bcdefghi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        game.codes.clear();
        Menu* menu = Show();
        for (const char* ch = c.typed; *ch; ++ch) manager.KeyChar(wchar_t(*ch));
        EXPECT_EQ(game.codes, c.codes);
        EXPECT_LE(menu->GetTypedCharacters().size(), Menu::kTypedLength);
        menu->RemoveSelf();
        game.FlushDeferredDeletes();
    }
}

// Each start is a reference of the menu and of the player; leaving the manager stops what is left
// at once, and a sound the menu never started is not stopped.
TEST_F(MenuFixture, LoopingSoundsAreCountedAndStoppedWhenTheMenuLeaves) {
    Menu* menu = Show();
    menu->StartLoopingSound(5, 0.5f);
    menu->StartLoopingSound(5, 0.5f);
    menu->StopLoopingSound(5, 0.25f);
    menu->StopLoopingSound(9, 0.25f);
    EXPECT_EQ(menu->GetLoopingSounds(), (std::map<int, int>{{5, 1}}));
    menu->StartLoopingSound(6, 0);
    menu->RemoveSelf();
    EXPECT_EQ(log, (SoundLog{"StartLoop 5 0.5", "StartLoop 5 0.5", "StopLoop 5 0.25", "StartLoop 6 0", "StopLoop 5 0",
                             "StopLoop 6 0"}));
    game.FlushDeferredDeletes();
}

// Loops started by the scripts of a menu and of a widget in it count on the menu; when the menu
// goes, every start is stopped exactly once, and a menu shown again pauses its own subtree again.
TEST_F(MenuFixture, ScriptLoopsOfAMenuAndItsWidgetsAreStoppedOnceEach) {
    game.SetSoundManager(std::make_unique<RecordingSoundManager>(&log));
    AssetManager::LoadSound({"sounds/hum", L"hum", L"", 4});
    TempFolder folder;
    WriteFile(folder / "a.xml",
              "<animations><animation name=\"menu\"><start-soundloop name=\"hum\" fade=\"0.5\"/>"
              "<play animation=\"child\" id=\"child\" remove=\"false\"/><persist/></animation>"
              "<animation name=\"child\"><start-soundloop name=\"hum\" fade=\"0\"/><persist/></animation></animations>");
    AnimationStats(false, nullptr, "a.xml", folder.str());
    Menu* menu = Menu::MenuFromAnimation(L"menu");
    Menu::Show(menu);
    EXPECT_EQ(menu->GetLoopingSounds(), (std::map<int, int>{{4, 2}}));
    menu->DetachSelf();
    // The script ran as the menu was added, before it took the focus and became active.
    EXPECT_EQ(log, (SoundLog{"StartLoop 4 0.5", "StartLoop 4 0", "SilenceLoops off 4", "StopLoop 4 0", "StopLoop 4 0"}));

    game.FlushDeferredDeletes();
    ASSERT_TRUE(IsLiveWidget(menu)) << "detached, not deleted";
    EXPECT_EQ(game.GetDialogCount(), 0u);
    EXPECT_EQ(menu->GetPauseOwner(), nullptr);
    game.AddDialog(menu);
    EXPECT_EQ(menu->GetManager(), &manager);
    EXPECT_EQ(menu->GetPauseOwner(), menu);
    menu->RemoveSelf();
    game.FlushDeferredDeletes();
}

// The first menu pauses when the second comes: no mouse input for its subtree, silent loops. When
// the second goes, the first takes the focus, becomes active and gets back exactly what pausing took.
TEST_F(MenuFixture, TheMenuBelowPausesAndResumesWithExactlyTheInputItLost) {
    for (const uint32_t before : {0u, uint32_t(kPassMouse)}) {
        SCOPED_TRACE(before);
        log.clear();
        Menu* first = Show();
        first->SetRemoveBits(before, true);
        first->StartLoopingSound(3, 0);
        EXPECT_EQ(game.GetActiveMenu(), first);
        EXPECT_FALSE(first->IsPaused());

        Menu* second = Show();
        EXPECT_EQ(game.GetActiveMenu(), second);
        EXPECT_EQ(manager.GetFocus(), second);
        EXPECT_TRUE(first->IsPaused());
        EXPECT_EQ(first->GetRemoveMask() & kPassMouse, uint32_t(kPassMouse));
        EXPECT_EQ(first->GetRemovedInputMask(), before ? 0u : uint32_t(kPassMouse));

        second->RemoveSelf();
        EXPECT_EQ(game.GetActiveMenu(), first);
        EXPECT_EQ(manager.GetFocus(), first);
        EXPECT_FALSE(first->IsPaused());
        EXPECT_EQ(first->GetRemoveMask(), before) << "input removed for another reason stays removed";
        EXPECT_EQ(log, (SoundLog{"StartLoop 3 0", "SilenceLoops on 3", "SilenceLoops off 3"}));

        first->RemoveSelf();
        EXPECT_EQ(game.GetActiveMenu(), nullptr) << "the last menu leaves no active menu";
        EXPECT_EQ(manager.GetFocus(), nullptr);
        EXPECT_TRUE(game.GetMenus().empty());
        game.FlushDeferredDeletes();
    }
}

// A menu that does not pause with popups keeps running below another; a click on a paused menu
// makes it the active one again.
TEST_F(MenuFixture, PauseWithPopupsOffKeepsRunningAndAClickReactivates) {
    Menu* first = Show(false);
    Menu* second = Show(false);
    EXPECT_TRUE(first->IsPaused());
    EXPECT_TRUE(first->SetPauseWithPopups(false));
    EXPECT_FALSE(first->IsPaused());
    EXPECT_EQ(first->GetRemovedInputMask(), 0u);
    EXPECT_FALSE(first->SetPauseWithPopups(true));
    EXPECT_TRUE(first->IsPaused());

    first->MouseDown(1, 1, 1);
    EXPECT_EQ(game.GetActiveMenu(), first);
    EXPECT_FALSE(first->IsPaused());
    EXPECT_TRUE(second->IsPaused());
}

// A modal menu is the manager's modal widget while it is shown; a non-modal one is not.
TEST_F(MenuFixture, AModalMenuIsTheManagersModalWidget) {
    Menu* plain = Show(false);
    EXPECT_EQ(manager.GetModalWidget(), nullptr);
    Menu* modal = Show(true);
    EXPECT_EQ(manager.GetModalWidget(), modal);
    modal->RemoveSelf();
    EXPECT_EQ(manager.GetModalWidget(), nullptr);
    EXPECT_EQ(game.GetActiveMenu(), plain);
}

// With the pause count above 0 every menu is paused, the active one too; in a screen saver's
// preview the count never moves.
TEST_F(MenuFixture, ThePauseCountFollowsTheFocusAndPausesEveryMenu) {
    Menu* below = Show();
    Menu* active = Show();
    game.OnFocusLost();
    game.OnFocusLost();
    EXPECT_EQ(game.GetPauseCount(), 2);
    EXPECT_TRUE(active->IsPaused());
    EXPECT_TRUE(below->IsPaused());
    EXPECT_FALSE(active->IsActive());
    game.OnFocusGained();
    EXPECT_TRUE(active->IsPaused());
    game.OnFocusGained();
    EXPECT_EQ(game.GetPauseCount(), 0);
    EXPECT_FALSE(active->IsPaused());
    EXPECT_TRUE(active->IsActive());
    game.OnFocusGained();
    EXPECT_EQ(game.GetPauseCount(), 0) << "never below 0";

    game.Run().previewParentWindow = 77;
    game.OnFocusLost();
    EXPECT_EQ(game.GetPauseCount(), 0) << "a preview never pauses";
    EXPECT_FALSE(below->IsPaused()) << "nor does a menu below another in a preview";
    game.Run().previewParentWindow = 0;

    game.SetPauseWhenInactive(false);
    game.OnFocusLost();
    EXPECT_EQ(game.GetPauseCount(), 0);
}

// A full-screen menu covers the screen; a centred image menu takes its halves, each truncated
// before the subtraction; on top means z-order 2.
TEST_F(MenuFixture, PlacementOfFullScreenAndCentredMenus) {
    Menu full(nullptr, false, false);
    EXPECT_EQ(full.GetX(), 0);
    EXPECT_EQ(full.GetWidth(), 1024);
    EXPECT_EQ(full.GetHeight(), 768);
    EXPECT_EQ(full.GetZOrder(), 0);
    EXPECT_EQ(full.GetPauseOwner(), &full);

    ImageSurface image;
    image.Create(301, 201);
    Menu centred(&image, true, true);
    EXPECT_EQ(centred.GetX(), 362);
    EXPECT_EQ(centred.GetY(), 284);
    EXPECT_EQ(centred.GetWidth(), 301);
    EXPECT_EQ(centred.GetZOrder(), 2);
    Menu corner(&image, false, false);
    EXPECT_EQ(corner.GetX(), 0);
}

// A menu that asks for its removal again while it is being removed, or while it is being added, is
// freed once, by the deferred deletion after the current update, never inside its own callback.
class SelfRemovingMenu final : public Menu {
public:
    SelfRemovingMenu(int* removals) : Menu(nullptr, false, false), m_removals(removals) {}
    void OnRemovedFromManager(WidgetManager* manager) override {
        ++*m_removals;
        Menu::OnRemovedFromManager(manager);
        RemoveSelf();
    }
    void Update() override { RemoveSelf(); }

private:
    int* m_removals;
};

TEST_F(MenuFixture, AMenuIsFreedOnlyThroughTheDeferredDeletion) {
    int removals = 0;
    auto* menu = new SelfRemovingMenu(&removals);
    Menu::Show(menu);
    manager.UpdateWidgets();
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(IsLiveWidget(menu)) << "freed after the update, not inside it";
    EXPECT_EQ(game.GetDialogCount(), 0u);
    EXPECT_TRUE(game.GetMenus().empty());
    game.FlushDeferredDeletes();
    EXPECT_FALSE(IsLiveWidget(menu));

    auto* early = new Menu(nullptr, false, false);
    early->RemoveSelf();
    Menu::Show(early);
    EXPECT_EQ(early->GetManager(), nullptr) << "removed right after the add";
    EXPECT_TRUE(game.GetMenus().empty());
    EXPECT_EQ(game.GetActiveMenu(), nullptr);
    game.FlushDeferredDeletes();
    EXPECT_FALSE(IsLiveWidget(early));
}

}  // namespace
