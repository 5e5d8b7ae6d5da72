#pragma once
#include <string>
#include <vector>

#include "ui/widgets/Controller.h"

struct PropertyLimits {
    float* property;
    float min;
    float max;
};

// Holds properties within limits for drawing; the widget restores the unclamped values before
// its controllers and scripts look at them.
class ClampSet {
public:
    // An empty name becomes "clamp%d" from a program-wide counter.
    ClampSet(std::wstring name, DynamicWidget* widget, std::vector<PropertyLimits> entries, int changeFlags);

    void Apply();
    void Restore();
    const std::wstring& GetName() const { return m_name; }

private:
    std::wstring m_name;
    DynamicWidget* m_widget;
    std::vector<PropertyLimits> m_entries;
    std::vector<float> m_saved;
    // Nothing to restore before the first Apply: the saved zeros are no values.
    bool m_applied = false;
    int m_changeFlags;
};
