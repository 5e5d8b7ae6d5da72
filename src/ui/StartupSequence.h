#pragma once

class Widget;

// What the start-up screens hand back to the application that shows them: a screen whose time is
// up leaves as a dialog, then asks for the next splash screen or reports the loading screen done.
// GameApp implements it and hands it to each screen it makes.
class StartupSequence {
public:
    virtual void RemoveDialog(Widget* screen) = 0;
    virtual void ShowNextSplashScreen() = 0;
    virtual void LoadingScreenFinished() = 0;

protected:
    ~StartupSequence() = default;
};
