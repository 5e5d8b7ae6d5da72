#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/ExpressionEvaluator.h"
#include "data/LocalizedText.h"
#include "data/VariableMap.h"
#include "game/LoadingMenu.h"
#include "game/MainMenu.h"
#include "game/MyBoard.h"
#include "ui/script/ButtonWidget.h"
#include "game/MyGameApp.h"
#include "gamedata/PlayerState.h"
#include "platform/Clock.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/WorkingFolder.h"
#include "ui/Board.h"
#include "ui/Menu.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "world/shop/CorvaneGridTask.h"
#include "world/shop/CorvaneGridTaskCommands.h"
#include "world/grid/GridTaskCommands.h"
#include "world/grid/Task.h"
#include "world/grid/TaskCommands.h"
#include "support/InstalledGame.h"

namespace {

// The game names its version as it is shown to players, in the crash information and the log.
TEST(MyGameAppTest, CrashInformationCarriesTheGamesVersionText) {
    MyGameApp app;
    InstalledGame installed{app};
    EXPECT_NE(app.GetCrashInfo().find("Product: Corvane Brindell\r\nVersion: v1.0\r\n"), std::string::npos)
        << app.GetCrashInfo();
}

// The start-up wires the game: the application hosts the widgets and the scripts, and its stores
// are the ones the folders below reach. Being made wires nothing; its end takes all of it down.
TEST(MyGameAppTest, TheStartUpWiresTheHostsAndTheStores) {
    {
        MyGameApp app;
        EXPECT_EQ(gItemStats, nullptr);
        EXPECT_EQ(gLevelStats, nullptr);
        EXPECT_EQ(gProfileManager, nullptr);
        EXPECT_EQ(GetUiHost().GetScreenWidth(), 0);
        InstallGame(app);
        EXPECT_EQ(gItemStats, &app.GetItemStats());
        EXPECT_EQ(gLevelStats, &app.GetLevelStats());
        EXPECT_EQ(gProfileManager, &app.GetProfileManager());
        EXPECT_EQ(&GetUiHost(), static_cast<UiHost*>(&app));
        EXPECT_EQ(&GetScriptHost(), static_cast<ScriptHost*>(&app));
    }
    EXPECT_EQ(gItemStats, nullptr);
    EXPECT_EQ(gLevelStats, nullptr);
    EXPECT_EQ(gProfileManager, nullptr);
    EXPECT_EQ(GetUiHost().GetScreenWidth(), 0);
    EXPECT_EQ(GetScriptHost().FindScriptVocabulary(Task::kVocabulary), nullptr);
}

// A name some class declares is no misspelling, whichever object a script reads it of (the play
// screen reads a drag's "type" and "col" of an outfit's icon too); one no table declares is told.
TEST(MyGameAppTest, AnyClassDeclaringAPropertyKeepsItUntold) {
    MyGameApp app;
    const struct {
        const wchar_t* name;
        bool declared;
    } rows[] = {
        {L"col", true},    {L"type", true},      {L"patience", true}, {L"money", true}, {L"opacity", true},
        {L"pattience", false}, {L"colour", false}, {L"", false},        {L"Money", false},
    };
    for (const auto& row : rows) EXPECT_EQ(app.IsDeclaredProperty(row.name), row.declared) << WideToNarrow(row.name);
}

// The list of tables asked is kept by hand: a class given a table but left off it would have its
// own names told as misspellings wherever a script reads them.
TEST(MyGameAppTest, EveryClassWithAPropertyTableIsAsked) {
    const auto names = [](const std::string& text, const std::regex& pattern) {
        std::set<std::string> found;
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
        return found;
    };
    const std::regex declared(R"re(span<const PropertyRow<(\w+)>>\s+PropertyRows\(\))re");
    std::set<std::string> withTables;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CORVANE_SOURCE_DIR "/src")) {
        if (entry.path().extension() != ".h") continue;
        const std::set<std::string> found = names(ReadFile(entry.path()), declared);
        withTables.insert(found.begin(), found.end());
    }
    const std::set<std::string> asked =
        names(ReadFile(CORVANE_SOURCE_DIR "/src/game/DeclaredProperties.cpp"), std::regex(R"re(Declares<(\w+)>)re"));
    EXPECT_GE(withTables.size(), 30u) << "the tables' declarations were not found";
    EXPECT_EQ(asked, withTables);
}

// The tasks' commands are known before the animation library loads.
TEST(MyGameAppTest, TheTaskVocabulariesAreRegistered) {
    MyGameApp app;
    InstalledGame installed{app};
    EXPECT_EQ(app.FindScriptVocabulary(Task::kVocabulary), &TaskScriptVocabulary());
    EXPECT_EQ(app.FindScriptVocabulary(GridTask::kVocabulary), &GridTaskScriptVocabulary());
    EXPECT_EQ(app.FindScriptVocabulary(CorvaneGridTask::kVocabulary), &CorvaneGridTaskScriptVocabulary());
    // Every shop task answers the grid task's and every task's commands, each name by one row.
    for (const ScriptVocabulary* vocabulary : {&GridTaskScriptVocabulary(), &CorvaneGridTaskScriptVocabulary()}) {
        EXPECT_TRUE(vocabulary->GetDuplicates().empty()) << WideToNarrow(vocabulary->GetName());
        EXPECT_NE(vocabulary->Find(L"finish-task"), nullptr);
    }
    EXPECT_NE(CorvaneGridTaskScriptVocabulary().Find(L"find-item"), nullptr);
}

TEST(MyGameAppTest, LoadingFillsTheProgressAndTheMenuHandsOver) {
    MyGameApp app;
    InstalledGame installed{app};
    app.Loading().stepsTotal = app.GetExtraLoadingSteps() + 1;
    app.Loading().threadStarted = true;  // as the loading thread's starter leaves it
    app.SetSplashCounter(2);
    app.ShowNextSplashScreen();
    auto* menu = dynamic_cast<LoadingMenu*>(app.GetLoadingScreen());
    ASSERT_NE(menu, nullptr);
    app.LoadResources();
    EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 1.0);
    app.Loading().resourcesLoaded = true;
    app.UpdateStep();  // completion handled on the main thread; the menu is told
    ASSERT_TRUE(menu->IsLoadingComplete());
    app.UpdateOnce();
    EXPECT_EQ(app.GetLoadingScreen(), menu) << "the screen waits for its button";
    // A player with a name goes on into the game through the button.
    app.SetPlayerName(L"Ada");
    menu->OnButtonRelease(menu->GetButton()->m_id);
    app.FlushDeferredDeletes();
    EXPECT_EQ(app.GetLoadingScreen(), nullptr);
    auto* board = dynamic_cast<MyBoard*>(app.GetScriptRoot());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetManager(), app.GetWidgetManager());
    ASSERT_FALSE(app.GetMenus().empty());
    EXPECT_NE(dynamic_cast<MainMenu*>(app.GetMenus().back()), nullptr) << "the board opens the main menu";
    app.GetWidgetManager()->RemoveAllWidgets(true, false);
    app.FlushDeferredDeletes();
    app.SetSaveOnExit(false);
}

// The demo library is counted in the start-up pass without loading anything, loaded whole by the
// loading procedure, and its scripts play on widgets of the game.
TEST(MyGameAppTest, TheDemoAnimationsAreCountedThenLoadedAndPlay) {
    WorkingFolder content(std::string(CORVANE_SOURCE_DIR) + "/content");
    std::vector<std::string> printed;
    SavedScriptTables tables;
    tables.SetOutputSink([&](ScriptOutputKind, const std::wstring& text) { printed.push_back(WideToNarrow(text)); });
    {
        MyGameApp app;
        InstalledGame installed{app};
        app.SetSaveOnExit(false);  // the content folder is no place for profiles
        const int counted = AnimationStats(true).GetAnimationCount();
        EXPECT_EQ(counted, 101) << "eight demo animations, four of the controls screen, the transition, six of the popups, "
                                  "twelve of the profile screen, the options and the notices, twenty of the front-end "
                                  "screens and their buttons' looks, "
                                  "four of the shop's staff and signs, seventeen of the shop's scripts and twenty-nine of the "
                                  "play screen";
        EXPECT_EQ(gAnimationRegistry.GetCount(), 0u) << "counting loads nothing";
        const int before = app.Loading().stepsDone;
        app.LoadResources();
        EXPECT_GE(app.Loading().stepsDone - before, counted + app.GetExtraLoadingSteps() + 1);
        EXPECT_EQ(gAnimationRegistry.GetCount(), size_t(counted));
        EXPECT_TRUE(AnimationStats::HasAnimation(L"demo_actor")) << "from the included file";
        EXPECT_EQ(gLocalizedText.Get(L"paused"), L"Paused") << "the game's texts come with its own steps";

        WidgetScriptObjects objects;  // installed by Init, which this test skips
        tables.SetScriptObjects(&objects);
        WidgetManager& manager = *app.GetWidgetManager();
        manager.AddWidget(new AnimationWidget(L"demo_counter", 0, 0, false));
        auto* stage = new AnimationWidget(L"demo_stage", 0, 0, false);
        manager.AddWidget(stage);
        for (int tick = 0; tick < 60; ++tick) {
            manager.UpdateWidgets();
            manager.UpdateFrameSmooth(1.0f);
            app.FlushDeferredDeletes();
        }
        EXPECT_EQ(stage->GetWaitState(), AnimationWidget::kPersisting);
        manager.RemoveAllWidgets(true, false);
        app.FlushDeferredDeletes();
        tables.SetOutputSink(nullptr);
        tables.SetScriptObjects(nullptr);
    }
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "demo_counter: odd numbers below 6 add up to 9",
                           "hello from the stage",
                           "demo_stage: the actors are done",
                           "demo_counter: awake",
                           "demo_counter: done",
                       }));
}

// The game answers "survey" itself and leaves the rest to the framework; a screen shown with its
// transition flag comes in under a transition that goes by itself, even when the content has no
// "transition" script.
TEST(MyGameAppTest, SurveyIsFalseAndScreensComeInUnderATransition) {
    SavedScriptTables tables;
    MyGameApp app;
    InstalledGame installed{app};
    VariableMap variables;
    ExpressionEvaluator evaluator(variables);
    EXPECT_EQ(WideToNarrow(evaluator.Evaluate(L"sysvalue(survey)").ToString()), "false");
    EXPECT_EQ(evaluator.Evaluate(L"sysvalue(survey)").GetTag(), PropertyValue::kBool);
    EXPECT_EQ(evaluator.Evaluate(L"sysvalue(screen_width)").ToInt(), 1024);

    WidgetManager& manager = *app.GetWidgetManager();
    auto* screen = new Menu(nullptr, false, false);
    screen->m_useTransition = true;
    Menu::Show(screen);
    EXPECT_EQ(screen->GetManager(), &manager);
    EXPECT_EQ(manager.GetChildren().size(), 1u) << "the transition without a script went at once";
    EXPECT_EQ(app.GetActiveMenu(), screen);
    app.FlushDeferredDeletes();
    EXPECT_EQ(manager.GetChildren().size(), 1u);
    manager.RemoveAllWidgets(true, false);
    app.FlushDeferredDeletes();
}

// The demo content's "transition" fades the old screen's picture away within half a second, then
// the transition goes and the new screen is the active menu.
TEST(MyGameAppTest, TheContentsTransitionEndsAndLeavesTheNewScreenActive) {
    WorkingFolder content(std::string(CORVANE_SOURCE_DIR) + "/content");
    SavedScriptTables tables;
    {
        MyGameApp app;
        InstalledGame installed{app};
        AnimationStats animations(false);
        WidgetScriptObjects objects;  // installed by Init, which this test skips
        tables.SetScriptObjects(&objects);
        WidgetManager& manager = *app.GetWidgetManager();
        auto* screen = new Menu(nullptr, false, false);
        screen->m_useTransition = true;
        Menu::Show(screen);
        ASSERT_EQ(manager.GetChildren().size(), 2u);
        Widget* transition = manager.GetLastChild();
        int ticks = 0;
        for (; ticks < 100 && IsLiveWidget(transition); ++ticks) {
            manager.UpdateWidgets();
            manager.UpdateFrameSmooth(1.0f);
            app.FlushDeferredDeletes();
        }
        EXPECT_FALSE(IsLiveWidget(transition));
        EXPECT_GE(ticks, 25) << "the picture stays while it fades";
        EXPECT_LE(ticks, 50);
        EXPECT_EQ(app.GetActiveMenu(), screen);
        manager.RemoveAllWidgets(true, false);
        app.FlushDeferredDeletes();
        tables.SetScriptObjects(nullptr);
    }
}

// The board's clock is the current player's play time: updates count into the state that is
// current, and into nothing while none is.
TEST(MyGameAppTest, BoardUpdatesCountTheCurrentPlayersPlayTime) {
    MyGameApp app;
    InstalledGame installed{app};
    Board board;
    board.Update();
    EXPECT_EQ(app.GetPlayTime(), nullptr);
    CorvanePlayerState player;
    player.MakeCurrent();
    ASSERT_EQ(app.GetPlayTime(), &player.playTime);
    for (int tick = 0; tick < 6001; ++tick) board.Update();
    EXPECT_EQ(player.playTime.minutes, 1);
    EXPECT_EQ(player.playTime.ticks, 1);
    {
        CorvanePlayerState other;
        other.MakeCurrent();
        board.Update();
        EXPECT_EQ(other.playTime.ticks, 1);
    }
    board.Update();  // the current state is gone
    EXPECT_EQ(app.GetPlayTime(), nullptr);
    EXPECT_EQ(player.playTime.ticks, 1);
}

}  // namespace
