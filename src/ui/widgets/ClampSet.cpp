/*
 * Swaps properties for limited copies and back, through raw pointers that must stay valid between
 * the two calls.
 */
#include "ui/widgets/ClampSet.h"

#include <atomic>

#include "ui/widgets/DynamicWidget.h"

namespace {

std::atomic<int> gUnnamedClamps{0};

}  // namespace

ClampSet::ClampSet(std::wstring name, DynamicWidget* widget, std::vector<PropertyLimits> entries, int changeFlags)
    : m_name(name.empty() ? L"clamp" + std::to_wstring(gUnnamedClamps++) : std::move(name)),
      m_widget(widget),
      m_entries(std::move(entries)),
      m_saved(m_entries.size(), 0.0f),
      m_changeFlags(changeFlags) {}

void ClampSet::Apply() {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const PropertyLimits& e = m_entries[i];
        const float v = *e.property;
        // Restore must run between two Apply calls, or the clamped value would be saved as the
        // original.
        m_saved[i] = v;
        // With limits 0 and 1, -0.2 becomes 0 and 1.4 becomes 1; not a number ends at max.
        const float raised = v < e.min ? e.min : v;
        *e.property = raised <= e.max ? raised : e.max;
    }
    m_applied = true;
    if (m_widget) m_widget->NotifyChanged(m_changeFlags);
}

void ClampSet::Restore() {
    if (!m_applied) return;
    for (size_t i = 0; i < m_entries.size(); ++i) *m_entries[i].property = m_saved[i];
}
