// The property tables of the widgets scripts see: every row holds to what it declares.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/ImageSurface.h"
#include "support/PropertyRows.h"
#include "ui/script/AnimationWidget.h"
#include "ui/widgets/DynamicWidget.h"

namespace {

TEST(PropertyRowsTest, EveryWidgetHoldsToItsRows) {
    ImageSurface image;
    const uint32_t pixels[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    image.SetBits(pixels, 2, 1, true);
    image.m_columns = 2;
    {
        SCOPED_TRACE("DynamicWidget");
        DynamicWidget widget(3, 4, &image, 1.0f);
        ExpectPropertyRowsHold(widget);
    }
    {
        SCOPED_TRACE("AnimationWidget");
        AnimationWidget widget(0, 0, nullptr, 1.0f);
        ExpectPropertyRowsHold(widget);
    }
    SCOPED_TRACE("Image");
    ExpectPropertyRowsHold(static_cast<Image&>(image));
}

}  // namespace
