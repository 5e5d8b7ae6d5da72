#include <gtest/gtest.h>

#include <vector>

#include "app/ToviAppBase.h"
#include "platform/FakeMessageBox.h"
#include "platform/FakeWindow.h"
#include "app/AppD3DDevice.h"
#include "render/D3DInterface.h"
#include "render/DeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "ui/widgets/WidgetManager.h"

namespace {

TEST(AppD3DDeviceTest, TheFramePresentsRealFramesAndRebuildsTheDevice) {
    ToviAppBase app;
    app.Screen().width = 32;
    app.Screen().height = 24;
    platform::FakeWindow window;
    ASSERT_TRUE(window.Create(platform::WindowSpec{}));
    window.placement = {0, 0, 32, 24};
    std::unique_ptr<AppDevice> device = MakeD3DAppDevice(app);
    ASSERT_EQ(device->InitDevice(window, true, false), AppDevice::kOk);
    ASSERT_NE(device->GetDrawBuffer(), nullptr);
    EXPECT_GE(device->GetRefreshRate(), 60);
    EXPECT_FALSE(device->RefreshRateExact()) << "its presents do not wait for the display";

    // A new draw buffer is transparent black, as every draw of the widgets starts.
    const int before = window.presents;
    ASSERT_TRUE(device->Present());
    EXPECT_GT(window.presents, before);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(device->CaptureScreen(pixels, w, h));
    ASSERT_EQ(w, 32);
    EXPECT_EQ(pixels[static_cast<size_t>(12 * 32 + 16)], 0u);

    // What is drawn into the buffer reaches the screen.
    {
        Graphics g(device->GetDrawBuffer());
        g.SetDrawMode(DrawMode::Copy);
        g.SetColor(Color(0x20, 0x24, 0x2C, 255));
        g.FillRect(0, 0, 32, 24);
    }
    ASSERT_TRUE(device->Present());
    ASSERT_TRUE(device->CaptureScreen(pixels, w, h));
    EXPECT_EQ(pixels[static_cast<size_t>(12 * 32 + 16)], 0xFF20242Cu);

    // The frame's rebuild after a loss: release, then make the device again, with a new buffer.
    gD3DInterface->Device()->SimulateDeviceLoss();
    EXPECT_FALSE(device->Present());
    device->ReleaseDeviceObjects();
    ASSERT_EQ(device->InitDevice(window, true, false), AppDevice::kOk);
    EXPECT_TRUE(device->Present());
    ASSERT_TRUE(device->CaptureScreen(pixels, w, h));
    EXPECT_EQ(pixels[0], 0u);
}

// Full screen on a display of another shape the picture is stretched and letterboxed: a pointer
// in the window's pixels reaches the widgets at the place of the picture under it.
TEST(AppD3DDeviceTest, PointerPositionsFollowThePictureOnTheScreen) {
    ToviAppBase app;
    app.Screen().width = 32;
    app.Screen().height = 24;
    app.SetWidgetManager(std::make_unique<WidgetManager>(&app));
    std::unique_ptr<AppDevice> device = MakeD3DAppDevice(app);
    auto* host = dynamic_cast<DeviceHost*>(device.get());
    ASSERT_NE(host, nullptr);
    // The draw buffer, then where it lands in the window.
    host->SetScreenMapping(Rect(0, 0, 32, 24), Rect(0, 4, 40, 30));
    int x = 0, y = 0;
    app.GetWidgetManager()->WindowToScreen(20, 19, x, y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 12);
    app.GetWidgetManager()->WindowToScreen(40, 34, x, y);
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 24);
}

// A shader that does not compile reaches the player in the application's box, without a caption.
TEST(AppD3DDeviceTest, AShaderCompileErrorIsShownInTheApplicationsBox) {
    ToviAppBase app;
    app.Screen().width = 32;
    app.Screen().height = 24;
    auto box = std::make_unique<platform::FakeMessageBox>();
    platform::FakeMessageBox* seen = box.get();
    app.SetMessageBox(std::move(box));
    platform::FakeWindow window;
    ASSERT_TRUE(window.Create(platform::WindowSpec{}));
    std::unique_ptr<AppDevice> device = MakeD3DAppDevice(app);
    ASSERT_EQ(device->InitDevice(window, true, false), AppDevice::kOk);
    ShaderProgram broken("broken", "float4 PS(float4 c : COLOR0) : COLOR { return ; }\n");
    ShowPendingShaderErrors();
    ASSERT_EQ(seen->texts.size(), 1u);
    EXPECT_NE(seen->texts[0].find(L"line 1"), std::wstring::npos);
    EXPECT_EQ(seen->titles[0], L"");
}

}  // namespace
