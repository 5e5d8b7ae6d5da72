#pragma once
#include <cstdint>

// What scripts may spend before they wait for the next update: one run (with the runs it starts
// inside it) and, for the owner of the update passes, every run of one pass together. Work counts
// in commands; other work is charged at its worth in commands (long strings by their length, a
// widget made by its cost). The widget manager owns the budget of its passes, an asset collection
// one of its own; the interpreter reaches it through the running widget and pays a few additions
// per command for it.
//
// The passes take turns through the tree: once a pass runs out, the runs after it wait, and the
// next pass lets no outermost run go on until the first one that waited has gone on. So a script
// late in the tree is not starved by busy ones before it: every one goes on within a bounded
// number of updates.
class ScriptBudget {
public:
    enum class Spent { kNo, kRun, kPass };
    // Runs started inside runs stop nesting here; deeper ones go on at the next update instead
    // of overflowing the stack.
    static constexpr int kMaxNestedRuns = 48;
    // A command that makes this many characters of string values counts as one more: long
    // strings cannot make a run of few commands last seconds.
    static constexpr uint64_t kCharactersPerCommand = 16;

    // perPass 0: runs are bounded one by one only.
    ScriptBudget(int64_t perRun, int64_t perPass) : m_perRun(perRun), m_perPass(perPass) {}
    void SetLimits(int64_t perRun, int64_t perPass) {
        m_perRun = perRun;
        m_perPass = perPass;
    }
    int64_t GetPerRun() const { return m_perRun; }
    int64_t GetPerPass() const { return m_perPass; }

    // The owner starts an update pass; only the passes that take turns carry the turn from one to
    // the next (the smooth passes, where scripts run: a tick pass between two must not lose it).
    void BeginPass(uint32_t pass, bool takesTurns, uint64_t charactersMade);
    // A run begins; pass is the owner's running pass, 0 outside one. False when it must wait for
    // the next update: nested too deeply, or its turn in this pass has not come.
    [[nodiscard]] bool BeginRun(uint32_t pass, int widgetId, uint64_t charactersMade);
    // After every run BeginRun let begin.
    void EndRun() { --m_nestedRuns; }
    bool IsOutermostRun() const { return m_nestedRuns == 1; }

    // One more command, with the count of characters made so far: what has run out, if anything.
    Spent Charge(uint64_t charactersMade) {
        const uint64_t runWork = uint64_t(++m_runCommands) + (charactersMade - m_runCharacters) / kCharactersPerCommand;
        if (m_runInPass) {
            const uint64_t passWork = uint64_t(++m_passCommands) + (charactersMade - m_passCharacters) / kCharactersPerCommand;
            if (passWork > uint64_t(m_perPass)) return Spent::kPass;
        }
        return runWork > uint64_t(m_perRun) ? Spent::kRun : Spent::kNo;
    }
    // Whether the characters made weigh in the run's count (for the warning's words).
    bool RunCountsCharacters(uint64_t charactersMade) const {
        return (charactersMade - m_runCharacters) / kCharactersPerCommand > 0;
    }
    // Work beyond a command's own, in commands' worth.
    void ChargeWork(int64_t commands) {
        m_runCommands += commands;
        if (m_runInPass) m_passCommands += commands;
    }
    // A run was cut for `spent`; true for the first cut of the pass by the pass's bound (the one
    // worth telling). The first such cut is where the next pass's turn begins.
    bool NoteCut(Spent spent, int widgetId);
    // The widget leaves: no pass waits for its turn.
    void Forget(int widgetId) {
        if (m_nextTurn == widgetId) m_nextTurn = 0;
        if (m_turnAt == widgetId) m_turnAt = 0;
    }

private:
    int64_t m_perRun;
    int64_t m_perPass;
    int m_nestedRuns = 0;
    int64_t m_runCommands = 0;
    uint64_t m_runCharacters = 0;
    bool m_runInPass = false;
    uint32_t m_pass = 0;
    int64_t m_passCommands = 0;
    uint64_t m_passCharacters = 0;
    bool m_takesTurns = false;
    // The widget whose run the pass cut first (0: none); the one the next pass that takes turns
    // begins with; the one this pass waits for.
    int m_cutAt = 0;
    int m_nextTurn = 0;
    int m_turnAt = 0;
};
