/*
 * Moves widget properties step by step through raw float pointers, which must stay valid as long
 * as the controller runs. Each Update advances its state by the given fraction, writes the
 * properties, notifies the widget with the stored change flags and returns true once the movement
 * is finished. Some controllers write absolute values and so override other changes, while the
 * propellers add only the difference since their last step and can share a property.
 */
#include "ui/widgets/Controller.h"

#include <atomic>
#include <cmath>

#include "core/StringUtil.h"
#include "ui/widgets/DynamicWidget.h"

namespace {

std::atomic<int> gUnnamedControllers{0};

// -atan2 in degrees, with the factor the motion commands were tuned with.
constexpr double kDegreesPerRadian = 57.2957763671875;
// Negative to undo the minus sign in the start angle. A positive sweep starting right of the
// centre therefore moves first toward smaller y.
constexpr double kRadiansPerDegree = -3.1415927410125732 / 180.0;

std::wstring NameOrNumbered(std::wstring name) {
    if (!name.empty()) return name;
    return L"controller" + std::to_wstring(gUnnamedControllers++);
}

// 1 / time, where a time of 0 or less runs as a time of 1: never an infinite step.
float RateFor(float time) { return time > 0 ? 1.0f / time : 1.0f; }

}  // namespace

// Counted controllers are those whose Update can return true; the open-ended Propeller and the
// Binder pass false. The destructor takes the count back through the same pointer, so the widget
// must outlive its controller.
Controller::Controller(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve, int changeFlags,
                       bool counted)
    : m_name(NameOrNumbered(std::move(name))),
      m_counted(counted),
      m_curve(std::move(curve)),
      m_widget(widget),
      m_changeFlags(changeFlags) {
    if (m_counted && m_widget) ++m_widget->m_controllerCount;
}

Controller::~Controller() {
    if (m_counted && m_widget) --m_widget->m_controllerCount;
}

void Controller::Notify() {
    if (m_widget) m_widget->NotifyChanged(m_changeFlags);
}

Tweener::Tweener(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve,
                 std::vector<PropertyRange> entries, float time, int changeFlags, float elapsed)
    : Controller(std::move(name), widget, std::move(curve), changeFlags, true), m_entries(std::move(entries)) {
    m_rate = RateFor(time);
    // Starts part of the way in: time 200 and elapsed 50 give progress 0.25, and an Update of 10
    // then makes it 0.3. Without a positive time, elapsed is ignored.
    m_progress = time > 0 ? elapsed / time : 0.0f;
}

bool Tweener::Update(float f) {
    m_progress += m_rate * f;
    if (m_progress > 1.0f) m_progress = 1.0f;
    const float w = Curve(m_progress);
    // From 10 to 30 at weight 0.25 gives 15. The value is computed afresh from both ends, so no
    // rounding error builds up.
    for (const PropertyRange& e : m_entries) *e.property = e.from * (1.0f - w) + e.to * w;
    Notify();
    return m_progress >= 1.0f;
}

Circler::Circler(std::wstring name, DynamicWidget* widget, float* x, float* y, int cx, int cy, float sweep, float time,
                 std::unique_ptr<EasingCurve> curve, int changeFlags)
    : Controller(std::move(name), widget, std::move(curve), changeFlags, true), m_x(x), m_y(y), m_cx(cx), m_cy(cy) {
    m_rate = RateFor(time);
    // The current position fixes the circle: at (100, 50) around (100, 100) the radius is 50 and
    // the start angle 90, and a sweep of 90 ends at (50, 100).
    const float dx = *m_x - float(cx), dy = *m_y - float(cy);
    m_radius = std::sqrt(dx * dx + dy * dy);
    m_startAngle = static_cast<float>(-std::atan2(double(dy), double(dx)) * kDegreesPerRadian);
    m_endAngle = m_startAngle + sweep;
}

bool Circler::Update(float f) {
    m_progress += m_rate * f;
    if (m_progress > 1.0f) m_progress = 1.0f;
    const float w = Curve(m_progress);
    const float angle = m_startAngle * (1.0f - w) + m_endAngle * w;
    const double a = double(angle) * kRadiansPerDegree;
    *m_x = static_cast<float>(std::cos(a) * m_radius + m_cx);
    *m_y = static_cast<float>(std::sin(a) * m_radius + m_cy);
    Notify();
    return m_progress >= 1.0f;
}

Propeller::Propeller(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve, float rate,
                     int changeFlags, bool counted)
    : Controller(std::move(name), widget, std::move(curve), changeFlags, counted) {
    m_rate = rate;
}

Propeller::Propeller(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve,
                     std::vector<PropertyAmount> entries, float startProgress, float rate, int changeFlags)
    : Propeller(std::move(name), widget, std::move(curve), rate, changeFlags, false) {
    m_entries = std::move(entries);
    m_progress = startProgress;
    // Resuming at a later progress assumes the property already holds the part up to there, so
    // m_last is seeded with it and the first Update adds only what follows.
    const float start = startProgress != 0 ? Curve(startProgress) : 0.0f;
    for (PropertyAmount& e : m_entries) {
        e.amount = Scaled(e.amount);
        m_last.push_back(startProgress != 0 ? e.amount * start : 0.0f);
    }
}

bool Propeller::Update(float f) {
    m_progress += m_rate * f;
    const float w = Curve(m_progress);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const float v = m_entries[i].amount * w;
        *m_entries[i].property += v - m_last[i];
        m_last[i] = v;
    }
    Notify();
    return false;
}

TerminalPropeller::TerminalPropeller(std::wstring name, DynamicWidget* widget, std::unique_ptr<EasingCurve> curve,
                                     std::vector<PropertyTarget> entries, float startProgress, float rate,
                                     int changeFlags, bool snap)
    : Propeller(std::move(name), widget, std::move(curve), rate, changeFlags, true),
      m_targets(std::move(entries)),
      m_snap(snap) {
    m_progress = startProgress;
    const float start = startProgress != 0 ? Curve(startProgress) : 0.0f;
    for (PropertyTarget& e : m_targets) {
        e.amount = Scaled(e.amount);
        // The direction is fixed here, before anything moves, because Update needs it to tell
        // passing the terminal from not having reached it.
        e.upward = *e.property < e.terminal;
        m_last.push_back(startProgress != 0 ? e.amount * start : 0.0f);
    }
}

bool TerminalPropeller::Update(float f) {
    m_progress += m_rate * f;
    const float w = Curve(m_progress);
    bool arrived = false;
    for (size_t i = 0; i < m_targets.size(); ++i) {
        PropertyTarget& e = m_targets[i];
        const float v = e.amount * w;
        const float moved = *e.property + (v - m_last[i]);
        *e.property = moved;
        m_last[i] = v;
        // Rising to 50, 49 goes on and 52 has arrived; falling to 50, it is the reverse. A
        // property that starts on its terminal counts as falling. The first arrival ends the whole
        // controller, but the loop still steps the remaining targets.
        if (!arrived) arrived = moved == e.terminal || (moved > e.terminal) == e.upward;
    }
    Notify();
    if (arrived && m_snap) {
        // Snapping sets every target, including those that had not arrived. Without it an
        // overshoot such as 52 for 50 stays.
        for (const PropertyTarget& e : m_targets) *e.property = e.terminal;
    }
    return arrived;
}

// The widget must not be null here, as its shear properties are looked up and dereferenced at
// once.
Shearer::Shearer(std::wstring name, DynamicWidget* widget, int changeFlags, float targetX, float targetY,
                 float offsetX, float offsetY, float speed, float acceleration, float decay)
    : Controller(std::move(name), widget, nullptr, changeFlags, true), m_decay(decay) {
    // The shear is animated through its named properties, as every controller moves a widget.
    int bits = 0;
    m_axisX.property = widget->FindAnimatableProperty(L"shear_x", bits);
    m_axisY.property = widget->FindAnimatableProperty(L"shear_y", bits);
    m_axisX.target = targetX == kUnchanged ? *m_axisX.property : targetX;
    m_axisY.target = targetY == kUnchanged ? *m_axisY.property : targetY;
    *widget->FindAnimatableProperty(L"shear_x_offset", bits) = offsetX;
    *widget->FindAnimatableProperty(L"shear_y_offset", bits) = offsetY;
    if (speed == 0) {
        *m_axisX.property = m_axisX.target;
        *m_axisY.property = m_axisY.target;
        return;
    }
    const float dx = m_axisX.target - *m_axisX.property, dy = m_axisY.target - *m_axisY.property;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d == 0) return;
    if (speed < 0) speed = 0.01f;
    // Splits the speed along the direction to the target: distances 3 and 4 with speed 0.5 give
    // 0.3 and 0.4, so at constant speed both axes arrive together.
    m_axisX.maxVelocity = speed * dx / d;
    m_axisY.maxVelocity = speed * dy / d;
    if (acceleration == 0) {
        m_axisX.velocity = m_axisX.maxVelocity;
        m_axisY.velocity = m_axisY.maxVelocity;
    } else {
        // Each axis gets the full acceleration, signed by its own distance. An axis with no
        // distance has a maximum velocity of 0, so Step caps it at rest.
        m_axisX.acceleration = dx >= 0 ? std::fabs(acceleration) : -std::fabs(acceleration);
        m_axisY.acceleration = dy >= 0 ? std::fabs(acceleration) : -std::fabs(acceleration);
    }
}

void Shearer::Step(Axis& a, float f) const {
    // The decay is once per update, whatever the fraction.
    if (a.velocity != 0 && a.acceleration == 0) {
        a.velocity *= m_decay;
        // Ends the endless tail of the decay; an axis slowed this far stops short of its target.
        if (a.velocity > -0.0001f && a.velocity < 0.0001f) a.velocity = 0;
    }
    if (a.acceleration != 0) {
        a.velocity += f * a.acceleration;
        // maxVelocity carries the direction's sign, so each direction needs its own comparison.
        // Clearing the acceleration starts the cruise, and the decay sets in from the next update.
        if ((a.acceleration > 0 && a.velocity >= a.maxVelocity) || (a.acceleration < 0 && a.velocity <= a.maxVelocity)) {
            a.velocity = a.maxVelocity;
            a.acceleration = 0;
        }
    }
    if (a.velocity != 0) {
        *a.property += f * a.velocity;
        // The velocity's sign tells which side the axis came from: 0.9 plus a step of 0.2 toward 1
        // lands on 1, not 1.1.
        if ((a.velocity > 0 && *a.property >= a.target) || (a.velocity < 0 && *a.property <= a.target)) {
            *a.property = a.target;
            a.velocity = 0;
            a.acceleration = 0;
        }
    }
}

bool Shearer::Update(float f) {
    Step(m_axisX, f);
    Step(m_axisY, f);
    Notify();
    // Velocity alone is not enough: after an update of 0, an axis can stand still with its
    // acceleration still pending.
    return m_axisX.velocity == 0 && m_axisY.velocity == 0 && m_axisX.acceleration == 0 && m_axisY.acceleration == 0;
}

Binder::Binder(std::wstring name, DynamicWidget* widget, std::vector<PropertyBinding> entries,
               const VariableMap& variables, int changeFlags)
    : Controller(std::move(name), widget, nullptr, changeFlags, false),
      m_entries(std::move(entries)),
      m_variables(variables) {
    // Goes into the controller's own copy of the variables, replacing an entry of that name; the
    // caller's map is untouched.
    m_variables[L"time_ptr"] = PropertyValue(m_timeAddress.Handle());
}

bool Binder::Update(float f) {
    m_progress += f;
    // Entries run in order, each written before the next is evaluated, so the order matters when
    // an expression depends on an earlier property.
    for (const PropertyBinding& e : m_entries) *e.property = m_evaluator.Evaluate(e.expression).ToReal();
    Notify();
    return false;
}
