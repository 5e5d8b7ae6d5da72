#pragma once

class Widget;

// What the splash screens hand back to the application that shows them: a screen whose time is up
// leaves as a dialog, then asks for the next one. GameApp implements it and hands it to each splash
// screen it makes.
class StartupSequence {
public:
    virtual void RemoveDialog(Widget* screen) = 0;
    virtual void ShowNextSplashScreen() = 0;

protected:
    ~StartupSequence() = default;
};
