#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/VariableMap.h"

class ExpressionCache;
class ExpressionProgram;
class ProgramBindings;

// Evaluates the small expression language of scripts, constants and computed texts. Parsing and
// evaluation are one pass over the text: any text yields a value, names resolve in the bound
// variable map, unknown names stand for themselves. A text evaluated again on the same evaluator
// runs from a cached parsed form with exactly the same effects.
class ExpressionEvaluator {
public:
    explicit ExpressionEvaluator(VariableMap& variables);
    ~ExpressionEvaluator();
    ExpressionEvaluator(const ExpressionEvaluator&) = delete;
    ExpressionEvaluator& operator=(const ExpressionEvaluator&) = delete;

    PropertyValue Evaluate(const std::wstring& text);
    // Runs a compiled form that its caller holds (made once from text with
    // ExpressionProgram::Compile): the same value and effects as Evaluate(text), without looking
    // the text up. The program may be shared by many evaluators. Defined with the program's type,
    // in ExpressionProgram.h.
    PropertyValue Run(const ExpressionProgram& program, const std::wstring& text);
    // As Run, the value then set as the variable `name`; the variable's place is kept for the
    // next run of the program into the same name (ExpressionProgram.h).
    void RunInto(const ExpressionProgram& program, const std::wstring& text, const std::wstring& name);
    // Hints that the compiled forms bound here are about to run: the first asks for the places of
    // the bindings, the second (a little later, once those are near) for the code they hold.
    // Defined with the program's type, in ExpressionProgram.h.
    void PrefetchBindings() const;
    void PrefetchBoundCode() const;
    // A comma-separated list of expressions.
    std::vector<PropertyValue> EvaluateList(const std::wstring& text);
    // The comma-separated parts as trimmed string values, nothing evaluated.
    std::vector<PropertyValue> SplitArgumentList(const std::wstring& text);
    // Raw text from pos (just after a "(") up to the matching ")" or, when commas split, a "," at
    // the same depth; the terminator is consumed. Without one, the rest minus its last character.
    static std::wstring ReadRawArgument(const std::wstring& text, size_t& pos, bool commasSplit);

    // Set by the asset collector: "image" of a name with no loaded image then gives the name back.
    void SetCollecting(bool collecting) { m_collecting = collecting; }
    bool IsCollecting() const { return m_collecting; }
    VariableMap& GetVariables() { return *m_variables; }
    // The property names no object knew, met since the last take (the first few of them): the
    // caller knows where the text it evaluated stands and tells of them.
    bool MetUnknownProperty() const { return !m_unknownProperties.empty(); }
    std::vector<std::wstring> TakeUnknownProperties() { return std::exchange(m_unknownProperties, {}); }

private:
    friend class ExpressionRuntime;
    friend class ExpressionProgram;

    // Everything but a text already parsed; kept apart so the common case stays small.
    [[gnu::noinline]] PropertyValue EvaluateSlow(const std::wstring& text);
    // A held program with no binding here yet, a constant (which takes none), or a run while busy.
    [[gnu::noinline]] PropertyValue RunSlow(const ExpressionProgram& program, const std::wstring& text);
    [[gnu::noinline]] void RunIntoSlow(const ExpressionProgram& program, const std::wstring& text, const std::wstring& name);
    PropertyValue EvaluateDirect(const std::wstring& text);
    [[gnu::noinline]] void NoteUnknownProperty(const std::wstring& name);
    // A block of more lines is too large to guess at: the prefetches leave it.
    static constexpr size_t kMaxPrefetch = 16;

    // What a held program's run reads first, together. Where this evaluator runs the compiled
    // forms held by others: one block, made on the first such run and replaced when it grows
    // (ExpressionProgram.h).
    ProgramBindings* m_bindings = nullptr;
    VariableMap* m_variables;
    // The mask of m_bindings' index, and the lines of its block in use (which the prefetches ask for).
    uint16_t m_bindingMask = 0;
    uint16_t m_prefetchLines = 0;
    bool m_busy = false;
    bool m_collecting = false;
    bool m_usedBefore = false;
    std::wstring m_text;
    size_t m_pos = 0;
    // Parsed forms of the texts seen more than once; made on the second sight so that one-off
    // texts cost nothing extra.
    std::unique_ptr<ExpressionCache> m_cache;
    std::vector<std::wstring> m_unknownProperties;
};
