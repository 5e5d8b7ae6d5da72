/*
 * Adds a wave to a set of properties and takes the same amounts out again. Apply records what it
 * added in m_offsets and Remove subtracts that record, so each Apply needs one Remove before the
 * next.
 */
#include "ui/widgets/Oscillation.h"

#include <atomic>

#include "ui/widgets/DynamicWidget.h"

namespace {

std::atomic<int> gUnnamedOscillations{0};

}  // namespace

// m_offsets is sized from the member m_entries, which must stay declared before it.
Oscillation::Oscillation(std::wstring name, DynamicWidget* widget, double period, double startPhase,
                         std::unique_ptr<OscillatingCurve> wave, std::vector<PropertyAmount> entries, int changeFlags)
    : m_name(name.empty() ? L"oscillation" + std::to_wstring(gUnnamedOscillations++) : std::move(name)),
      m_phase(startPhase),
      m_wave(std::move(wave)),
      m_widget(widget),
      m_rate(period != 0 ? 1.0 / period : 0.0),
      m_entries(std::move(entries)),
      m_offsets(m_entries.size(), 0.0f),
      m_changeFlags(changeFlags) {}

void Oscillation::Apply(float f) {
    // f is in the unit of the period: with a period of 50, f = 1 moves the phase by 0.02.
    m_phase += double(f) * m_rate;
    const double w = m_wave ? m_wave->Evaluate(m_phase) : 0.0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_offsets[i] = static_cast<float>(m_entries[i].amount * w);
        *m_entries[i].property += m_offsets[i];
    }
    if (m_widget) m_widget->NotifyChanged(m_changeFlags);
}

void Oscillation::Remove() {
    for (size_t i = 0; i < m_entries.size(); ++i) *m_entries[i].property -= m_offsets[i];
}
