#pragma once
#include <string>

#include "core/Rect.h"
#include "ui/Menu.h"

// A start-up screen showing one still picture, decoded from its file and fitted to the screen. It
// hands over to the next start-up screen after 400 ticks, or on a left click once it has been up
// for 100; a file that gives no picture hands over as soon as the screen is shown.
class DistributorScreen : public Menu {
public:
    static constexpr int kShowTicks = 400;
    static constexpr int kClickableAfterTicks = 100;

    // The file is named as the image readers take it: without an extension every known format is
    // tried.
    explicit DistributorScreen(const std::string& fileName);

    // Where a picture of the image's size goes on the screen: its shape kept, bars at the sides
    // (pillarbox) or above and below (letterbox), or the whole screen when the shapes agree (and for
    // an image without pixels, which has no shape).
    static Rect Fit(int imageWidth, int imageHeight, int screenWidth, int screenHeight);

    void Update() override;
    // It counts down to the next screen.
    int OwnQuietTicks() const override { return 0; }
    void Draw(Graphics* g) override;
    void MouseDown(int x, int y, int clicks) override;
    void OnAddedToManager(WidgetManager* manager) override;
    // Leaves and asks for the next start-up screen; only the first call does anything.
    void Finish();

    const std::string& GetFileName() const { return m_fileName; }

private:
    std::string m_fileName;
    int m_ticks = 0;
    Rect m_destination;
    bool m_finished = false;
};
