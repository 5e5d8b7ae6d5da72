#include "render/DeviceHost.h"

#include "platform/sw3d/Direct3D.h"

platform::sw3d::Direct3D* DeviceHost::CreateDirect3D() { return platform::sw3d::CreateDirect3D(32); }
