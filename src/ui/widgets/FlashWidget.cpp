/*
 * Shows a movie as an ordinary image widget: the player paints into the member surface, and the
 * base class then draws that surface as the widget's image.
 */
#include "ui/widgets/FlashWidget.h"

#include <algorithm>

FlashWidget::FlashWidget(int x, int y, const std::string& movie, int width, int height, bool loop)
    : DynamicWidget(x, y, nullptr, 1.0f), m_loop(loop) {
    m_surface.Create(std::max(width, 1), std::max(height, 1));
    SetImage(&m_surface);
    m_player = std::make_unique<FlashPlayer>(this, &m_surface);
    m_player->SetHighQuality();
    (void)m_player->LoadMovie("flash/" + movie + ".swf");
    m_player->SetLoop(loop);
}

FlashWidget::~FlashWidget() {
    // The player was given pointers to this widget and to the surface, so it goes first, while
    // both are still whole.
    m_player.reset();
    // The image slot must not point at the surface once the member is gone.
    SetImage(nullptr);
}

void FlashWidget::Update() {
    DynamicWidget::Update();
    RequestRedraw();
    if (m_loop && !m_player->IsPlaying()) m_player->RestartMovie();
}

void FlashWidget::Draw(Graphics* g) {
    m_player->Draw();
    DynamicWidget::Draw(g);
}

bool FlashWidget::IsAnimating() const { return DynamicWidget::IsAnimating() || m_player->IsPlaying(); }
