/*
 * Wraps a single surface as a texture and shares one reference count with it: the surface forwards
 * AddRef and Release here, so holding either keeps both alive. A level index other than 0 is
 * refused.
 */
#include "platform/sw3d/Texture.h"

namespace platform::sw3d {

Texture* Texture::Create(std::shared_ptr<DeviceShared> shared, const SurfaceDesc& levelDesc) {
    Texture* t = new Texture(std::move(shared), levelDesc);
    if (!t->m_level) {
        // Count has not run yet, and the destructor likewise skips the flush and the statistics
        // when there is no level.
        t->Release();
        return nullptr;
    }
    t->Count(+1);
    return t;
}

// The level gets m_shared, not the moved-from parameter, so m_shared must stay declared before
// m_level.
Texture::Texture(std::shared_ptr<DeviceShared> shared, const SurfaceDesc& levelDesc)
    : m_shared(std::move(shared)), m_level(Surface::Create(m_shared, levelDesc, this)) {}

Texture::~Texture() {
    if (!m_level) return;
    m_shared->Flush();
    Count(-1);
    // The level forwards its count to us; drop it as a plain object.
    static_cast<RefCounted*>(m_level)->RefCounted::Release();
}

void Texture::Count(int sign) {
    std::lock_guard lock(m_shared->mutex);
    DeviceStats& s = m_shared->stats;
    // Leaves out row padding, unlike Surface::Count: 5 by 4 pixels of 2 bytes give 40.
    const int64_t bytes = static_cast<int64_t>(sign) * m_level->Width() * m_level->Height() * m_level->BytesPerPixel();
    if (m_level->GetFormat() == kFormatA4R4G4B4) {
        s.texturesA4R4G4B4 += sign;
        s.textureBytesA4R4G4B4 += bytes;
    } else {
        s.texturesA8R8G8B8 += sign;
        s.textureBytesA8R8G8B8 += bytes;
    }
}

Result Texture::GetSurfaceLevel(uint32_t level, Surface** surface) {
    if (level != 0 || !surface) return kErrInvalidCall;
    // The caller owes one Release, on the surface or the texture alike.
    AddRef();
    *surface = m_level;
    return kOk;
}

Result Texture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) const {
    if (level != 0 || !desc) return kErrInvalidCall;
    *desc = m_level->GetDesc();
    return kOk;
}

Result Texture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
    if (level != 0) return kErrInvalidCall;
    return m_level->LockRect(locked, rect, flags);
}

Result Texture::UnlockRect(uint32_t level) {
    if (level != 0) return kErrInvalidCall;
    return m_level->UnlockRect();
}

}  // namespace platform::sw3d
