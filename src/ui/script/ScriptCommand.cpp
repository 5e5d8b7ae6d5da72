/*
 * Builds commands at load so that running them needs little searching. Each attribute text is
 * compiled once, the conditions are split from the other attributes, and the positions of the
 * keyed names are recorded for Find by key.
 */
#include "ui/script/ScriptCommand.h"

#include <algorithm>

#include "data/ExpressionProgram.h"
#include "ui/script/ScriptVocabulary.h"

ScriptExpression::ScriptExpression(std::wstring source, std::shared_ptr<const ScriptPlace> where)
    : text(std::move(source)), place(std::move(where)) {
    if (!text.empty()) program = ExpressionProgram::Compile(text);
}

// m_builtIns is declared before m_name, so the lookup reads the name before it is moved from.
ScriptCommand::ScriptCommand(std::wstring name, std::vector<std::pair<std::wstring, std::wstring>> attributes,
                             const ScriptVocabularies* vocabularies, std::shared_ptr<const ScriptPlace> place)
    : m_builtIns(BuiltInScriptVocabulary().Find(name)), m_name(std::move(name)) {
    if (vocabularies) m_mayBeAnswered = vocabularies->KnowsBeyondBuiltIns(m_name);
    std::sort(attributes.begin(), attributes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, text] : attributes) {
        if (key == L"if") {
            m_if = ScriptExpression(std::move(text), place);
        } else if (key == L"unless") {
            m_unless = ScriptExpression(std::move(text), place);
        } else {
            m_attributes.emplace_back(std::move(key), ScriptExpression(std::move(text), place));
        }
    }
    // The first of a name, as Find by name gives.
    for (size_t at = 0; at < m_attributes.size() && at < kUnkeyed; ++at) {
        for (size_t key = 0; key < kScriptKeyCount; ++key) {
            if (m_keyed[key] == kUnkeyed && m_attributes[at].first == kScriptKeyNames[key]) {
                m_keyed[key] = uint8_t(at);
                m_keyMask |= uint32_t(1) << key;
            }
        }
    }
    // Positions from 255 up cannot be recorded in the table. With every bit set, Find goes on to
    // the name search for a key left unplaced, instead of reporting it absent.
    if (m_attributes.size() >= kUnkeyed) m_keyMask = ~uint32_t(0);
    m_conditional = !m_if.empty() || !m_unless.empty();
}
