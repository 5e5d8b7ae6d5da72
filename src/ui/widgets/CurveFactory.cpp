/*
 * Turns a curve name from a script into an EasingCurve object. Prefixed names are peeled one layer
 * at a time: CreateEasingCurve calls itself with the matching "in_" name and wraps the result, so
 * one set of base curves serves the four directions. Text that matches no known name is taken as
 * an expression, so a misspelt name ends up as an ExpressionCurve instead of being rejected here.
 * GetCurveParameter sits in front and first lets a variable supply the name.
 */
#include "ui/widgets/CurveFactory.h"

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::unique_ptr<EasingCurve> CreateEasingCurve(const std::wstring& name, const VariableMap& variables,
                                               const CurveParameters& parameters) {
    if (name.empty() || name == L"linear") return std::make_unique<Linear>();
    // "out_in_" before "out_": out_in_quad is not "out_" applied to "in_quad".
    if (StartsWith(name, L"out_in_")) {
        return std::make_unique<OutInCurve>(CreateEasingCurve(L"in_" + name.substr(7), variables, parameters));
    }
    if (StartsWith(name, L"out_")) {
        return std::make_unique<OutCurve>(CreateEasingCurve(L"in_" + name.substr(4), variables, parameters));
    }
    if (StartsWith(name, L"in_out_")) {
        // The seven characters of "in_out_" are cut off, so in_out_quad wraps the curve of
        // in_quad; in_out_foo wraps an expression curve over the text "in_foo".
        return std::make_unique<InOutCurve>(CreateEasingCurve(L"in_" + name.substr(7), variables, parameters));
    }
    if (name == L"in_quad") return std::make_unique<InQuad>();
    if (name == L"in_cubic") return std::make_unique<InCubic>();
    if (name == L"in_quart") return std::make_unique<InQuart>();
    if (name == L"in_quint") return std::make_unique<InQuint>();
    if (name == L"in_sine") return std::make_unique<InSine>();
    if (name == L"in_expo") return std::make_unique<InExpo>(parameters.GetReal(L"base", 10.0f));
    if (name == L"in_circ") return std::make_unique<InCirc>();
    if (name == L"in_elastic") {
        // Read in this order: the reader may evaluate expressions with side effects.
        const float base = parameters.GetReal(L"base", 10000.0f);
        const int period = parameters.GetInt(L"period", 5);
        const float fraction = parameters.GetReal(L"fraction", 1.0f);
        return std::make_unique<InElastic>(base, period, fraction);
    }
    if (name == L"in_back") return std::make_unique<InBack>(parameters.GetReal(L"accel", 2.0f));
    if (name == L"in_bounce") return std::make_unique<InBounce>();
    return std::make_unique<ExpressionCurve>(name, variables);
}

std::unique_ptr<EasingCurve> GetCurveParameter(const std::wstring& rawText, const VariableMap& variables,
                                               const CurveParameters& parameters) {
    const auto it = variables.find(rawText);
    // One lookup is made: the variable's value goes straight to the name parser, even if it equals
    // another variable's name.
    if (it != variables.end()) return CreateEasingCurve(it->second.ToString(), variables, parameters);
    return CreateEasingCurve(rawText, variables, parameters);
}
