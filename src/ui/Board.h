#pragma once
#include "app/WidgetRoot.h"
#include "ui/widgets/Widget.h"

// The full-screen widget under all menus: it counts the player's play time while it updates, draws
// the paused overlay while the application's pause count is above 0, and sends the application to
// its main menu when it is shown. The game's board fills in the main menu and the map.
class Board : public Widget {
public:
    static constexpr int kPausedZOrder = 2147483647;

    Board();

    virtual void ShowMainMenu() {}
    virtual void ShowMap() {}
    virtual void OnStart() { ShowMainMenu(); }

    // Paused, the board goes on top of everything with its overlay; resumed, back to the bottom.
    void SetPaused(bool paused);
    bool IsBoardPaused() const { return m_paused; }

    // Its ticks only count the play time, which the ticks owed after a wait count as well: it
    // stays quiet.
    void Update() override;
    int OwnQuietTicks() const override { return WidgetRoot::kQuietForever; }
    void Draw(Graphics* g) override;
    void OnAddedToManager(WidgetManager* manager) override;
    void OnRemovedFromManager(WidgetManager* manager) override;

private:
    bool m_paused = false;
};
