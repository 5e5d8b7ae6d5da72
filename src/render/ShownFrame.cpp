#include "render/ShownFrame.h"

#include <cstring>

namespace d3d = platform::sw3d;

namespace {

size_t RowBytes(const d3d::Surface& s) { return static_cast<size_t>(s.Width()) * static_cast<size_t>(s.BytesPerPixel()); }

}  // namespace

bool ShownFrame::SamePixels(const d3d::Surface& source) const {
    const size_t row = RowBytes(source);
    if (m_pixels.size() != row * static_cast<size_t>(source.Height())) return false;
    for (int y = 0; y < source.Height(); ++y)
        if (std::memcmp(m_pixels.data() + row * static_cast<size_t>(y), source.Bits() + static_cast<size_t>(y) * source.Pitch(),
                        row) != 0)
            return false;
    return true;
}

bool ShownFrame::Holds(const d3d::Surface& source, const d3d::Surface& screen) {
    if (&source != m_source || &screen != m_screen || screen.Version() != m_screenVersion) return false;
    if (source.Version() == m_sourceVersion) return true;
    if (!SamePixels(source)) return false;
    m_sourceVersion = source.Version();
    return true;
}

void ShownFrame::Note(const d3d::Surface& source, const d3d::Surface& screen) {
    if (&source != m_source || source.Version() != m_sourceVersion) {
        const size_t row = RowBytes(source);
        m_pixels.resize(row * static_cast<size_t>(source.Height()));
        for (int y = 0; y < source.Height(); ++y)
            std::memcpy(m_pixels.data() + row * static_cast<size_t>(y), source.Bits() + static_cast<size_t>(y) * source.Pitch(),
                        row);
        m_source = &source;
        m_sourceVersion = source.Version();
    }
    m_screen = &screen;
    m_screenVersion = screen.Version();
}

void ShownFrame::Forget() {
    m_source = m_screen = nullptr;
    m_pixels = {};
}
