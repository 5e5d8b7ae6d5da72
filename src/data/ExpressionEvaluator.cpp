#include "data/ExpressionEvaluator.h"

#include <algorithm>

#include "data/ExpressionParser.h"
#include "data/ExpressionProgram.h"

namespace {

std::wstring Trim(const std::wstring& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && expr::IsBlank(text[begin])) ++begin;
    while (end > begin && expr::IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

ExpressionEvaluator::ExpressionEvaluator(VariableMap& variables) : m_variables(&variables) {}
ExpressionEvaluator::~ExpressionEvaluator() { ProgramBindings::Free(m_bindings); }

void ExpressionEvaluator::NoteUnknownProperty(const std::wstring& name) {
    // An evaluator nobody asks (a constant's, a computed text's) must not gather names for ever.
    constexpr size_t kMaxNoted = 8;
    if (m_unknownProperties.size() < kMaxNoted &&
        std::find(m_unknownProperties.begin(), m_unknownProperties.end(), name) == m_unknownProperties.end())
        m_unknownProperties.push_back(name);
}

PropertyValue ExpressionEvaluator::Evaluate(const std::wstring& text) {
    // The common case first: a text seen before, run from its parsed form.
    if (m_cache && !m_busy) {
        if (const ExpressionProgram* program = m_cache->FindProgram(text)) return program->Run(*this);
    }
    return EvaluateSlow(text);
}

PropertyValue ExpressionEvaluator::RunSlow(const ExpressionProgram& program, const std::wstring& text) {
    // A constant's run reads nothing and has no effect: it takes no binding, so that the bindings
    // run again and again lie together.
    if (const PropertyValue* constant = program.Constant()) return *constant;
    // Re-entered through a property getter: the text takes the nested path, as in Evaluate.
    if (m_busy) return EvaluateSlow(text);
    if (!m_bindings) m_bindings = ProgramBindings::Make();
    return program.Run(*this, ProgramBindings::Miss(m_bindings, m_bindingMask, m_prefetchLines, program));
}

void ExpressionEvaluator::RunIntoSlow(const ExpressionProgram& program, const std::wstring& text, const std::wstring& name) {
    if (program.Constant() || m_busy) {
        PropertyValue value = RunSlow(program, text);
        m_variables->insert_or_assign(name, std::move(value));
        return;
    }
    if (!m_bindings) m_bindings = ProgramBindings::Make();
    program.RunInto(*this, ProgramBindings::Miss(m_bindings, m_bindingMask, m_prefetchLines, program), name);
}

PropertyValue ExpressionEvaluator::EvaluateSlow(const std::wstring& text) {
    if (m_busy) {
        // Re-entered through a property getter: the running parse and its cached form must stay
        // untouched, so a fresh evaluator takes the nested text.
        ExpressionEvaluator nested(*m_variables);
        nested.m_collecting = m_collecting;
        return nested.Evaluate(text);
    }
    expr::BusyGuard busy(m_busy);
    // An evaluator used once (the temporary one of "eval") never builds a cache.
    if (!m_cache) {
        if (!m_usedBefore) {
            m_usedBefore = true;
            return EvaluateDirect(text);
        }
        m_cache = std::make_unique<ExpressionCache>();
    }
    ExpressionCache::Entry* entry = m_cache->Find(text);
    if (!entry) {
        m_cache->Add(text);
        return EvaluateDirect(text);
    }
    if (!entry->compiled) {
        // Second sight: from now on the text runs from its parsed form.
        entry->program = ExpressionProgram::Compile(text);
        entry->compiled = true;
    }
    if (!entry->program) return EvaluateDirect(text);
    // This buffer takes the short path from now on.
    m_cache->Compiled(text, entry);
    return entry->program->Run(*this);
}

PropertyValue ExpressionEvaluator::EvaluateDirect(const std::wstring& text) {
    m_text.assign(text);
    m_pos = 0;
    expr::DirectBuilder builder(*this);
    expr::Parser<expr::DirectBuilder> parser(m_text, m_pos, builder);
    return parser.Conditional();
}

std::vector<PropertyValue> ExpressionEvaluator::EvaluateList(const std::wstring& text) {
    if (m_busy) {
        ExpressionEvaluator nested(*m_variables);
        nested.m_collecting = m_collecting;
        return nested.EvaluateList(text);
    }
    expr::BusyGuard busy(m_busy);
    m_text.assign(text);
    m_pos = 0;
    expr::DirectBuilder builder(*this);
    expr::Parser<expr::DirectBuilder> parser(m_text, m_pos, builder);
    return parser.ArgumentList();
}

std::vector<PropertyValue> ExpressionEvaluator::SplitArgumentList(const std::wstring& text) {
    if (m_busy) return ExpressionEvaluator(*m_variables).SplitArgumentList(text);
    m_text.assign(text);
    m_text += L')';
    m_pos = 0;
    std::vector<PropertyValue> parts;
    while (m_pos < m_text.size()) parts.emplace_back(Trim(ReadRawArgument(m_text, m_pos, true)));
    return parts;
}

std::wstring ExpressionEvaluator::ReadRawArgument(const std::wstring& text, size_t& pos, bool commasSplit) {
    size_t start = pos;
    int depth = 1;
    for (; pos < text.size(); ++pos) {
        wchar_t c = text[pos];
        if (c == L'(') {
            ++depth;
        } else if (c == L')') {
            if (depth == 1) return text.substr(start, pos++ - start);
            --depth;
        } else if (c == L',' && commasSplit && depth == 1) {
            return text.substr(start, pos++ - start);
        }
    }
    // No terminator: the rest of the text minus its last character.
    if (pos <= start) return std::wstring();
    return text.substr(start, pos - start - 1);
}
