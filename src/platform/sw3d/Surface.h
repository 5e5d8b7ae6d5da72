#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sw3d/DeviceShared.h"
#include "platform/sw3d/RefCounted.h"
#include "platform/sw3d/Types.h"

namespace platform::sw3d {

class Texture;

// One 2D pixel buffer: a texture level, a render target, a system-memory surface, the back buffer or a
// depth-stencil buffer (of which only the 8-bit stencil is kept: depth is never enabled).
class Surface final : public RefCounted {
public:
    static Surface* Create(std::shared_ptr<DeviceShared> shared, const SurfaceDesc& desc, Texture* container);

    uint32_t AddRef() override;
    uint32_t Release() override;

    SurfaceDesc GetDesc() const { return m_desc; }
    Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags);
    Result UnlockRect();

    // Raw access for the device and the rasterizer.
    int Width() const { return static_cast<int>(m_desc.width); }
    int Height() const { return static_cast<int>(m_desc.height); }
    int Pitch() const { return m_pitch; }
    Format GetFormat() const { return m_desc.format; }
    int BytesPerPixel() const { return m_bytesPerPixel; }
    uint8_t* Bits() { return m_bits.data(); }
    const uint8_t* Bits() const { return m_bits.data(); }
    uint8_t* Row(int y) { return m_bits.data() + static_cast<size_t>(y) * m_pitch; }
    bool IsDepthStencil() const { return m_desc.format == kFormatD24S8; }
    bool IsLocked() const { return m_locked; }

    // Raised at every write through the device or a lock, so a presenter can skip an unchanged frame.
    uint64_t Version() const { return m_version; }
    void Touch() { ++m_version; }
    // Says that every texel's alpha is 255 as the surface is now; any later write (which raises the
    // version) takes it back. Drawing over in a colour of alpha 255 then copies the texels.
    void MarkOpaque() { m_opaqueVersion = m_version; }
    bool IsOpaque() const { return m_opaqueVersion == m_version && m_desc.format == kFormatA8R8G8B8; }

    static int BytesPerPixelOf(Format format);

private:
    Surface(std::shared_ptr<DeviceShared> shared, const SurfaceDesc& desc, Texture* container);
    ~Surface() override;
    void Count(int sign);

    std::shared_ptr<DeviceShared> m_shared;
    SurfaceDesc m_desc;
    Texture* m_container;  // not owned: a level lives and dies with its texture
    int m_bytesPerPixel;
    int m_pitch;
    std::vector<uint8_t> m_bits;
    uint64_t m_version = 0;
    uint64_t m_opaqueVersion = ~uint64_t{0};
    bool m_locked = false;
};

}  // namespace platform::sw3d
