#pragma once

// What a button tells its listener, with empty defaults.
class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    virtual void OnButtonPressClicks(int id, int clickCount) {}
    virtual void OnButtonPress(int id) {}
    virtual void OnButtonRelease(int id) {}
    virtual void OnButtonHeld(int id) {}
    virtual void OnButtonEnter(int id) {}
    virtual void OnButtonLeave(int id) {}
    virtual void OnButtonMove(int id, int x, int y) {}
};
