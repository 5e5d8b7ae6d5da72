#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/Controller.h"
#include "ui/widgets/OscillatingCurve.h"

// Adds amplitude × wave(phase) to each of its properties for drawing; the widget takes the
// offsets out again before its controllers and scripts look at the values.
class Oscillation {
public:
    // An empty name becomes "oscillation%d" from a program-wide counter. A period of 0 holds the
    // phase still instead of stepping it by an infinite rate.
    Oscillation(std::wstring name, DynamicWidget* widget, double period, double startPhase,
                std::unique_ptr<OscillatingCurve> wave, std::vector<PropertyAmount> entries, int changeFlags);

    void Apply(float f);
    void Remove();
    const std::wstring& GetName() const { return m_name; }
    double GetPhase() const { return m_phase; }

private:
    std::wstring m_name;
    double m_phase;
    std::unique_ptr<OscillatingCurve> m_wave;
    DynamicWidget* m_widget;
    double m_rate;
    std::vector<PropertyAmount> m_entries;
    std::vector<float> m_offsets;
    int m_changeFlags;
};
