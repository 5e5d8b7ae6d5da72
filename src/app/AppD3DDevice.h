#pragma once
#include <memory>

#include "app/AppDevice.h"
#include "platform/sw3d/PresentSink.h"
#include "render/DeviceHost.h"

class D3DInterface;
class ToviAppBase;
namespace platform {
class Registry;
}

// Frames go to a window, which scales the back buffer into its client area.
class WindowPresentSink final : public platform::sw3d::PresentSink {
public:
    bool Show(const uint32_t* pixels, int width, int height, int pitch) override;
    platform::Window* window = nullptr;
};

// The application frame's device: the 3D device layer, presenting through the application's window.
std::unique_ptr<AppDevice> MakeD3DAppDevice(ToviAppBase& app);
