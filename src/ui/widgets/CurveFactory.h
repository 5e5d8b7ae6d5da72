#pragma once
#include <memory>
#include <string>

#include "data/VariableMap.h"
#include "ui/widgets/EasingCurve.h"

// Where the base curves read their parameters: the attributes of the script command that names
// the curve, each with its default when absent.
class CurveParameters {
public:
    virtual ~CurveParameters() = default;
    virtual float GetReal(const std::wstring& name, float fallback) const = 0;
    virtual int GetInt(const std::wstring& name, int fallback) const = 0;
};

// Builds the curve a script names: "linear" or nothing, a base name ("in_quad" ... "in_bounce"),
// a base name with its "in_" replaced by "out_", "in_out_" or "out_in_", or else an expression
// of t over a copy of the variables taken now.
std::unique_ptr<EasingCurve> CreateEasingCurve(const std::wstring& name, const VariableMap& variables,
                                               const CurveParameters& parameters);

// The raw text of a command's "curve" attribute; when the variables hold a name equal to that
// text, that variable's string value names the curve instead.
std::unique_ptr<EasingCurve> GetCurveParameter(const std::wstring& rawText, const VariableMap& variables,
                                               const CurveParameters& parameters);
