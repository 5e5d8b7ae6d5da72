/*
 * Turns one parsed script instruction into a form that can be run. The constructor resolves the
 * name to a keyword once, so later dispatch can switch on an enum value instead of comparing
 * strings. It then compiles the attribute texts as expressions, keeping the two conditions apart
 * from the ordinary arguments.
 */
#include "ui/ScriptCommand.h"

#include <algorithm>
#include <unordered_map>

#include "data/ExpressionProgram.h"

ScriptExpression::ScriptExpression(std::wstring source) : text(std::move(source)) {
    // Compiles from text, since source has been moved from by now. An empty expression is not
    // compiled and leaves program at its initial value.
    if (!text.empty()) program = ExpressionProgram::Compile(text);
}

ScriptKeyword FindScriptKeyword(std::wstring_view name) {
    using K = ScriptKeyword;
    // Built on the first call and then shared. The views used as keys stay valid because they
    // point at string literals.
    static const std::unordered_map<std::wstring_view, ScriptKeyword> kKeywords = {
        {L"wait-for", K::kWaitFor},     {L"persist", K::kPersist},
        {L"notice-menu", K::kNoticeMenu}, {L"stop", K::kStop},
        {L"play", K::kPlay},            {L"spawn", K::kSpawn},
        {L"overlay", K::kOverlay},      {L"call", K::kCall},
        {L"load-after", K::kLoadAfter}, {L"define", K::kDefine},
        {L"define-global", K::kDefineGlobal}, {L"assign", K::kAssign},
        {L"assign-global", K::kAssignGlobal}, {L"set", K::kSet},
        {L"define-in", K::kDefineIn},   {L"undefine-in", K::kUndefineIn},
        {L"assign-in", K::kAssignIn},   {L"play-in", K::kPlayIn},
        {L"set-layer", K::kSetLayer},   {L"do", K::kDo},
        {L"push-layer", K::kPushLayer}, {L"pop-layer", K::kPopLayer},
        {L"loop", K::kLoop},            {L"for", K::kFor},
        {L"break", K::kBreak},          {L"continue", K::kContinue},
        {L"if", K::kIf},                {L"unless", K::kUnless},
        {L"print", K::kPrint},          {L"undefine", K::kUndefine},
        {L"undefine-global", K::kUndefineGlobal}, {L"signal", K::kSignal},
        {L"breakpoint", K::kBreakpoint},
        {L"add", K::kAdd},              {L"add-button", K::kAddButton},
        {L"add-label", K::kAddLabel},   {L"add-rect", K::kAddRect},
        {L"config-button", K::kConfigButton}, {L"config-label", K::kConfigLabel},
    };
    // The match is exact, including case: "play" gives kPlay, while "Play" gives kUnknown.
    const auto it = kKeywords.find(name);
    return it == kKeywords.end() ? K::kUnknown : it->second;
}

ScriptCommand::ScriptCommand(std::wstring name, std::vector<std::pair<std::wstring, std::wstring>> attributes)
    : m_name(std::move(name)), m_keyword(FindScriptKeyword(m_name)) {
    // Sorting keeps m_attributes ordered by key whatever order the script used: y, if, x ends as
    // x, y with the condition in m_if. The order of equal keys is unspecified.
    std::sort(attributes.begin(), attributes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, text] : attributes) {
        if (key == L"if") {
            m_if = ScriptExpression(std::move(text));
        } else if (key == L"unless") {
            m_unless = ScriptExpression(std::move(text));
        } else {
            m_attributes.emplace_back(std::move(key), ScriptExpression(std::move(text)));
        }
    }
}
