#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppD3DDevice.h"
#include "core/StringUtil.h"
#include "data/AssetDefinitions.h"
#include "data/AssetManager.h"
#include "data/ExpressionEvaluator.h"
#include "data/GlobalValues.h"
#include "data/VariableMap.h"
#include "platform/FakeWindow.h"
#include "render/D3DInterface.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"
#include "ui/GameApp.h"
#include "ui/Menu.h"
#include "ui/TitleScreen.h"
#include "ui/widgets/WidgetManager.h"
#include "SoundFakes.h"
#include "support/HostScopes.h"

namespace {

class MinimalGame final : public GameApp {
public:
    MinimalGame() : GameApp("Minimal", "1.0", 640, 480) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
};

// The widget layer finds its application through the one global: the GameApp while one lives,
// nothing for a bare frame and nothing once the game is gone.
TEST(GameAppTest, GetGameAppAnswersFromTheOneApplicationGlobal) {
    EXPECT_EQ(GetGameApp(), nullptr);
    {
        ToviAppBase frame;
        ASSERT_EQ(gAppBase, &frame);
        EXPECT_EQ(GetGameApp(), nullptr) << "a bare frame is no GameApp";
    }
    {
        MinimalGame game;
        EXPECT_EQ(GetGameApp(), &game);
    }
    EXPECT_EQ(GetGameApp(), nullptr);
}

// Widgets and scripts reach the application through the hosts the start-up installs: being made
// installs nothing, and its end takes them down. Without it they get the defaults, which have no
// screen and no notices.
TEST(GameAppTest, HostsTheWidgetsAndTheScriptsOnceInstalled) {
    EXPECT_EQ(GetUiHost().GetScreenWidth(), 0);
    {
        MinimalGame game;
        EXPECT_EQ(GetUiHost().GetScreenWidth(), 0) << "made, not yet installed";
        EXPECT_EQ(GetScriptHost().FindNoticeMenuMaker(), nullptr);
        AppHosts hosts{game};
        EXPECT_EQ(&GetUiHost(), static_cast<UiHost*>(&game));
        EXPECT_EQ(&GetScriptHost(), static_cast<ScriptHost*>(&game));
        EXPECT_EQ(GetUiHost().GetScreenWidth(), 640);
        EXPECT_NE(GetScriptHost().FindNoticeMenuMaker(), nullptr);
    }
    EXPECT_EQ(GetUiHost().GetScreenHeight(), 0);
    EXPECT_EQ(GetScriptHost().FindNoticeMenuMaker(), nullptr);
}

// The game's blend shaders are made afresh after every device initialisation, and the device layer
// finds them through the frame's device host.
TEST(GameAppTest, BlendModesDrawThroughShadersLoadedAfterEveryDeviceInit) {
    WorkingFolder content(std::string(CORVANE_SOURCE_DIR) + "/content");
    std::unique_ptr<AppDevice> device;  // goes after the game, as the frame's own device does
    MinimalGame game;
    AppHosts hosts{game};
    platform::FakeWindow window;
    ASSERT_TRUE(window.Create(platform::WindowSpec{}));
    window.placement = {0, 0, 640, 480};
    device = MakeD3DAppDevice(game);
    const DrawMode modes[] = {DrawMode::Multiply, DrawMode::Overlay, DrawMode::SoftLight};

    // Half-transparent orange blended over an opaque grey square, in each mode.
    auto draw = [&] {
        std::vector<uint32_t> out;
        const std::vector<uint32_t> orange(4, 0x80804000u), grey(4, 0xFF606060u);
        ImageSurface image, target;
        image.SetBits(orange.data(), 2, 2, false);
        for (DrawMode mode : modes) {
            target.SetBits(grey.data(), 2, 2, false);
            Graphics g(&target);
            g.SetDrawMode(mode);
            g.DrawImageBlended(FRect(0, 0, 2, 2), &image, 0, 0, 0);
            out.push_back(target.GetBits()[3]);
        }
        return out;
    };
    std::vector<uint32_t> first;
    for (int init = 0; init < 2; ++init) {
        SCOPED_TRACE(init);
        ASSERT_EQ(device->InitDevice(window, true, false), AppDevice::kOk);
        game.OnDeviceInitialized();
        for (DrawMode mode : modes) {
            ShaderProgram* shader = game.BlendShader(mode);
            ASSERT_NE(shader, nullptr);
            EXPECT_TRUE(shader->IsCreated());
            EXPECT_EQ(gD3DInterface->Host().BlendShader(mode), shader);
        }
        EXPECT_EQ(gD3DInterface->Host().BlendShader(DrawMode::Normal), nullptr);
        const std::vector<uint32_t> blended = draw();
        for (uint32_t p : blended) EXPECT_NE(p, 0xFF606060u) << std::hex << p;
        if (init == 0) first = blended;
        EXPECT_EQ(blended, first);
        gD3DInterface->Device()->SimulateDeviceLoss();
        EXPECT_FALSE(device->Present());
        device->ReleaseDeviceObjects();
    }
}

// "sysvalue" answers from the application's table; a name it does not list gives an empty string.
TEST(GameAppTest, SystemValuesAnswerTheExpressionBuiltIn) {
    MinimalGame game;
    AppHosts hosts{game};
    auto* under = new Menu(nullptr, false, false);  // the pointer is recorded over a widget
    game.GetWidgetManager()->AddWidget(under);
    game.GetWidgetManager()->MouseMove(12, 34);
    VariableMap variables;
    ExpressionEvaluator evaluator(variables);
    const std::pair<const wchar_t*, std::string> cases[] = {
        {L"screen_width", "640"},  {L"screen_height", "480"}, {L"mouse_x", "12"},
        {L"mouse_y", "34"},        {L"support_shader", "false"}, {L"debug", "false"},
        {L"windows", "true"},      {L"mac", "false"},         {L"gamecenter_available", "false"},
        {L"survey", ""},           {L"no_such_value", ""},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(WideToNarrow(name));
        const PropertyValue value = evaluator.Evaluate(std::wstring(L"sysvalue(") + name + L")");
        EXPECT_EQ(WideToNarrow(value.ToString()), expected);
        if (expected.empty()) {
            EXPECT_TRUE(value.IsString()) << "an empty string, not false";
        }
    }
    game.GetWidgetManager()->RemoveAllWidgets(true, false);
    game.FlushDeferredDeletes();
}

// The developer codes reach the application through a menu's typed characters: one reads the
// constants again, the other quits without saving.
TEST(GameAppTest, DeveloperCodesReloadTheConstantsAndQuitWithoutSaving) {
    TempFolder folder;
    WriteFile(folder / "properties/constants.xml", "<constants><define reloaded_value=\"41 + 1\"/></constants>");
    WorkingFolder working(folder.path());
    MinimalGame game;
    AppHosts hosts{game};
    auto* menu = new Menu(nullptr, false, false);
    Menu::Show(menu);
    auto type = [&](const char* text) {
        for (const char* ch = text; *ch; ++ch) game.GetWidgetManager()->KeyChar(wchar_t(*ch));
    };
    type("wexlinbo");
    EXPECT_EQ(GetGlobalInt(L"reloaded_value"), 42);
    EXPECT_TRUE(game.IsSaveOnExit());
    EXPECT_FALSE(game.IsShuttingDown());
    type("wexlinta");
    EXPECT_FALSE(game.IsSaveOnExit());
    EXPECT_TRUE(game.IsShuttingDown());
    game.GetWidgetManager()->RemoveAllWidgets(true, false);
    game.FlushDeferredDeletes();
}

// The sound short-cuts reach the sound player: a sound by its registered name, and every loop.
TEST(GameAppTest, SoundShortCutsGoToTheSoundPlayer) {
    SoundLog log;
    MinimalGame game;
    AppHosts hosts{game};
    game.SetSoundManager(std::make_unique<RecordingSoundManager>(&log));
    game.SetSoundPlayer(std::make_unique<RecordingSoundPlayer>(&log));
    AssetManager::LoadSound({"sounds/click", L"click", L"", 7});
    game.PlaySoundEffectByName(L"click");
    game.StopAllLoopingSounds();
    EXPECT_EQ(log, (SoundLog{"PlayOnce 7 0 1", "StopAllLoops"}));
}

}  // namespace
