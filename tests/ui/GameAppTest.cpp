#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppD3DDevice.h"
#include "platform/FakeWindow.h"
#include "render/D3DInterface.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "support/WorkingFolder.h"
#include "ui/GameApp.h"
#include "ui/LoadingScreen.h"

namespace {

class MinimalGame final : public GameApp {
public:
    MinimalGame() : GameApp("Minimal", "1.0", 640, 480) {}
    LoadingScreen* CreateLoadingScreen() override { return new LoadingScreen(); }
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

// The game's blend shaders are made afresh after every device initialisation, and the device layer
// finds them through the frame's device host.
TEST(GameAppTest, BlendModesDrawThroughShadersLoadedAfterEveryDeviceInit) {
    WorkingFolder content(std::string(CORVANE_SOURCE_DIR) + "/content");
    std::unique_ptr<AppDevice> device;  // goes after the game, as the frame's own device does
    MinimalGame game;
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

}  // namespace
