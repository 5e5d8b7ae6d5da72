/*
 * Keeps a colour table that grows on demand, and draws a plain filled rectangle. The rectangle is
 * filled directly until its pixels are asked for; from then on a generated image takes the place
 * of the fill and the base class draws it.
 */
#include "ui/widgets/RectWidget.h"

#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/widgets/TextWidgets.h"

void ColorWidget::SetColor(int index, const Color& color) {
    if (index < 0) return;
    // Setting index 7 in a table of 5 also creates entries 5 and 6 with default colours.
    if (static_cast<size_t>(index) >= m_colors.size()) m_colors.resize(static_cast<size_t>(index) + 1);
    m_colors[static_cast<size_t>(index)] = color;
    RequestRedraw();
}

void ColorWidget::ResetColors() {
    m_colors.clear();
    static const Color kDefaults[] = {Color(255, 255, 255, 255), Color(0, 0, 0, 255), Color(0, 0, 0, 255),
                                      Color(0, 0, 0, 255), Color(255, 255, 255, 255)};
    for (const Color& c : kDefaults) m_colors.push_back(c);
    RequestRedraw();
}

const Color& ColorWidget::GetColor(int index) const {
    // Static because a reference is returned; an index outside the table gives this fully
    // transparent colour.
    static const Color kNone(0, 0, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= m_colors.size()) return kNone;
    return m_colors[static_cast<size_t>(index)];
}

RectWidget::RectWidget(const Color& color, int x, int y, int width, int height)
    : DynamicWidget(x, y, nullptr, 1.0f), m_color(color) {
    Resize(float(x), float(y), width, height);
}

void RectWidget::Draw(Graphics* g) {
    if (GetImage()) {
        DynamicWidget::Draw(g);
        return;
    }
    DrawOverBright(*this, g, false, [&](const Color& c) {
        g->SetColor(c * m_color);
        g->FillRect(0, 0, GetWidth(), GetHeight());
    });
}

ImageSurface* RectWidget::GetImageSurface() {
    // An existing image is kept, and a rectangle without area gets no surface made.
    if (!GetImage() && GetWidth() > 0 && GetHeight() > 0) {
        auto* surface = new ImageSurface();
        surface->Create(GetWidth(), GetHeight());
        {
            Graphics g(surface);
            g.SetDrawMode(DrawMode::Copy);
            // Only the fill colour goes into the pixels, not the widget's colour factors.
            g.SetColor(m_color);
            g.FillRect(0, 0, GetWidth(), GetHeight());
        }
        SetOwnedImage(surface);
    }
    return DynamicWidget::GetImageSurface();
}
