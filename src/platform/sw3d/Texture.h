/*
 * Declares a texture that owns one surface and passes locks and descriptions through to it, with
 * both living under the texture's reference count.
 */
#pragma once
#include <memory>

#include "platform/sw3d/Surface.h"

namespace platform::sw3d {

// A texture of one level (the callers never ask for mipmaps).
class Texture final : public RefCounted {
public:
    static Texture* Create(std::shared_ptr<DeviceShared> shared, const SurfaceDesc& levelDesc);

    Result GetSurfaceLevel(uint32_t level, Surface** surface);
    Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const;
    Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
    Result UnlockRect(uint32_t level);
    uint32_t GetLevelCount() const { return 1; }

    // Adds no reference, unlike GetSurfaceLevel, so the pointer holds only while the texture
    // lives.
    Surface* Level() const { return m_level; }

private:
    Texture(std::shared_ptr<DeviceShared> shared, const SurfaceDesc& levelDesc);
    ~Texture() override;
    void Count(int sign);

    std::shared_ptr<DeviceShared> m_shared;
    // Not null once Create has handed the texture out.
    Surface* m_level;
};

}  // namespace platform::sw3d
