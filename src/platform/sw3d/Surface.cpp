/*
 * Creates pixel buffers, enters them in the shared device statistics and lends them out for direct
 * access. A surface with a container leaves both its lifetime and its statistics to that texture;
 * a standalone one counts its own references and adds and removes its own figures. A lock flushes
 * the shared state first, and a second lock is refused until UnlockRect has run.
 */
#include "platform/sw3d/Surface.h"

#include "platform/sw3d/Texture.h"

namespace platform::sw3d {

int Surface::BytesPerPixelOf(Format format) {
    switch (format) {
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8: return 4;
    case kFormatA4R4G4B4: return 2;
    case kFormatD24S8: return 1;  // the stencil byte only
    default: return 0;
    }
}

Surface* Surface::Create(std::shared_ptr<DeviceShared> shared, const SurfaceDesc& desc, Texture* container) {
    if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384) return nullptr;
    // Zero bytes per pixel marks a format that no buffer can be made for.
    if (BytesPerPixelOf(desc.format) == 0) return nullptr;
    return new Surface(std::move(shared), desc, container);
}

Surface::Surface(std::shared_ptr<DeviceShared> shared, const SurfaceDesc& desc, Texture* container)
    : m_shared(std::move(shared)), m_desc(desc), m_container(container), m_bytesPerPixel(BytesPerPixelOf(desc.format)) {
    // Rows start 16-byte aligned, as vector loads like them; pitch is what a lock reports.
    m_pitch = (static_cast<int>(desc.width) * m_bytesPerPixel + 15) & ~15;
    m_bits.assign(static_cast<size_t>(m_pitch) * desc.height, 0);
    if (!m_container) Count(+1);
}

Surface::~Surface() {
    if (!m_container) {
        // The flush comes while m_bits still exists, since members are destroyed only after this
        // body.
        m_shared->Flush();
        Count(-1);
    }
}

void Surface::Count(int sign) {
    std::lock_guard lock(m_shared->mutex);
    DeviceStats& s = m_shared->stats;
    // Row padding counts: 5 by 4 pixels of kFormatA4R4G4B4 have a pitch of 16 and count 64 bytes.
    const int64_t bytes = static_cast<int64_t>(sign) * m_pitch * m_desc.height;
    switch (m_desc.format) {
    case kFormatA8R8G8B8: s.surfacesA8R8G8B8 += sign; s.surfaceBytesA8R8G8B8 += bytes; break;
    case kFormatA4R4G4B4: s.surfacesA4R4G4B4 += sign; s.surfaceBytesA4R4G4B4 += bytes; break;
    default: s.surfacesOther += sign; s.surfaceBytesOther += bytes; break;
    }
}

uint32_t Surface::AddRef() { return m_container ? m_container->AddRef() : RefCounted::AddRef(); }

uint32_t Surface::Release() { return m_container ? m_container->Release() : RefCounted::Release(); }

Result Surface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
    if (!locked || m_locked || IsDepthStencil()) return kErrInvalidCall;
    Rect r{0, 0, static_cast<int32_t>(m_desc.width), static_cast<int32_t>(m_desc.height)};
    if (rect) {
        // Right and bottom are exclusive; an empty, inverted or overhanging rectangle is refused,
        // not clipped.
        if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return kErrInvalidCall;
        r = *rect;
    }
    m_shared->Flush();
    m_locked = true;
    // The version rises before the caller writes; UnlockRect does not raise it again.
    if (!(flags & kLockReadOnly)) Touch();
    locked->pitch = m_pitch;
    // With 4-byte pixels and a pitch of 32, left 3 and top 2 give byte 76.
    locked->bits = Row(r.top) + static_cast<size_t>(r.left) * m_bytesPerPixel;
    return kOk;
}

Result Surface::UnlockRect() {
    if (!m_locked) return kErrInvalidCall;
    m_locked = false;
    return kOk;
}

}  // namespace platform::sw3d
