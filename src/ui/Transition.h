#pragma once
#include <string>

#include "ui/Menu.h"

// A full-screen menu on top of everything that shows a picture of the screen as it was, as its
// child "screenshot", while its script moves the picture away and brings the next menu in. It goes
// when its script ends.
class Transition : public Menu {
public:
    static constexpr int kZOrder = 100000;

    // next, when given, is added as a dialog at once and is the script's variable "menu". With
    // drawTree the picture is a fresh drawing of the widget tree, otherwise the device's screen.
    Transition(const std::wstring& animation, Menu* next, bool drawTree);

    void OnAnimationFinished() override { RemoveSelf(); }
    // A script that is missing or empty never finishes: the picture would cover the screen for good.
    void OnScriptEmpty() override { RemoveSelf(); }
};
