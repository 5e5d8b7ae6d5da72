// Transitions over a picture of the screen, and the title screen's hand-over.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AppD3DDevice.h"
#include "platform/FakeWindow.h"
#include "render/D3DInterface.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/TextureData.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/Transition.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/widgets/WidgetManager.h"
#include "UiFakes.h"
#include "support/HostScopes.h"

namespace {

class ScreenGame final : public GameApp {
public:
    ScreenGame() : GameApp("Screens", "1.0", 64, 48) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
    void LoadingScreenFinished() override {
        GameApp::LoadingScreenFinished();
        ++finished;
    }
    int finished = 0;
};

// The screen picture is a fresh drawing of the widget tree with drawTree, and the device's current
// screen without it.
TEST(TransitionTest, ThePictureIsTheTreeOrTheDevicesScreen) {
    std::unique_ptr<AppDevice> device;  // goes after the game, as the frame's own device does
    ScreenGame game;
    AppHosts hosts{game};
    platform::FakeWindow window;
    ASSERT_TRUE(window.Create(platform::WindowSpec{}));
    window.placement = {0, 0, 64, 48};
    device = MakeD3DAppDevice(game);
    ASSERT_EQ(device->InitDevice(window, true, false), AppDevice::kOk);
    WidgetManager& manager = *game.GetWidgetManager();
    // The tree holds a square at (4, 4); the device's screen shows a square at (40, 30).
    manager.AddWidget(new Probe("square", nullptr, 4, 4, 8, 8));
    {
        Graphics g(gD3DInterface->GetDrawBuffer());
        g.SetColor(Color(255, 255, 255, 255));
        g.FillRect(40, 30, 8, 8);
    }
    for (const bool drawTree : {true, false}) {
        SCOPED_TRACE(drawTree);
        auto* transition = new Transition(L"no_such_script", nullptr, drawTree);
        ImageSurface* picture = transition->GetScreenshot();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetWidth(), 64);
        // Once drawn, it holds one screenful: its textures, without a device surface or a memory copy.
        ASSERT_TRUE(CreateImageTexture(picture));
        EXPECT_EQ(picture->DeviceSurface(), nullptr);
        EXPECT_FALSE(picture->HasMemoryPixels());
        // The probe fills in the default colour, opaque black; the device's square is white.
        if (drawTree) {
            EXPECT_EQ(picture->GetPixel(6, 6, 0), 0xFF000000u);
        }
        EXPECT_EQ(picture->GetPixel(42, 32, 0) == 0xFFFFFFFFu, !drawTree);
        delete transition;
    }
    manager.RemoveAllWidgets(true, false);
    game.FlushDeferredDeletes();
    device->ReleaseDeviceObjects();
}

// A transition lies on top of everything, shows the next menu under it with the picture as its
// child "screenshot", and goes when its script ends; the next menu is then the active one.
TEST(TransitionTest, ItBringsTheNextMenuAndRemovesItselfWhenItsScriptEnds) {
    SavedScriptTables tables;
    TempFolder folder;
    WriteFile(folder / "a.xml",
              "<animations><animation name=\"fade\"><change id=\"screenshot\" property=\"opacity\" end=\"0\" "
              "time=\"3\"/><wait-for time=\"3\"/></animation></animations>");
    AnimationStats(false, nullptr, "a.xml", folder.str());
    ScreenGame game;
    AppHosts hosts{game};
    WidgetManager& manager = *game.GetWidgetManager();
    auto* next = new Menu(nullptr, false, false);
    auto* transition = new Transition(L"fade", next, true);
    Menu::Show(transition);
    EXPECT_EQ(transition->GetZOrder(), Transition::kZOrder);
    EXPECT_EQ(manager.GetLastChild(), transition);
    EXPECT_EQ(next->GetManager(), &manager);
    ASSERT_NE(transition->FindVariable(L"menu"), nullptr);
    EXPECT_EQ(transition->FindVariable(L"menu")->ToWidget(), next);
    ASSERT_NE(transition->FindVariable(L"screenshot"), nullptr);
    EXPECT_EQ(game.GetActiveMenu(), transition);

    for (int tick = 0; tick < 10 && IsLiveWidget(transition); ++tick) {
        manager.UpdateWidgets();
        manager.UpdateFrameSmooth(1.0f);
        game.FlushDeferredDeletes();
    }
    EXPECT_FALSE(IsLiveWidget(transition));
    EXPECT_EQ(game.GetActiveMenu(), next);
    manager.RemoveAllWidgets(true, false);
    game.FlushDeferredDeletes();
}

// Finish hands over to the application once, however often it is called, and the title screen
// goes; it never pauses, not even under another menu.
TEST(TitleScreenTest, FinishHandsOverOnce) {
    ScreenGame game;
    AppHosts hosts{game};
    auto* title = new TitleScreen(nullptr);
    EXPECT_EQ(gTitleScreen, title);
    Menu::Show(title);
    Menu::Show(new Menu(nullptr, false, false));
    EXPECT_FALSE(title->IsPaused());
    title->Finish();
    title->Finish();
    EXPECT_EQ(game.finished, 1);
    EXPECT_EQ(title->GetManager(), nullptr);
    game.GetWidgetManager()->RemoveAllWidgets(true, false);
    game.FlushDeferredDeletes();
    EXPECT_EQ(gTitleScreen, nullptr);
}

}  // namespace
