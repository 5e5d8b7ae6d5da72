#pragma once
#include <string>

#include "data/ExpressionEvaluator.h"
#include "data/VariableMap.h"

// A periodic wave of a phase x (period 1, about -1..1) in double precision; an oscillation owns
// one and deletes it through this base, hence the virtual destructor.
class OscillatingCurve {
public:
    virtual double Evaluate(double x) = 0;
    virtual ~OscillatingCurve() = default;
};

class SineWave final : public OscillatingCurve {
public:
    double Evaluate(double x) override;
};

// A triangle for x >= 0: 0 rising to 1 at a quarter, -1 at three quarters. For negative x the
// fraction keeps its sign, so the result is 4·fraction (between -4 and 0).
class ZigZagWave final : public OscillatingCurve {
public:
    double Evaluate(double x) override;
};

// The one-dimensional gradient noise: 0 until the noise tables are filled at start-up.
class NoiseWave final : public OscillatingCurve {
public:
    double Evaluate(double x) override;
};

// An expression with "t" set to the phase, over a copy of the creating widget's variables.
class ExpressionWave final : public OscillatingCurve {
public:
    ExpressionWave(std::wstring text, const VariableMap& variables);
    double Evaluate(double x) override;

private:
    std::wstring m_text;
    VariableMap m_variables;
    ExpressionEvaluator m_evaluator{m_variables};
};
