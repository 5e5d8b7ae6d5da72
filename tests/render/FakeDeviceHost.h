/*
 * Stands in for the application around the renderer: it answers questions about size, cursors and
 * shaders from plain public fields, and keeps whatever the renderer reports. A test fills in the
 * answers before the code under test asks, above all the adapter, which CreateDirect3D passes on
 * as it stands at the call. Afterwards the test reads the recordings and the presented frames back
 * from the same object.
 */
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/FakeCursors.h"
#include "platform/sw3d/Direct3D.h"
#include "platform/sw3d/PresentSink.h"
#include "render/DeviceHost.h"
#include "render/Image.h"

// A device host with a chosen adapter, frames kept in memory, the registry writes and messages
// recorded, and a blend-shader table of the test's choosing.
class FakeDeviceHost final : public DeviceHost {
public:
    FakeDeviceHost(int width, int height) : width(width), height(height) {
        adapter.desktopWidth = 64;
        adapter.desktopHeight = 48;
        // The current mode is also the single listed mode and has the desktop's size, so a test
        // that changes one of the three usually has to change the others.
        adapter.current = {64, 48, 60, platform::sw3d::kFormatX8R8G8B8};
        adapter.modes = {{64, 48, 60, platform::sw3d::kFormatX8R8G8B8}};
        adapter.caps.maxTextureWidth = adapter.caps.maxTextureHeight = 4096;
        adapter.caps.maxTextureAspectRatio = 4096;
        adapter.caps.maxTextureBlendStages = 8;
        adapter.caps.maxSimultaneousTextures = 2;
        adapter.caps.pixelShaderVersion = platform::sw3d::kPixelShaderVersion20;
        adapter.caps.vertexShaderVersion = platform::sw3d::kVertexShaderVersion20;
    }

    int AppWidth() const override { return width; }
    int AppHeight() const override { return height; }
    void ClientSize(void*, int& w, int& h) const override {
        // Zero means "as large as the application", and each axis falls back alone: with width 64
        // and clientWidth 80 the answer is 80, with clientWidth 0 it is 64.
        w = clientWidth ? clientWidth : width;
        h = clientHeight ? clientHeight : height;
    }
    bool IsMinimized() const override { return minimized; }
    void SetFrameRate(int hz) override { frameRate = hz; }
    bool FindCursorHotSpot(const Image& image, int& x, int& y) const override {
        // The first entry with the image's name wins. Without a match x and y keep the caller's
        // values, so the result has to be tested before they are used.
        for (const auto& [name, spot] : hotSpots)
            if (name == image.m_name) {
                x = spot.first;
                y = spot.second;
                return true;
            }
        return false;
    }
    void WriteRegistryString(const std::string& key, const std::string& value) override {
        registry.emplace_back(key, value);
    }
    void SetScreenMapping(const Rect& source, const Rect& dest) override {
        mappedSource = source;
        mappedDest = dest;
    }
    void DebugPrint(const std::string& text) override { log += text; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    ShaderProgram* BlendShader(DrawMode mode) const override {
        // A lookup with find leaves the table as it was; a mode that the test did not enter yields
        // null.
        const auto it = blendShaders.find(mode);
        return it == blendShaders.end() ? nullptr : it->second;
    }
    platform::sw3d::Direct3D* CreateDirect3D() override { return platform::sw3d::CreateDirect3D(adapter); }
    // The sink and the cursors are members, so these two pointers hold only as long as the host
    // lives.
    platform::sw3d::PresentSink* PresentSink() override { return &sink; }
    platform::Cursors* Cursors() override { return &cursors; }

    int width, height;
    int clientWidth = 0, clientHeight = 0;
    bool minimized = false;
    int frameRate = 0;
    platform::sw3d::AdapterConfig adapter;
    platform::sw3d::MemorySink sink;
    platform::FakeCursors cursors;
    std::vector<std::pair<std::wstring, std::pair<int, int>>> hotSpots;
    std::vector<std::pair<std::string, std::string>> registry;
    std::vector<std::string> messages;
    std::map<DrawMode, ShaderProgram*> blendShaders;
    Rect mappedSource, mappedDest;
    std::string log;
};
