#pragma once
#include <memory>
#include <string>

#include "data/ExpressionEvaluator.h"
#include "data/VariableMap.h"

// Maps a tween's progress t (0 at the start, 1 at the end, not clamped) to eased progress. Single
// precision in and out: scripts see the rounding of each step.
class EasingCurve {
public:
    virtual float Evaluate(float t) = 0;
    virtual ~EasingCurve() = default;
};

class Linear final : public EasingCurve {
public:
    float Evaluate(float t) override { return t; }
};

// a·t² + b·t + c, rounded once at the end.
class ParabolicCurve final : public EasingCurve {
public:
    ParabolicCurve(float a, float b, float c) : m_a(a), m_b(b), m_c(c) {}
    float Evaluate(float t) override;

private:
    float m_a, m_b, m_c;
};

// The inner curve mirrored: 1 - inner(1 - t).
class OutCurve final : public EasingCurve {
public:
    explicit OutCurve(std::unique_ptr<EasingCurve> inner) : m_inner(std::move(inner)) {}
    float Evaluate(float t) override;

private:
    std::unique_ptr<EasingCurve> m_inner;
};

// The inner curve squeezed into the first half and mirrored into the second.
class InOutCurve : public EasingCurve {
public:
    explicit InOutCurve(std::unique_ptr<EasingCurve> inner) : m_inner(std::move(inner)) {}
    float Evaluate(float t) override;

private:
    std::unique_ptr<EasingCurve> m_inner;
};

// InOutCurve over the mirrored base: the base curve's out form in each half.
class OutInCurve final : public InOutCurve {
public:
    explicit OutInCurve(std::unique_ptr<EasingCurve> base);
};

class InQuad final : public EasingCurve {
public:
    float Evaluate(float t) override { return t * t; }
};

class InCubic final : public EasingCurve {
public:
    float Evaluate(float t) override {
        const float q = t * t;
        return q * t;
    }
};

class InQuart final : public EasingCurve {
public:
    float Evaluate(float t) override {
        const float q = t * t;
        return q * q;
    }
};

class InQuint final : public EasingCurve {
public:
    float Evaluate(float t) override {
        const float q = t * t;
        const float q2 = q * q;
        return t * q2;
    }
};

class InSine final : public EasingCurve {
public:
    float Evaluate(float t) override;
};

class InCirc final : public EasingCurve {
public:
    float Evaluate(float t) override;
};

class InBounce final : public EasingCurve {
public:
    float Evaluate(float t) override;
};

// (base^t - 1) / (base - 1).
class InExpo final : public EasingCurve {
public:
    explicit InExpo(float base) : m_base(base) {}
    float Evaluate(float t) override;

private:
    float m_base;
};

// t²·((accel + 1)·t - accel): backs off below 0 before it goes.
class InBack final : public EasingCurve {
public:
    explicit InBack(float accel) : m_accel(accel) {}
    float Evaluate(float t) override;

private:
    float m_accel;
};

// The expo curve times a sine of k·t, fraction of it swinging.
class InElastic final : public EasingCurve {
public:
    // k = period × 2.5 × π (single-precision π), so a whole period ends on a crest at t = 1.
    InElastic(float base, int period, float fraction);
    float Evaluate(float t) override;
    float GetK() const { return m_k; }

private:
    float m_base, m_k, m_fraction;
};

// Any text that names no curve: evaluated with "t" set to the progress, over a copy of the
// creating widget's variables (later changes to those are not seen; assignments stay in the copy).
class ExpressionCurve final : public EasingCurve {
public:
    ExpressionCurve(std::wstring text, const VariableMap& variables);
    float Evaluate(float t) override;

private:
    std::wstring m_text;
    VariableMap m_variables;
    ExpressionEvaluator m_evaluator{m_variables};
};

// (base^t - 1) / (base - 1) in float; a base of 1 gives its limit t instead of 0 / 0.
float ExpoRise(float base, float t);
