#include "ui/widgets/ScriptBudget.h"

#include <limits>

namespace {

constexpr uint64_t kCharactersUnread = std::numeric_limits<uint64_t>::max();

}  // namespace

void ScriptBudget::BeginPass(uint32_t pass, bool takesTurns, uint64_t charactersMade) {
    m_pass = pass;
    m_takesTurns = takesTurns;
    m_passCommands = 0;
    // The pass's first run takes the count of characters, as the runs measure it (a walk's do not
    // count): the owner's count may differ.
    (void)charactersMade;
    m_passCharacters = kCharactersUnread;
    m_cutAt = 0;
    // A pass that never reaches its turn (that widget went, or waits no more) hands on none: the
    // one after it starts at the front again.
    m_turnAt = takesTurns ? m_nextTurn : 0;
    if (takesTurns) m_nextTurn = 0;
}

bool ScriptBudget::BeginRun(uint32_t pass, int widgetId, uint64_t charactersMade) {
    if (m_nestedRuns >= kMaxNestedRuns) return false;
    if (m_nestedRuns == 0) {
        m_runInPass = pass != 0 && pass == m_pass && m_perPass > 0;
        if (m_runInPass && m_passCharacters == kCharactersUnread) m_passCharacters = charactersMade;
        if (m_runInPass && m_turnAt != 0) {
            if (widgetId != m_turnAt) return false;
            m_turnAt = 0;
        }
        m_runCommands = 0;
        m_runCharacters = charactersMade;
    }
    ++m_nestedRuns;
    return true;
}

bool ScriptBudget::NoteCut(Spent spent, int widgetId) {
    if (spent != Spent::kPass || m_cutAt != 0) return false;
    m_cutAt = widgetId;
    if (m_takesTurns) m_nextTurn = widgetId;
    return true;
}
