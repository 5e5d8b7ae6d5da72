#include "app/AppD3DDevice.h"

#include <vector>

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "app/ConfigStats.h"
#include "app/ToviAppBase.h"
#include "app/WidgetRoot.h"
#include "platform/Cursor.h"
#include "platform/Window.h"
#include "platform/sw3d/PresentSink.h"
#include "render/BlendShaderTable.h"
#include "render/D3DInterface.h"
#include "render/ImageSurface.h"

bool WindowPresentSink::Show(const uint32_t* pixels, int width, int height, int pitch) {
    if (!window) return true;  // no window yet: nothing to show, nothing lost
    const platform::ScreenRect placement = window->GetPlacement();
    const platform::ScreenRect target{0, 0, placement.width > 0 ? placement.width : width,
                                      placement.height > 0 ? placement.height : height};
    return window->Present(pixels, width, height, pitch / 4, target);
}

namespace {

class AppD3DDevice final : public AppDevice, public DeviceHost {
public:
    explicit AppD3DDevice(ToviAppBase& app) : m_app(app), m_d3d(std::make_unique<D3DInterface>(*this)) {}

    // AppDevice.
    int InitDevice(platform::Window& window, bool windowed, bool stretch) override {
        m_window = &window;
        m_sink.window = &window;
        if (m_d3d->IsReady() || m_d3d->Device()) m_d3d->Cleanup();
        // A new draw buffer is transparent black, as every draw of the widgets starts: what no
        // widget paints shows black, before the first draw as after it.
        return m_d3d->Init(nullptr, windowed, stretch);
    }
    int GetRefreshRate() const override { return m_d3d->RefreshRate(); }
    // The software device shows its picture at once, without waiting for the display's refresh:
    // ticks paced by its presents would run the game as fast as it draws.
    bool RefreshRateExact() const override { return false; }
    bool Present() override { return m_d3d->Present(); }
    void ReleaseDeviceObjects() override { m_d3d->Cleanup(); }
    void Flush() override { m_d3d->Flush(false); }
    ImageSurface* GetDrawBuffer() override { return m_d3d->GetDrawBuffer(); }
    double GetPresentationRatio() const override {
        return m_app.GetWidth() > 0 ? double(m_d3d->PresentRect().width) / double(m_app.GetWidth()) : 1.0;
    }
    bool DesktopHasAppShape() const override { return m_d3d->DesktopHasRequestedShape(); }
    bool CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height) override {
        std::unique_ptr<ImageSurface> shot(m_d3d->CaptureScreen());
        const uint32_t* bits = shot ? shot->GetBits() : nullptr;
        if (!bits) return false;
        width = shot->GetWidth();
        height = shot->GetHeight();
        pixels.assign(bits, bits + static_cast<size_t>(width) * static_cast<size_t>(height));
        return true;
    }
    void SetCursorPosition(int x, int y) override { m_d3d->SetCursorPosition(x, y); }
    bool SetCursorImage(const void* image) override {
        auto* img = static_cast<Image*>(const_cast<void*>(image));
        if (img == m_cursorImage) return false;
        m_cursorImage = img;
        m_d3d->SetCursorImage(img);
        return true;
    }
    bool DrawsCursorItself() const override { return m_cursorImage && m_d3d->IsSoftwareCursor(); }
    // A hardware cursor is the desktop's own pointer showing the image: the frame must not hide it.
    bool HasHardwareCursor() const override { return false; }

    // DeviceHost.
    int AppWidth() const override { return m_app.GetWidth(); }
    int AppHeight() const override { return m_app.GetHeight(); }
    void ClientSize(void*, int& width, int& height) const override {
        const platform::ScreenRect r = m_window ? m_window->GetPlacement() : platform::ScreenRect{};
        width = r.width > 0 ? r.width : m_app.GetWidth();
        height = r.height > 0 ? r.height : m_app.GetHeight();
    }
    bool IsMinimized() const override { return m_window && m_window->IsMinimized(); }
    bool SuppressPresent() const override { return m_app.IsPresentSuppressed(); }
    bool FindCursorHotSpot(const Image& image, int& x, int& y) const override {
        const auto& spots = GetCursorHotSpots();
        const auto it = spots.find(image.m_name);
        if (it == spots.end()) return false;
        x = it->second.first;
        y = it->second.second;
        return true;
    }
    void WriteRegistryString(const std::string& key, const std::string& value) override {
        // Through the application, which writes nothing while it has no registry key.
        (void)m_app.WriteRegistryString(key, value);  // a store that cannot be written loses only the note
    }
    // Pointer positions arrive in the window's pixels: where the picture is stretched or
    // letterboxed, they are mapped back onto the draw buffer.
    void SetScreenMapping(const Rect& source, const Rect& dest) override {
        if (WidgetRoot* widgets = m_app.GetWidgetManager()) widgets->SetScreenMapping(source, dest);
    }
    void DebugPrint(const std::string& text) override { OutputDebugText(text); }
    // Through the application's box: a window's box with a display, stderr without one.
    void ShowMessage(const std::string& text) override { (void)m_app.ShowMessageBox(text, ""); }
    // The game application keeps the blend shaders; a bare frame has none.
    ShaderProgram* BlendShader(DrawMode mode) const override {
        const auto* table = dynamic_cast<const BlendShaderTable*>(&m_app);
        return table ? table->BlendShader(mode) : nullptr;
    }
    platform::sw3d::PresentSink* PresentSink() override { return &m_sink; }
    platform::Cursors* Cursors() override {
        if (!m_cursors) m_cursors = platform::MakeCursors();
        return m_cursors.get();
    }

private:
    ToviAppBase& m_app;
    platform::Window* m_window = nullptr;
    WindowPresentSink m_sink;
    std::unique_ptr<platform::Cursors> m_cursors;
    Image* m_cursorImage = nullptr;
    std::unique_ptr<D3DInterface> m_d3d;  // last member: its surfaces go before the sink and host state
};

}  // namespace

std::unique_ptr<AppDevice> MakeD3DAppDevice(ToviAppBase& app) { return std::make_unique<AppD3DDevice>(app); }
