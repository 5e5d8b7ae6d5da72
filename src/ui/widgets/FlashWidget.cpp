#include "ui/widgets/FlashWidget.h"

FlashWidget::FlashWidget(int x, int y, const std::string& movie, int width, int height, bool loop)
    : DynamicWidget(x, y, nullptr, 1.0f), m_path("flash/" + movie + ".swf"), m_loop(loop) {
    Resize(float(x), float(y), width < 0 ? 0 : width, height < 0 ? 0 : height);
}
