#pragma once
#include <string>

#include "ui/widgets/DynamicWidget.h"

// The host of a movie. No movie player exists on this platform: the widget takes the movie's
// size, shows nothing and never plays.
class FlashWidget : public DynamicWidget {
public:
    FlashWidget(int x, int y, const std::string& movie, int width, int height, bool loop);

    void Draw(Graphics* g) override {}
    bool IsAnimating() const override { return DynamicWidget::IsAnimating(); }
    const std::string& GetMoviePath() const { return m_path; }
    bool IsLooping() const { return m_loop; }

private:
    std::string m_path;
    bool m_loop;
};
