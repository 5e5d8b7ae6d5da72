/*
 * Computes the waves that an oscillation samples by phase, from fixed formulas, noise or a text
 * expression.
 */
#include "ui/widgets/OscillatingCurve.h"

#include <cmath>

#include "data/Noise.h"

double SineWave::Evaluate(double x) { return std::sin(2.0 * (x * 3.1415926)); }

double ZigZagWave::Evaluate(double x) {
    double whole = 0;
    const double v = 4.0 * std::modf(x, &whole);
    // v covers 0 to 4 in one period: a fraction of 0.25 gives v = 1 and the peak 1, 0.75 gives v =
    // 3 and -1.
    if (v < 1.0) return v;
    if (v < 3.0) return 2.0 - v;
    return v - 4.0;
}

double NoiseWave::Evaluate(double x) { return Noise1D(x); }

ExpressionWave::ExpressionWave(std::wstring text, const VariableMap& variables)
    : m_text(std::move(text)), m_variables(variables) {}

double ExpressionWave::Evaluate(double x) {
    m_variables[L"t"].SetReal(static_cast<float>(x));
    return m_evaluator.Evaluate(m_text).ToReal();
}
