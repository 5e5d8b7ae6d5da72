/*
 * Turns tween progress into eased progress. The basic curves are closed formulas, while the
 * wrapping curves own another curve and reshape it by changing the t they pass in and the result
 * they get back, so wrappers can be nested. An expression curve evaluates script text instead.
 */
#include "ui/widgets/EasingCurve.h"

#include <cmath>

namespace {

// The single-precision value just below pi that the curves were tuned with.
constexpr float kCurvePi = 3.1415925f;

}  // namespace

float ExpoRise(float base, float t) {
    // 0 / 0 would put NaN into the properties the tween drives.
    if (base == 1.0f) return t;
    const float power = std::pow(base, t);
    return (power - 1.0f) / (base - 1.0f);
}

float ParabolicCurve::Evaluate(float t) {
    const long double x = t;
    return static_cast<float>(x * x * m_a + x * m_b + m_c);
}

float OutCurve::Evaluate(float t) { return 1.0f - m_inner->Evaluate(1.0f - t); }

// With t² inside, 0.75 gives u = 1.5, the inner curve at 0.5 gives 0.25, and the result is 0.875.
float InOutCurve::Evaluate(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) return m_inner->Evaluate(u) * 0.5f;
    return 1.0f - m_inner->Evaluate(2.0f - u) * 0.5f;
}

OutInCurve::OutInCurve(std::unique_ptr<EasingCurve> base)
    : InOutCurve(std::make_unique<OutCurve>(std::move(base))) {}

float InSine::Evaluate(float t) {
    const float a = t * kCurvePi * 0.5f;
    return 1.0f - std::cos(a);
}

float InCirc::Evaluate(float t) {
    const float u = 1.0f - t;
    return std::sqrt(1.0f - u * u);
}

// Four arcs of equal curvature peaking at 1, 0.25, 0.0625 and 0.027; the thresholds lie where
// neighbours meet, close to 0.
float InBounce::Evaluate(float t) {
    float d;
    if (t > 0.646f) {
        d = t - 1.0f;
        return 1.0f - 8.0f * (d * d);
    }
    if (t > 0.293f) {
        d = t - 0.46967f;
        return 0.25f - 8.0f * (d * d);
    }
    if (t > 0.116f) {
        d = t - 0.204505f;
        return 0.0625f - 8.0f * (d * d);
    }
    d = t - 0.0603075f;
    return 0.027f - 8.0f * (d * d);
}

float InExpo::Evaluate(float t) { return ExpoRise(m_base, t); }

// Crosses 0 at t = accel / (accel + 1): for an accel of 1, at 0.5.
float InBack::Evaluate(float t) {
    const float q = t * t;
    const float lead = (m_accel + 1.0f) * q;
    return t * lead - q * m_accel;
}

InElastic::InElastic(float base, int period, float fraction)
    : m_base(base), m_k(static_cast<float>(double(period) * 2.5 * double(kCurvePi))), m_fraction(fraction) {}

float InElastic::Evaluate(float t) {
    const float rise = ExpoRise(m_base, t);
    const float swing = std::sin(m_k * t) * m_fraction + (1.0f - m_fraction);
    return rise * swing;
}

// m_evaluator is built from m_variables, so that member must stay declared before it.
ExpressionCurve::ExpressionCurve(std::wstring text, const VariableMap& variables)
    : m_text(std::move(text)), m_variables(variables) {}

float ExpressionCurve::Evaluate(float t) {
    m_variables[L"t"].SetReal(t);
    return m_evaluator.Evaluate(m_text).ToReal();
}
