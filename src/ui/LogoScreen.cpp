/*
 * Plays an animated logo: five letters drop in one after another while a ball flies across,
 * bounces twice and lands, drawing a trail behind it. Letters and ball move themselves and raise
 * flags; LogoScreen::UpdateSmooth reads and clears them, so a settled letter starts the next one,
 * the first also brings in the ball, and a bounce tilts a letter. The ball's UpdateSmooth moves it
 * and detects landings, while its Update counts the squash ticks and launches the next bounce. The
 * tick count or a click ends the show through Finish.
 */
#include "ui/LogoScreen.h"

#include <algorithm>

#include "data/AssetManager.h"
#include "render/Graphics.h"
#include "render/Image.h"
#include "ui/GameApp.h"
#include "ui/widgets/UiPlayedNames.h"

namespace {

int ScreenWidth() { return gAppBase ? gAppBase->GetWidth() : 0; }
int ScreenHeight() { return gAppBase ? gAppBase->GetHeight() : 0; }

void PlaySoundNamed(const wchar_t* name) {
    if (gAppBase) gAppBase->PlaySoundById(AssetManager::GetSoundId(name));
}

constexpr double kGravity = 0.1;

// The letters of the name as the image registry knows them, with their offsets from the first.
constexpr const wchar_t* kLetterImages[] = {ui_names::ImageName(L"K"), ui_names::ImageName(L"E"),
                                             ui_names::ImageName(L"L"), ui_names::ImageName(L"V"),
                                             ui_names::ImageName(L"R")};
// Needs an entry for each letter image, since the LogoScreen constructor reads both arrays with
// one index.
constexpr int kLetterOffsets[] = {0, 88, 172, 263, 354};

// The letters the ball lands on, by its bounce index after the landing.
struct TiltStep {
    int bounceIndex;
    size_t letter;
    const wchar_t* image;
    float dx;
    float dTarget;
};
// The third landing has no entry: the ball then stops on its own floor instead of riding a letter.
constexpr TiltStep kTilts[] = {{1, 1, ui_names::ImageName(L"E_Tilt"), -4, 5},
                              {2, 3, ui_names::ImageName(L"V_Tilt"), -6, 17}};

// Where the trail starts, relative to the screen's centre, and how long its level part is.
constexpr double kTrailLeft = 229;
constexpr double kTrailTop = 73;
constexpr double kTrailLevelWidth = 408;

}  // namespace

LogoLetter::LogoLetter(int x, int y, Image* image) : DynamicWidget(x, y, image, 1.0f) {}

void LogoLetter::Start() {
    m_falling = true;
    m_targetY = ScreenHeight() / 2;
    // From 550 above the line, at 12 and gaining 0.1 per unit of t, the letter arrives after about
    // 39 units at a speed near 16.
    m_vy = 12.0;
    m_k = 0.4;
    PlaySoundNamed(ui_names::Sound(L"whoosh"));
}

void LogoLetter::Tilt(DynamicWidget* ball, Image* image, float dx, float dTarget, double vy) {
    // Without its tilted picture the letter still dips, upright.
    if (image) SetImage(image);
    m_falling = true;
    m_carried = ball;
    SetPosition(GetX() + dx, GetY());
    m_targetY += dTarget;
    // Must not be 0, or UpdateSmooth returns before it moves the letter and the ball.
    m_vy = vy;
    m_k = 0.04;
    m_carryOffset = ball ? double(ball->GetY()) - GetY() : 0.0;
}

void LogoLetter::UpdateSmooth(float t) {
    DynamicWidget::UpdateSmooth(t);
    if (m_vy == 0) return;
    RequestRedraw();
    double y = GetY() + t * m_vy;
    if (m_falling) {
        if (y < m_targetY) {
            m_vy += kGravity * t;
        } else {
            m_falling = false;
        }
    }
    if (!m_falling) {
        // Below the line the pull grows with depth: 10 too deep with m_k 0.4 and t 1 changes the
        // speed by -4. The first step back above the line ends the motion, so the letter does not
        // oscillate.
        if (y >= m_targetY) {
            m_vy += (m_targetY - y) * t * m_k;
        } else {
            y = m_targetY;
            m_vy = 0;
            // A letter that carried the ball stays unsettled, or the screen would drop its
            // neighbour a second time.
            m_settled = m_carried == nullptr;
        }
    }
    SetPosition(GetX(), float(y));
    if (m_carried) m_carried->SetPosition(m_carried->GetX(), float(y + m_carryOffset));
}

LogoBall::LogoBall()
    : DynamicWidget(ScreenWidth() / 2 - 740, ScreenHeight() / 2 + 350, AssetManager::GetImage(ui_names::ImageName(L"Ball")), 1.0f),
      m_floors{ScreenHeight() / 2 - 101, ScreenHeight() / 2 - 102, ScreenHeight() / 2 + 4} {
    // Without a usable image the ball is not drawn but still flies, so the tilts and the trail go
    // on.
    if (!GetImage()) return;
    if (GetImage()->m_columns < kCelColumns) {
        if (gAppBase) gAppBase->ShowFatalError(L"Ball aImage needs 3 columns specified");
        return;
    }
    // One cel wide, because LogoScreen::Draw takes the ball's centre from this width.
    Resize(GetX(), GetY(), GetImage()->GetCelWidth(), GetHeight());
    m_drawable = true;
}

int LogoBall::GetCel() const {
    if (m_frameCounter < 0 || m_framePeriod <= 0) return 0;
    // With a period of 6, counts 0 to 5 give cel 1, 6 to 11 cel 2 and 12 to 17 cel 1 again; cel 0
    // is for the air.
    return (m_frameCounter / m_framePeriod) % 2 + 1;
}

void LogoBall::Update() {
    DynamicWidget::Update();
    if (m_frameCounter < 0) return;
    ++m_frameCounter;
    if (m_frameCounter % m_framePeriod == 0) RequestRedraw();
    if (m_frameCounter < 3 * m_framePeriod) return;
    m_frameCounter = -1;
    // The index was raised at the landing, so 1 means the first bounce. After the third landing no
    // speed is set and the ball stays put.
    if (m_bounceIndex == 1) {
        m_vx = 2.76;
        m_vy = -2.8;
    } else if (m_bounceIndex == 2) {
        m_vx = 1.98;
        m_vy = -3.4;
    }
}

void LogoBall::UpdateSmooth(float t) {
    DynamicWidget::UpdateSmooth(t);
    if (m_vx == 0) return;
    RequestRedraw();
    // Sliding at half speed while squashed on a landing.
    SetPosition(float(GetX() + t * (m_frameCounter < 0 ? m_vx : m_vx / 2)), GetY());
    if (m_frameCounter >= 0) return;
    SetPosition(GetX(), float(GetY() + t * m_vy));
    m_vy += kGravity * t;
    // The ball starts below its first floor, so only a descending ball may land. The index test
    // keeps the lookup within the three floors.
    if (m_vy <= 0 || m_bounceIndex > 2 || GetY() < m_floors[m_bounceIndex]) return;
    m_frameCounter = 0;
    m_landed = true;
    if (m_bounceIndex == 0) {
        m_framePeriod = 6;
        PlaySoundNamed(ui_names::Sound(L"bounce"));
    } else if (m_bounceIndex == 1) {
        m_framePeriod = 7;
        PlaySoundNamed(ui_names::Sound(L"bounce"));
    } else {
        m_framePeriod = 5;
        SetPosition(GetX(), float(m_floors[2]));
        m_vx = 0;
        m_vy = 0;
        PlaySoundNamed(ui_names::Sound(L"land"));
    }
    ++m_bounceIndex;
}

void LogoBall::Draw(Graphics* g) {
    if (m_drawable) g->DrawImageCel(GetImage(), GetCel(), 0, 0);
}

LogoScreen::LogoScreen()
    : Menu(nullptr, false, false),
      m_trail(AssetManager::GetImage(ui_names::ImageName(L"Trail"))),
      m_trademark(AssetManager::GetImage(ui_names::ImageName(L"KelvroTM"))) {
    const int y = ScreenHeight() / 2 - 550;
    const int x0 = ScreenWidth() / 2 - 270;
    for (size_t i = 0; i < std::size(kLetterImages); ++i)
        m_letters.push_back(new LogoLetter(x0 + kLetterOffsets[i], y, AssetManager::GetImage(kLetterImages[i])));
    for (LogoLetter* letter : m_letters) AddWidget(letter);
    m_letters.front()->Start();
}

void LogoScreen::Update() {
    Menu::Update();
    // Compares the count before raising it, so it matches on one update only.
    if (m_ticks++ == kShowTicks) Finish();
}

void LogoScreen::UpdateSmooth(float t) {
    Menu::UpdateSmooth(t);
    for (size_t i = 0; i + 1 < m_letters.size(); ++i) {
        if (!m_letters[i]->IsSettled()) continue;
        m_letters[i]->ClearSettled();
        m_letters[i + 1]->Start();
        if (i == 0 && !m_ball) {
            m_ball = new LogoBall();
            AddWidget(m_ball);
        }
    }
    if (!m_ball || !m_ball->HasLanded()) return;
    m_ball->ClearLanded();
    for (const TiltStep& tilt : kTilts) {
        if (m_ball->GetBounceIndex() != tilt.bounceIndex) continue;
        // The ball keeps its landing speed until the squash ends, so the letter sinks as fast as
        // the ball arrived.
        m_letters[tilt.letter]->Tilt(m_ball, AssetManager::GetImage(tilt.image), tilt.dx, tilt.dTarget,
                                     m_ball->GetVelocityY());
    }
}

void LogoScreen::Draw(Graphics* g) {
    g->SetColor(Color::White);
    g->FillRect(0, 0, ScreenWidth(), ScreenHeight());
    if (!m_ball) return;
    const double a = 0.5 * ScreenWidth() - kTrailLeft;
    const double centreX = m_ball->GetX() + m_ball->GetWidth() / 2.0;
    if (centreX <= a) return;
    const double b = 0.5 * ScreenHeight() - kTrailTop;
    const double d = a + kTrailLevelWidth;
    if (m_trail) {
        // On a screen 1024 wide the trail starts at 283 and its level part ends at 691; a ball
        // centred at 500 uncovers 217 columns.
        const double revealed = std::min<double>(m_trail->GetCelWidth(), std::min(centreX, d) - a);
        g->DrawImage(m_trail, 0, float(a), float(b), FRect(0, 0, float(revealed), float(m_trail->GetCelHeight())));
    }
    if (centreX <= d) return;
    const double centreY = m_ball->GetY() + m_ball->GetHeight() / 2.0;
    // Past the level part, the image's remaining columns are uncovered downwards as the ball
    // drops.
    if (m_trail && m_trail->GetCelWidth() > kTrailLevelWidth && centreY > b) {
        const double height = std::min<double>(m_trail->GetCelHeight(), centreY - b);
        g->DrawImage(m_trail, 0, float(d), float(b),
                     FRect(float(kTrailLevelWidth), 0, float(m_trail->GetCelWidth() - kTrailLevelWidth), float(height)));
    }
    // The horizontal speed becomes 0 only at the last landing, so the mark waits for the ball to
    // rest.
    if (m_trademark && m_ball->GetVelocityX() == 0) {
        g->DrawImageCel(m_trademark, 0, m_ball->GetX() + m_ball->GetWidth() - 15,
                        m_ball->GetY() + m_ball->GetHeight() - m_trademark->GetCelHeight() - 5);
    }
}

void LogoScreen::MouseDown(int x, int y, int clicks) {
    Menu::MouseDown(x, y, clicks);
    if (clicks > 0) Finish();
}

void LogoScreen::Finish() {
    if (m_finished) return;
    // Set first, so that a click and the tick count cannot both advance the start-up screens.
    m_finished = true;
    RemoveSelf();
    if (GameApp* app = GetGameApp()) app->ShowNextSplashScreen();
}
