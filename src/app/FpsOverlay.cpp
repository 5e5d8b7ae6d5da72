/*
 * Keeps a small off-screen image with one line of text and copies it onto the frame. The prepare
 * methods create the font and image when needed and redraw the text; Draw only copies what was
 * prepared last, and does nothing while there is no image. Release drops both, and the next
 * prepare call makes them again.
 */
#include "app/FpsOverlay.h"

#include <cmath>

#include "core/StringUtil.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/SysFont.h"

namespace {

constexpr int kImageWidth = 50;
constexpr int kMargin = 10;
constexpr double kRatePeriodMs = 1000;

}  // namespace

FpsOverlay::FpsOverlay() = default;
FpsOverlay::~FpsOverlay() { Release(); }

void FpsOverlay::Release() {
    m_image.reset();
    m_font.reset();
}

bool FpsOverlay::Make() {
    if (!m_font) m_font = std::make_unique<SysFont>("Tahoma", 8);
    if (!m_image) {
        m_image = std::make_unique<ImageSurface>(false);
        m_image->Create(kImageWidth, static_cast<int>(m_font->GetHeight()) + 4);
    }
    return m_image->GetWidth() > 0;
}

void FpsOverlay::PrepareFrameRate() {
    if (!Make()) return;
    ++m_frames;
    if (!m_timer.IsRunning()) m_timer.Start();
    const double elapsed = m_timer.GetElapsedMs();
    // A reset skips the wait, so its 0 is shown with the very next frame.
    if (!m_resetRequested && elapsed < kRatePeriodMs) return;
    // Divides by the time really elapsed, since the period ends on a frame and not at exactly 1000
    // ms: 61 frames in 1017 ms show as 60.
    m_shownRate = m_resetRequested || elapsed <= 0 ? 0 : static_cast<int>(std::lround(m_frames * 1000.0 / elapsed));
    m_resetRequested = false;
    m_frames = 0;
    m_timer.Start();
    Redraw(NarrowToWide(NarrowFormat("FPS: %d", m_shownRate)));
}

void FpsOverlay::PreparePointer(int x, int y) {
    if (!Make()) return;
    Redraw(NarrowToWide(NarrowFormat("%d,%d", x, y)));
}

void FpsOverlay::Redraw(const std::wstring& text) {
    m_text = text;
    Graphics g(m_image.get());
    g.SetDrawMode(DrawMode::Copy);
    g.SetColor(Color::Black);
    // The image is reused, so without this fill the old text would show through the new.
    g.FillRect(0, 0, m_image->GetWidth(), m_image->GetHeight());
    g.SetDrawMode(DrawMode::Normal);
    g.SetColor(Color::White);
    g.SetFont(m_font.get());
    g.DrawString(text, 2, static_cast<int>(m_font->GetAscent()));
}

void FpsOverlay::Draw(ImageSurface* buffer, int width, int height) {
    if (!buffer || !m_image) return;
    Graphics g(buffer);
    g.SetDrawMode(DrawMode::Copy);
    // For a buffer 640 wide and an image 50 wide, the left edge lands at 640 - 50 - 10 = 580.
    g.DrawImageCel(m_image.get(), 0, float(width - m_image->GetWidth() - kMargin),
                   float(height - m_image->GetHeight() - kMargin));
}
