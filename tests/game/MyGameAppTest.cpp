#include <gtest/gtest.h>

#include "../app/AppTestAccess.h"
#include "game/LoadingMenu.h"
#include "game/MyGameApp.h"
#include "platform/Clock.h"
#include "ui/WidgetManager.h"

namespace {

// The game names its version as it is shown to players, in the crash information and the log.
TEST(MyGameAppTest, CrashInformationCarriesTheGamesVersionText) {
    MyGameApp app;
    EXPECT_NE(app.GetCrashInfo().find("Product: Corvane Brindell\r\nVersion: v1.0\r\n"), std::string::npos)
        << app.GetCrashInfo();
}

TEST(MyGameAppTest, LoadingFillsTheProgressAndTheMenuHandsOver) {
    MyGameApp app;
    AppTestAccess state(app);
    state.LoadingStepsTotal() = app.GetExtraLoadingSteps() + 1;
    state.LoadingThreadStarted() = true;  // as the loading thread's starter leaves it
    state.SplashCounter() = 2;
    app.ShowNextSplashScreen();
    LoadingScreen* menu = app.GetLoadingScreen();
    ASSERT_NE(dynamic_cast<LoadingMenu*>(menu), nullptr);
    app.LoadResources();
    EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 1.0);
    state.ResourcesLoaded() = true;
    app.UpdateStep();  // completion handled on the main thread; the menu is told
    EXPECT_TRUE(menu->IsLoadingFinished());
    app.UpdateOnce();  // the menu closes and hands over
    EXPECT_EQ(app.GetLoadingScreen(), nullptr);
    EXPECT_TRUE(app.GetWidgetManager()->GetChildren().empty());
    app.FlushDeferredDeletes();
}

}  // namespace
