#pragma once
#include "ui/Menu.h"
#include "ui/Transition.h"

// The title menu: play, profiles, options, credits and quit.
class MainMenu : public Menu {
public:
    MainMenu();
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override;
};

// The end of the game, then the credits.
class OutroMenu : public Menu {
public:
    OutroMenu();
    void OnAnimationFinished() override;
};

// The game's screen change: the old screen's picture plays "transition" over the menu, which it
// shows as a dialog of its own.
class ScreenTransition : public Transition {
public:
    explicit ScreenTransition(Menu* menu);
};
