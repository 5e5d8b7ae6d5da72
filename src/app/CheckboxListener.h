#pragma once

// What a checkbox tells its listener, with an empty default.
class CheckboxListener {
public:
    virtual ~CheckboxListener() = default;
    virtual void OnCheckboxChanged(int id, bool checked) {}
};
