#pragma once
// Draws a widget tree over a plain background into the device layer's draw buffer, presents it and
// reads the screen back: the picture golden tests of the widget layer compare. For suites that link ui.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/D3DInterface.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/widgets/WidgetManager.h"

inline std::vector<uint32_t> DrawWidgetsAndCapture(D3DInterface& di, WidgetManager& manager, uint32_t background,
                                                   int width, int height) {
    ImageSurface* buffer = di.GetDrawBuffer();
    manager.SetDrawImage(buffer);
    {
        Graphics g(buffer);
        g.SetDrawMode(DrawMode::Copy);
        g.SetColor(Color::FromPackedArgb(background));
        g.FillRect(0, 0, width, height);
        g.SetDrawMode(DrawMode::Normal);
        manager.DrawTo(&g);
    }
    EXPECT_TRUE(di.Present());
    std::unique_ptr<ImageSurface> shot(di.CaptureScreen());
    const uint32_t* bits = shot ? shot->GetBits() : nullptr;
    if (!bits) return {};
    return std::vector<uint32_t>(bits, bits + size_t(width) * size_t(height));
}
