/*
 * Default host behaviour that reaches the software 3D library and stdio, kept out of the header.
 */
#include "render/DeviceHost.h"

#include <cstdio>

#include "platform/sw3d/Direct3D.h"

platform::sw3d::Direct3D* DeviceHost::CreateDirect3D() { return platform::sw3d::CreateDirect3D(32); }

void DeviceHost::ShowMessage(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
