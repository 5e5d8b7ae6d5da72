/*
 * Shows one picture at start-up, scaled to the screen with its shape kept, and then hands over to
 * the next start-up screen. The constructor decodes the file and works out the target rectangle
 * with Fit, and Draw stretches the picture into it. The tick limit, a click and a missing picture
 * all lead to Finish, which acts once.
 */
#include "ui/DistributorScreen.h"

#include <cstdint>

#include "core/StringUtil.h"
#include "render/AspectRatio.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/GameApp.h"

namespace {

int ScreenWidth() { return gAppBase ? gAppBase->GetWidth() : 0; }
int ScreenHeight() { return gAppBase ? gAppBase->GetHeight() : 0; }

// Decoded by the application, not through the image registry: the picture is shown once and goes
// with the screen.
Image* Decode(const std::string& fileName) {
    if (!gAppBase) return nullptr;
    ImageSurface* image = gAppBase->CreateImageFromFile(fileName, NarrowToWide(fileName), true, 1, 1, 0, {});
    // An image without pixels counts as a failed load, so callers need to test for null only.
    if (image && (image->GetWidth() <= 0 || image->GetHeight() <= 0)) {
        delete image;
        return nullptr;
    }
    return image;
}

}  // namespace

DistributorScreen::DistributorScreen(const std::string& fileName)
    : Menu(Decode(fileName), false, false), m_fileName(fileName) {
    // Without a picture there is nothing to own or fit; OnAddedToManager then ends the screen.
    if (!GetImage()) return;
    SetOwnedImage(GetImage());
    Resize(0, 0, ScreenWidth(), ScreenHeight());
    m_destination = Fit(GetImage()->GetWidth(), GetImage()->GetHeight(), ScreenWidth(), ScreenHeight());
}

Rect DistributorScreen::Fit(int imageWidth, int imageHeight, int screenWidth, int screenHeight) {
    if (imageWidth <= 0 || imageHeight <= 0) return Rect(0, 0, screenWidth, screenHeight);
    const AspectRatio image{uint32_t(imageWidth), uint32_t(imageHeight)};
    const AspectRatio screen{uint32_t(screenWidth), uint32_t(screenHeight)};
    const int64_t in = image.numerator, id = image.denominator;
    const int64_t sn = screen.numerator, sd = screen.denominator;
    enum class Shape { Pillarbox, Letterbox, FullScreen };
    Shape shape;
    // This is the width the picture would have at the screen's height, in the screen's units.
    // Rounding down does no harm: the result is below the whole number sn exactly when the true
    // value is.
    const int64_t p = sd * in / id;
    if (p < sn) {
        shape = Shape::Pillarbox;
    } else {
        const int64_t q = id * sn / sd;
        if (q > in) {
            shape = Shape::Pillarbox;
        } else if (q < in) {
            shape = Shape::Letterbox;
        } else {
            shape = sn < p ? Shape::Letterbox : Shape::FullScreen;
        }
    }
    switch (shape) {
    case Shape::Pillarbox: {
        // An 800x600 picture on a 1920x1080 screen becomes 1440 wide and starts at x = 240. The
        // product is taken in 64 bits so that large sizes do not overflow.
        const int width = int(int64_t{screenHeight} * imageWidth / imageHeight);
        return Rect((screenWidth - width) / 2, 0, width, screenHeight);
    }
    case Shape::Letterbox: {
        // A 1920x1080 picture on an 800x600 screen becomes 450 high and starts at y = 75.
        const int height = int(int64_t{imageHeight} * screenWidth / imageWidth);
        return Rect(0, (screenHeight - height) / 2, screenWidth, height);
    }
    case Shape::FullScreen:
        break;
    }
    return Rect(0, 0, screenWidth, screenHeight);
}

void DistributorScreen::OnAddedToManager(WidgetManager* manager) {
    Menu::OnAddedToManager(manager);
    // Handing over from the constructor would show the next screen before this one is even added,
    // below it; shown, it can leave in order.
    if (!GetImage()) Finish();
}

void DistributorScreen::Update() {
    Menu::Update();
    // The count is compared before it goes up, so 400 updates pass and the next one finishes.
    if (m_ticks++ >= kShowTicks) Finish();
}

void DistributorScreen::Draw(Graphics* g) {
    if (!GetImage()) return;
    const int screenWidth = ScreenWidth(), screenHeight = ScreenHeight();
    // The bars beside a fitted picture are white too when the picture is larger than the screen,
    // or they would show whatever was drawn there before.
    const bool bars = m_destination.x > 0 || m_destination.y > 0;
    if (bars || GetImage()->GetWidth() < screenWidth || GetImage()->GetHeight() < screenHeight) {
        g->SetColor(Color::White);
        g->FillRect(0, 0, screenWidth, screenHeight);
    }
    const Rect cel = GetImage()->GetCelRect(0, 0);
    g->DrawImageStretched(GetImage(), FRect(float(cel.x), float(cel.y), float(cel.width), float(cel.height)),
                          FRect(float(m_destination.x), float(m_destination.y), float(m_destination.width),
                                float(m_destination.height)));
}

void DistributorScreen::MouseDown(int x, int y, int clicks) {
    Menu::MouseDown(x, y, clicks);
    if (clicks > 0 && m_ticks > kClickableAfterTicks) Finish();
}

void DistributorScreen::Finish() {
    // A click and the tick limit can both get here. A second pass would advance the splash counter
    // twice and skip a screen.
    if (m_finished) return;
    m_finished = true;
    // The screen leaves before the next one is added, and no member is touched after this line.
    RemoveSelf();
    if (GameApp* app = GetGameApp()) app->ShowNextSplashScreen();
}
