/*
 * Records the address and version of a source and a screen surface and later compares all four;
 * Forget nulls the addresses, which no real surface can match.
 */
#include "render/ShownFrame.h"

namespace d3d = platform::sw3d;

bool ShownFrame::Holds(const d3d::Surface& source, const d3d::Surface& screen) const {
    return &source == m_source && &screen == m_screen && source.Version() == m_sourceVersion &&
           screen.Version() == m_screenVersion;
}

void ShownFrame::Note(const d3d::Surface& source, const d3d::Surface& screen) {
    m_source = &source;
    m_sourceVersion = source.Version();
    m_screen = &screen;
    m_screenVersion = screen.Version();
}

void ShownFrame::Forget() { m_source = m_screen = nullptr; }
