#include <gtest/gtest.h>

#include "game/LoadingMenu.h"
#include "game/MyGameApp.h"
#include "platform/Clock.h"
#include "ui/WidgetManager.h"

namespace {

TEST(MyGameAppTest, LoadingFillsTheProgressAndTheMenuHandsOver) {
    MyGameApp app;
    app.m_loadingStepsTotal = app.GetExtraLoadingSteps() + 1;
    app.m_loadingThreadStarted = true;  // as the loading thread's starter leaves it
    app.m_splashCounter = 2;
    app.ShowNextSplashScreen();
    LoadingScreen* menu = app.GetLoadingScreen();
    ASSERT_NE(dynamic_cast<LoadingMenu*>(menu), nullptr);
    app.LoadResources();
    EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 1.0);
    app.m_resourcesLoaded = true;
    app.UpdateStep();  // completion handled on the main thread; the menu is told
    EXPECT_TRUE(menu->IsLoadingFinished());
    app.UpdateOnce();  // the menu closes and hands over
    EXPECT_EQ(app.GetLoadingScreen(), nullptr);
    EXPECT_TRUE(app.GetWidgetManager()->GetChildren().empty());
    app.FlushDeferredDeletes();
}

}  // namespace
