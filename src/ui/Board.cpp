/*
 * Counts play time on each update and dims the screen under a "paused" text while the paused flag
 * is set. Joining a widget manager runs OnStart, which asks for the main menu unless overridden,
 * and leaving one writes the total time to the log. The clock belongs to the application, so
 * without a GameApp nothing is counted or logged.
 */
#include "ui/Board.h"

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "data/LocalizedText.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "ui/GameApp.h"
#include "ui/PlayTime.h"
#include "ui/widgets/UiPlayedNames.h"

std::wstring PlayTime::LogLine() const {
    // A second is 100 ticks: 1 hour, 5 minutes and 4250 ticks print as 1:05:42.
    return NarrowToWide(NarrowFormat("Total play time: %d:%02d:%02d", hours, minutes, ticks / 100));
}

Board::Board() {
    if (gAppBase) Resize(0, 0, gAppBase->GetWidth(), gAppBase->GetHeight());
}

void Board::OnAddedToManager(WidgetManager* manager) {
    Widget::OnAddedToManager(manager);
    OnStart();
}

void Board::SetPaused(bool paused) {
    m_paused = paused;
    WidgetContainer* parent = GetParent();
    if (paused) {
        SetZOrder(kPausedZOrder);
        if (parent) parent->BringToFront(this);
    } else {
        SetZOrder(0);
        if (parent) parent->SendToBack(this);
    }
    RequestRedraw();
}

void Board::Update() {
    GameApp* app = GetGameApp();
    if (PlayTime* time = app ? app->GetPlayTime() : nullptr) time->Tick();
}

void Board::Draw(Graphics* g) {
    if (!m_paused) return;
    g->SetColor(Color(0, 0, 0, 128));
    g->FillRect(0, 0, GetWidth(), GetHeight());
    g->SetFont(gFontRegistry.Find(ui_names::Font(L"large")));
    g->SetColor(Color(255, 255, 255, 255));
    g->WriteString(gLocalizedText.Get(ui_names::Text(L"paused")), GetWidth() / 2, GetHeight() / 2, 0, 0);
}

void Board::OnRemovedFromManager(WidgetManager* manager) {
    GameApp* app = GetGameApp();
    if (PlayTime* time = app ? app->GetPlayTime() : nullptr) WriteLogLine(time->LogLine(), true);
    Widget::OnRemovedFromManager(manager);
}
