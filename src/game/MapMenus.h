#pragma once
#include "ui/Menu.h"

// The story before the first map of a player; the map follows when its script ends.
class IntroMenu : public Menu {
public:
    IntroMenu();
    void OnAnimationFinished() override;
};

// The level map: no level is current while it shows.
class MapMenu : public Menu {
public:
    MapMenu();
    // "main", "play" and "unlock"; anything else is ignored.
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override;
};

// The credits, with the player's time played and the game's version.
class CreditsMenu : public Menu {
public:
    CreditsMenu();
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override;
};
