#pragma once
// The play screen over the demo content: its assets registered, a player "Ada" in high_street, and
// the screen shown (without its transition) over the counting board.
#include <gtest/gtest.h>

#include "ScreenHarness.h"
#include "data/AssetManager.h"
#include "game/PlayMenu.h"
#include "gamedata/PlayerState.h"
#include "world/shop/CorvaneGrid.h"

struct PlayScreenHarness {
    ScreenHarness game;
    PlayMenu* screen = nullptr;

    // make builds the screen once the level is current.
    explicit PlayScreenHarness(PlayMenu* (*make)() = [] { return new PlayMenu(); }) {
        EXPECT_TRUE(game.loaded);
        {
            AssetManager assets(false);
            assets.Load();
        }
        EXPECT_EQ(game.app.GetProfileManager().CreateProfile(L"Ada", -1, true), 0);
        CurrentPlayerState()->SetCurrentLevel(L"high_street");
        screen = game.Show(make());
        game.Tick(1);
    }
    ~PlayScreenHarness() {
        // The widgets show the registry's images: they go first.
        manager().RemoveAllWidgets(true, false);
        game.app.FlushDeferredDeletes();
        AssetManager::ForgetAll();
    }

    WidgetManager& manager() { return game.manager(); }
    CorvaneGrid& grid() { return *screen->GetGrid(); }
    CORVANE_LEVEL& level() { return *static_cast<CORVANE_LEVEL*>(CurrentPlayerState()->GetCurrentLevel()); }
    // The middle of the widget's current frame, on the screen.
    static FPoint Middle(const DynamicWidget& widget) {
        const FRect r = widget.LocalToScreenRect(
            FRect(widget.GetFrameCenterX(), widget.GetFrameOffsetY() + widget.GetFrameHeight() * 0.5f, 0, 0));
        return FPoint{r.x, r.y};
    }
    const PropertyValue* Variable(const wchar_t* name) const { return screen->FindVariable(name); }
};
