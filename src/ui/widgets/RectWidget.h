#pragma once
#include <vector>

#include "core/Color.h"
#include "ui/widgets/DynamicWidget.h"

// A widget with a growable table of colours; the edit field's colours live here.
class ColorWidget : public Widget {
public:
    ColorWidget() = default;
    void SetColor(int index, const Color& color);
    // Entries 0 to 4: white, black, black, black, white, all opaque.
    void ResetColors();
    const Color& GetColor(int index) const;
    size_t GetColorCount() const { return m_colors.size(); }

private:
    std::vector<Color> m_colors;
};

// A filled rectangle in its own colour times the widget's colour factors.
class RectWidget : public DynamicWidget {
public:
    RectWidget(const Color& color, int x, int y, int width, int height);
    void Draw(Graphics* g) override;
    // Pixels for masks and shaders: a surface filled with the colour becomes the rect's own image.
    ImageSurface* GetImageSurface() override;
    const Color& GetFillColor() const { return m_color; }

private:
    Color m_color;
};
