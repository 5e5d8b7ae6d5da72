#pragma once
#include <memory>
#include <string>
#include <vector>

#include "data/ExpressionEvaluator.h"
#include "data/HandleTable.h"
#include "data/VariableMap.h"
#include "ui/widgets/EasingCurve.h"

class DynamicWidget;

// A per-update animator of a widget's float properties, run by the widget in the order of the
// controllers' names. Update takes the fraction of the smooth update and answers true once done;
// the widget then deletes it. A counted controller keeps the widget busy while it exists.
class Controller {
public:
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    virtual ~Controller();
    virtual bool Update(float f) = 0;

    const std::wstring& GetName() const { return m_name; }
    bool IsCounted() const { return m_counted; }
    float GetProgress() const { return m_progress; }

protected:
    // An empty name becomes "controller%d" from a program-wide counter; a null curve is Linear.
    Controller(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve, int changeFlags,
               bool counted);
    float Curve(float t) { return m_curve ? m_curve->Evaluate(t) : t; }
    void Notify();

    std::wstring m_name;
    bool m_counted;
    std::unique_ptr<EasingCurve> m_curve;
    DynamicWidget* m_widget;
    float m_progress = 0;
    float m_rate = 0;
    int m_changeFlags;
};

struct PropertyRange {
    float* property;
    float from;
    float to;
};

struct PropertyAmount {
    float* property;
    float amount;
};

struct PropertyTarget {
    float* property;
    float amount;
    float terminal;
    bool upward = false;  // made at construction: the value starts below its terminal
};

struct PropertyBinding {
    float* property;
    std::wstring expression;
};

// Moves properties from their start to their end values along the curve. A time of 0 or less
// runs as if it were 1.
class Tweener final : public Controller {
public:
    Tweener(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve,
            std::vector<PropertyRange> entries, float time, int changeFlags, float elapsed);
    bool Update(float f) override;

private:
    std::vector<PropertyRange> m_entries;
};

// Turns a point property pair about a centre by a sweep in degrees (positive: counter-clockwise
// on screen).
class Circler final : public Controller {
public:
    Circler(std::wstring name, DynamicWidget* widget, float* x, float* y, int cx, int cy, float sweep, float time,
            std::unique_ptr<EasingCurve> curve, int changeFlags);
    bool Update(float f) override;

private:
    float* m_x;
    float* m_y;
    int m_cx, m_cy;
    float m_radius;
    float m_startAngle;
    float m_endAngle;
};

// Moves properties at a velocity shaped by the curve, until stopped.
class Propeller : public Controller {
public:
    Propeller(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve,
              std::vector<PropertyAmount> entries, float startProgress, float rate, int changeFlags);
    bool Update(float f) override;

protected:
    Propeller(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve, float rate,
              int changeFlags, bool counted);
    // Amounts per unit of f: divided by the rate, except a rate of 0 (which never moves).
    float Scaled(float amount) const { return m_rate != 1.0f && m_rate != 0.0f ? amount / m_rate : amount; }

private:
    std::vector<PropertyAmount> m_entries;
    std::vector<float> m_last;
};

// A propeller that stops when a property reaches its terminal value; with snap every property is
// then set to its terminal.
class TerminalPropeller final : public Propeller {
public:
    TerminalPropeller(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve,
                      std::vector<PropertyTarget> entries, float startProgress, float rate, int changeFlags,
                      bool snap);
    bool Update(float f) override;

private:
    std::vector<PropertyTarget> m_targets;
    std::vector<float> m_last;
    bool m_snap;
};

// Moves shear_x and shear_y towards their targets with acceleration, top speed and decay.
class Shearer final : public Controller {
public:
    // The target 268435456 (2^28) means "where it is now".
    static constexpr float kUnchanged = 268435456.0f;

    Shearer(std::wstring name, DynamicWidget* widget, int changeFlags, float targetX, float targetY, float offsetX,
            float offsetY, float speed, float acceleration, float decay);
    bool Update(float f) override;

private:
    struct Axis {
        float* property;
        float target = 0;
        float velocity = 0;
        float acceleration = 0;
        float maxVelocity = 0;
    };
    void Step(Axis& axis, float f) const;

    Axis m_axisX;
    Axis m_axisY;
    float m_decay;
};

// Writes each bound property from its expression every update, over its own copy of the
// variables, where "time_ptr" is the published handle of its running time.
class Binder final : public Controller {
public:
    Binder(std::wstring name, DynamicWidget* widget, std::vector<PropertyBinding> entries,
           const VariableMap& variables, int changeFlags);
    bool Update(float f) override;
    VariableMap& GetVariables() { return m_variables; }

private:
    std::vector<PropertyBinding> m_entries;
    VariableMap m_variables;
    PublishedAddress m_timeAddress{&m_progress};
    ExpressionEvaluator m_evaluator{m_variables};
};
