#pragma once

// Told around every press the widget manager dispatches: OnPress before the pointer takes the
// press, OnRelease right after it (not when the button comes up). Scripts waiting for a click
// listen here, so a click anywhere counts, on a widget or not.
class ClickListener {
public:
    virtual ~ClickListener() = default;
    virtual void OnPress() {}
    virtual void OnRelease() {}
};
