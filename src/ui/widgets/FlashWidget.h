#pragma once
#include <memory>
#include <string>

#include "media/FlashPlayer.h"
#include "render/ImageSurface.h"
#include "ui/widgets/DynamicWidget.h"

// The host of a movie "flash/<name>.swf": a surface of the movie's size as the widget's image,
// into which the player draws each frame. No movie player exists on this platform, so the surface
// stays empty and the movie never plays.
class FlashWidget : public DynamicWidget, public FlashListener {
public:
    // A width or height of 0 or less makes a 1 x 1 surface.
    FlashWidget(int x, int y, const std::string& movie, int width, int height, bool loop);
    ~FlashWidget() override;

    // Redrawn every update; a looping movie that stopped starts again.
    void Update() override;
    // The movie plays on.
    int OwnQuietTicks() const override { return 0; }
    void Draw(Graphics* g) override;
    bool IsAnimating() const override;

    FlashPlayer& GetPlayer() { return *m_player; }
    bool IsLooping() const { return m_loop; }

private:
    ImageSurface m_surface;
    std::unique_ptr<FlashPlayer> m_player;
    bool m_loop;
};
