#pragma once
#include <memory>

#include "app/AppDevice.h"
#include "render/DeviceHost.h"

class D3DInterface;
class ToviAppBase;
namespace platform {
class Registry;
}

// The application frame's device: the 3D device layer, presenting through the application's window.
std::unique_ptr<AppDevice> MakeD3DAppDevice(ToviAppBase& app);
