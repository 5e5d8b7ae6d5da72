// The targeted commands that animate and draw a widget named by "id": property writes, tweens,
// propellers, bindings, oscillations and clamps, arcs, circles and shears, the drawing state, pass
// flags and cels.
#include <cmath>

#include "core/Random.h"
#include "core/StringUtil.h"
#include "data/Noise.h"
#include "render/ShaderProgram.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/BuiltInCommands.h"

using namespace std::literals;

namespace {

using enum ScriptGroup;

// The float nearest to pi, widened to double. Oscillate computes its angle in double with it and
// narrows the result to float before taking the cosine and sine.
constexpr double kPi = 3.1415927410125732;

// Goes through the text form of the value, so StringToFloat alone decides what a text that is no
// number yields.
float Number(const PropertyValue& value) { return StringToFloat(value.ToString()); }

// A list shorter than the properties lends its last item to the rest; 0 when it is empty.
float Padded(const std::vector<PropertyValue>& list, size_t i) {
    // The empty test has to come first, because size() - 1 would wrap round on an empty list. With
    // the list 10, 20 the indices 0, 1, 2 give 10, 20, 20.
    return list.empty() ? 0.0f : Number(list[std::min(i, list.size() - 1)]);
}

// How far an aligned "x" or "y" moves back from the value given: by half or all of the size.
float AlignOffset(const DynamicWidget& target, const std::wstring& property, const std::wstring& how) {
    // Each axis knows only its own words, "center" being common to both: "right" on "y" or
    // "bottom" on "x" falls through to 0. The size is halved before it becomes a float, whereas
    // Shear converts first and then halves.
    if (property == L"x") {
        if (how == L"center") return float(target.GetWidth() / 2);
        if (how == L"right") return float(target.GetWidth());
    } else if (property == L"y") {
        if (how == L"center") return float(target.GetHeight() / 2);
        if (how == L"bottom") return float(target.GetHeight());
    }
    // Any other property or word, "left" and "top" among them, leaves the value where it is.
    return 0;
}

// The properties "property" names, their change categories ORed into bits; null for a name that
// is not animatable.
std::vector<float*> FindProperties(ScriptCall& call, int& bits) {
    // Callers start with bits at 0 and pass them on to NotifyChanged or to the controller they
    // create. The pointers lead straight to the floats being animated, so a write through them
    // bypasses any notification and the caller has to see to it.
    std::vector<float*> properties;
    // A null is kept in its place instead of being dropped, so index i still matches the i-th
    // name, value and alignment. For three names of which the second is unknown, values 1, 2, 3
    // put 1 in the first property and 3 in the third.
    for (const PropertyValue& name : call.GetValueListParameter(L"property"sv, true))
        properties.push_back(call.GetTarget().FindAnimatableProperty(name.ToString(), bits));
    return properties;
}

// ---- Property writes and controllers ----

ScriptOutcome SetProperties(ScriptCall& call) {
    // "value" takes precedence over "offset": offsets are read only without values, and alignments
    // only with them. With neither list nothing is written, though the target is still notified.
    DynamicWidget& target = call.GetTarget();
    int bits = 0;
    const std::vector<float*> properties = FindProperties(call, bits);
    // The names are read again because FindProperties returns only pointers, and AlignOffset has
    // to know whether a property is "x" or "y".
    const std::vector<PropertyValue> names = call.GetValueListParameter(L"property"sv, true);
    const std::vector<PropertyValue> values = call.GetValueListParameter(L"value"sv, false);
    const std::vector<PropertyValue> offsets = values.empty() ? call.GetValueListParameter(L"offset"sv, false)
                                                              : std::vector<PropertyValue>();
    const std::vector<PropertyValue> align = values.empty() ? std::vector<PropertyValue>()
                                                            : call.GetValueListParameter(L"align"sv, false);
    // Written under the oscillations and clamps, so that their next update does not undo it.
    target.WriteUnfiltered([&] {
        for (size_t i = 0; i < properties.size(); ++i) {
            float* property = properties[i];
            if (!property) continue;
            if (!values.empty()) {
                *property = Padded(values, i);
                // Unlike the values, the alignments are not padded: a property past the end of the
                // list stays unaligned. An "x" of 100 with "center" on a target 40 wide becomes
                // 100 - 20 = 80.
                if (i < align.size()) *property -= AlignOffset(target, names[i].ToString(), align[i].ToString());
            } else if (!offsets.empty()) {
                *property += Padded(offsets, i);
            }
        }
    });
    // The writes above went directly into the floats, so the target learns here which change
    // categories were touched. It comes after the loop, once all the values are in place.
    target.NotifyChanged(bits);
    return ScriptOutcome::kNext;
}

// Turns each known property into a range from its present or given start to an "end" or by an
// "offset", then hands the ranges to one Tweener. "end" wins over "offset", and alignment applies
// only to an "end".
ScriptOutcome Change(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    int bits = 0;
    const std::vector<float*> properties = FindProperties(call, bits);
    const std::vector<PropertyValue> names = call.GetValueListParameter(L"property"sv, true);
    const std::vector<PropertyValue> start = call.GetValueListParameter(L"start"sv, false);
    const std::vector<PropertyValue> end = call.GetValueListParameter(L"end"sv, false);
    const std::vector<PropertyValue> offset = end.empty() ? call.GetValueListParameter(L"offset"sv, false)
                                                          : std::vector<PropertyValue>();
    const std::vector<PropertyValue> align = end.empty() ? std::vector<PropertyValue>()
                                                         : call.GetValueListParameter(L"align"sv, false);
    std::vector<PropertyRange> ranges;
    // The tween starts from the values without the oscillations and clamps: the update runs
    // controllers on those, so a start taken with the offsets in would add them twice.
    target.WriteUnfiltered([&] {
        for (size_t i = 0; i < properties.size(); ++i) {
            float* property = properties[i];
            if (!property) continue;
            // The start is written into the property itself, since both the offset sum and the
            // range below read it back from there. A property at 50 with start 10 and offset 30
            // runs from 10 to 40, not to 80.
            if (!start.empty()) *property = Padded(start, i);
            float to;
            if (!end.empty()) {
                to = Padded(end, i);
                // Only the destination is aligned; a given "start" is used as it stands.
                if (i < align.size()) to -= AlignOffset(target, names[i].ToString(), align[i].ToString());
            } else {
                // With neither "end" nor "offset" the padding gives 0, so the range ends where it
                // starts.
                to = *property + Padded(offset, i);
            }
            // Properties with a null pointer never get here, so the ranges may be fewer than the
            // names; from here on the pointer in each entry identifies the property, not its
            // index.
            ranges.push_back({property, *property, to});
        }
    });
    // The starts may have moved the widget already, so the change is reported now and does not
    // wait for the tween's first step.
    target.NotifyChanged(bits);
    const std::wstring name = call.GetStringParameter(L"controller"sv);
    const float time = call.GetRealParameterOr(L"time"sv, 50.0f);
    const float timer = call.GetRealParameterOr(L"timer"sv, 0.0f);
    // The target takes ownership of the tweener, which in turn is given plain pointers to the
    // target and its properties. The ranges are moved out and must not be used afterwards.
    target.AddController(std::make_unique<Tweener>(name, &target, call.GetCurveParameter(), std::move(ranges), time, bits,
                                                   timer));
    return ScriptOutcome::kNext;
}

// Velocities come either from "angle" and "amplitude" or from a "velocity" list. Whether "end" is
// given then decides between a propeller with a target value for each property and one without.
// Both loops index the velocities by the original position of the property, so that vector must be
// at least as long as the property list.
ScriptOutcome Propel(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    int bits = 0;
    const std::vector<float*> properties = FindProperties(call, bits);
    std::vector<float> velocities;
    if (call.HasParameter(L"angle"sv)) {
        // The sign is reversed, so a positive angle gives a negative second component: 90 degrees
        // with amplitude 10 gives about 0 and -10.
        const float a = call.GetRealParameter(L"angle"sv) * -3.1415927f / 180.0f;
        const float s = call.GetRealParameter(L"amplitude"sv);
        // A direction moves two properties; any further ones stand still.
        velocities = {std::cos(a) * s, std::sin(a) * s};
        // Without the zeros a third property would read past the end of the velocities. The
        // minimum of 2 only keeps both components when a single property is named; the second then
        // goes unused.
        velocities.resize(std::max<size_t>(2, properties.size()), 0.0f);
    } else {
        const std::vector<PropertyValue> list = call.GetValueListParameter(L"velocity"sv, false);
        // Null properties get a velocity too, which keeps the two lists in step.
        for (size_t i = 0; i < properties.size(); ++i) velocities.push_back(Padded(list, i));
    }
    const std::wstring name = call.GetStringParameter(L"controller"sv);
    // Only the form with "end" uses this; the plain propeller is not given it.
    const bool snap = call.GetBoolParameterOr(L"snap"sv, false);
    const float timer = call.GetRealParameterOr(L"timer"sv, 0.0f);
    const float curveSpeed = call.GetRealParameterOr(L"curve_speed"sv, 0.01f);
    if (call.HasParameter(L"end"sv)) {
        const std::vector<PropertyValue> end = call.GetValueListParameter(L"end"sv, false);
        std::vector<PropertyTarget> targets;
        for (size_t i = 0; i < properties.size(); ++i) {
            // "end" is padded like the velocities: one end value serves all the properties named.
            if (properties[i]) targets.push_back({properties[i], velocities[i], Padded(end, i)});
        }
        target.AddController(std::make_unique<TerminalPropeller>(name, &target, call.GetCurveParameter(), std::move(targets),
                                                                 timer, curveSpeed, bits, snap));
    } else {
        std::vector<PropertyAmount> amounts;
        for (size_t i = 0; i < properties.size(); ++i) {
            if (properties[i]) amounts.push_back({properties[i], velocities[i]});
        }
        target.AddController(std::make_unique<Propeller>(name, &target, call.GetCurveParameter(), std::move(amounts), timer,
                                                         curveSpeed, bits));
    }
    return ScriptOutcome::kNext;
}

// Ties each property to an expression text. The variables come from the widget running the script,
// not from the target, so an expression means the same whichever widget "id" picks.
ScriptOutcome Bind(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    int bits = 0;
    const std::vector<float*> properties = FindProperties(call, bits);
    const std::vector<PropertyValue> texts = call.GetValueListParameter(L"value"sv, true);
    // Without an expression there is nothing to bind.
    if (texts.empty()) return ScriptOutcome::kNext;
    std::vector<PropertyBinding> bindings;
    for (size_t i = 0; i < properties.size(); ++i) {
        // The last expression serves the remaining properties. Padded cannot do this, as it would
        // turn the text into a number; the early return above is what keeps size() - 1 from
        // wrapping.
        if (properties[i]) bindings.push_back({properties[i], texts[std::min(i, texts.size() - 1)].ToString()});
    }
    target.AddController(
        std::make_unique<Binder>(call.GetStringParameter(L"controller"sv), &target, std::move(bindings), call.GetWidget().GetVariables(), bits));
    return ScriptOutcome::kNext;
}

// Gathers three independent choices into one Oscillation: how far each property swings, the phase
// it begins with and the shape of the wave. Unlike a controller it goes to the target through
// AddOscillation and is stopped by its own commands.
ScriptOutcome Oscillate(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    int bits = 0;
    const std::vector<float*> properties = FindProperties(call, bits);
    std::vector<float> amplitudes;
    if (call.HasParameter(L"angle"sv)) {
        // As in Propel the angle is negated: 90 degrees with amplitude 5 gives about 0 for the
        // first property and -5 for the second.
        const double a = -double(call.GetRealParameter(L"angle"sv)) * kPi / 180.0;
        const float amplitude = call.GetRealParameter(L"amplitude"sv);
        amplitudes = {std::cos(float(a)) * amplitude, std::sin(float(a)) * amplitude};
    } else {
        const std::vector<PropertyValue> list = call.GetValueListParameter(L"amplitude"sv, false);
        // One amplitude is made for each property, nulls included, so the index stays common to
        // both lists in the loop below.
        for (size_t i = 0; i < properties.size(); ++i) amplitudes.push_back(Padded(list, i));
    }
    std::vector<PropertyAmount> pairs;
    // With an angle only two amplitudes exist: further properties are left alone.
    for (size_t i = 0; i < properties.size() && i < amplitudes.size(); ++i) {
        if (properties[i]) pairs.push_back({properties[i], amplitudes[i]});
    }
    // Remembered because an explicit "timer" beats both the "start" word and the random phase of
    // the noise wave.
    const bool timed = call.HasParameter(L"timer"sv);
    double phase = 0;
    if (timed) {
        phase = call.GetRealParameter(L"timer"sv);
    } else {
        const std::wstring start = call.GetStringParameter(L"start"sv);
        // Any other word, or none, leaves the phase at 0.
        if (start == L"top") phase = 0.25;
        else if (start == L"bottom") phase = 0.75;
        else if (start == L"random") phase = RandomDouble(100);
    }
    // The raw parameter text is kept, since it may be a whole expression and not just the name of
    // a wave.
    const std::wstring& curve = call.GetParameterText(L"curve"sv);
    std::unique_ptr<OscillatingCurve> wave;
    if (curve == L"zigzag") {
        wave = std::make_unique<ZigZagWave>();
    } else if (curve == L"noise") {
        wave = std::make_unique<NoiseWave>();
        // Replaces whatever "start" chose, so even "top" begins at a random whole-number phase on
        // a noise wave. Only a "timer" makes the beginning repeatable.
        if (!timed) phase = RandomInt(100);
    } else if (curve.empty() || curve == L"sine") {
        wave = std::make_unique<SineWave>();
    } else {
        // Every text that is not one of the known names is taken as an expression over the running
        // widget's variables, a misspelt wave name included.
        wave = std::make_unique<ExpressionWave>(curve, call.GetWidget().GetVariables());
    }
    const float rate = call.GetRealParameterOr(L"rate"sv, 200);
    const std::wstring name = call.GetStringParameter(L"oscillation"sv);
    // The wave and the pairs are moved in, and the target becomes the owner of the finished
    // oscillation.
    target.AddOscillation(std::make_unique<Oscillation>(name, &target, rate, phase, std::move(wave), std::move(pairs), bits));
    return ScriptOutcome::kNext;
}

// Limits each known property to a range that may be open at either end.
ScriptOutcome Clamp(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    int bits = 0;
    const std::vector<float*> properties = FindProperties(call, bits);
    // Presence is tested apart from the lists because Padded gives 0 for an empty list, and a
    // missing limit would then become a limit at zero. With only "min" at 5 the range is 5 to
    // 1e20.
    const bool hasMin = call.HasParameter(L"min"sv), hasMax = call.HasParameter(L"max"sv);
    const std::vector<PropertyValue> min = call.GetValueListParameter(L"min"sv, false);
    const std::vector<PropertyValue> max = call.GetValueListParameter(L"max"sv, false);
    std::vector<PropertyLimits> limits;
    for (size_t i = 0; i < properties.size(); ++i) {
        if (!properties[i]) continue;
        limits.push_back({properties[i], hasMin ? Padded(min, i) : -1e20f, hasMax ? Padded(max, i) : 1e20f});
    }
    target.AddClamp(std::make_unique<ClampSet>(call.GetStringParameter(L"clamp"sv), &target, std::move(limits), bits));
    return ScriptOutcome::kNext;
}

ScriptOutcome StopController(ScriptCall& call) {
    call.GetTarget().StopController(call.GetStringParameter(L"controller"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome StopOscillation(ScriptCall& call) {
    const std::wstring name = call.GetStringParameter(L"oscillation"sv);
    // "undo" is on unless the script says otherwise; the other commands that stop oscillations and
    // clamps share this default.
    call.GetTarget().StopOscillation(name, call.GetBoolParameterOr(L"undo"sv, true));
    return ScriptOutcome::kNext;
}

ScriptOutcome StopOscillations(ScriptCall& call) {
    call.GetTarget().StopAllOscillations(call.GetBoolParameterOr(L"undo"sv, true));
    return ScriptOutcome::kNext;
}

ScriptOutcome StopClamp(ScriptCall& call) {
    const std::wstring name = call.GetStringParameter(L"clamp"sv);
    call.GetTarget().StopClamp(name, call.GetBoolParameterOr(L"undo"sv, true));
    return ScriptOutcome::kNext;
}

ScriptOutcome StopClamps(ScriptCall& call) {
    call.GetTarget().StopAllClamps(call.GetBoolParameterOr(L"undo"sv, true));
    return ScriptOutcome::kNext;
}

// "stop" with a target: its controllers go.
ScriptOutcome StopControllers(ScriptCall& call) {
    call.GetTarget().ClearControllers();
    return ScriptOutcome::kNext;
}

// ---- Motion ----

ScriptOutcome Arc(ScriptCall& call) {
    // The destination is built in three steps: a given or current position, less the alignment,
    // plus "dx" and "dy". With x 200, align "right", a width of 50 and dx 10 it is 200 - 50 + 10 =
    // 160.
    DynamicWidget& target = call.GetTarget();
    float x = call.GetRealParameterOr(L"x"sv, target.GetX());
    float y = call.GetRealParameterOr(L"y"sv, target.GetY());
    const std::wstring align = call.GetStringParameter(L"align"sv), valign = call.GetStringParameter(L"valign"sv);
    // The alignment is also taken off when "x" was left out and the current position stands in for
    // it.
    if (align == L"right") x -= float(target.GetWidth());
    if (align == L"center") x -= float(target.GetWidth() / 2);
    if (valign == L"bottom") y -= float(target.GetHeight());
    if (valign == L"center") y -= float(target.GetHeight() / 2);
    x += call.GetRealParameter(L"dx"sv);
    y += call.GetRealParameter(L"dy"sv);
    const int minDy = call.GetIntParameter(L"min_dy"sv), maxDy = call.GetIntParameter(L"max_dy"sv);
    target.StartArc(TruncateScriptNumber(x), TruncateScriptNumber(y), minDy, maxDy, float(call.GetIntParameter(L"time"sv)));
    return ScriptOutcome::kNext;
}

ScriptOutcome RotationAxis(ScriptCall& call) {
    float axis[3] = {call.GetRealParameter(L"x"sv), call.GetRealParameter(L"y"sv), call.GetRealParameter(L"z"sv)};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // A zero axis has no direction, and scaling it to unit length would divide by zero, so it is
    // passed on unchanged. An axis of 0, 3, 4 has length 5 and becomes 0, 0.6, 0.8.
    if (length > 0) NormalizeVector3InPlace(axis);
    call.GetTarget().SetRotationAxis(axis[0], axis[1], axis[2]);
    return ScriptOutcome::kNext;
}

// Omitted coordinates are passed as kNotGiven and not as 0, because 0 is a coordinate a script may
// really ask for.
ScriptOutcome SetCenter(ScriptCall& call) {
    call.GetTarget().SetCenter(call.GetRealParameterOr(L"x"sv, DynamicWidget::kNotGiven),
                               call.GetRealParameterOr(L"y"sv, DynamicWidget::kNotGiven),
                               call.GetRealParameterOr(L"z"sv, DynamicWidget::kNotGiven));
    return ScriptOutcome::kNext;
}

ScriptOutcome Circle(ScriptCall& call) {
    const std::wstring name = call.GetStringParameter(L"controller"sv);
    const int x = call.GetIntParameter(L"x"sv), y = call.GetIntParameter(L"y"sv);
    const float angle = call.GetRealParameter(L"angle"sv), time = call.GetRealParameter(L"time"sv);
    call.GetTarget().StartCircle(name, x, y, angle, time, call.GetCurveParameter());
    return ScriptOutcome::kNext;
}

// The offsets handed to StartShear are measured from the middle of the target, while the script
// gives "x_offset" and "y_offset" from its left and top edges. A given offset beats the alignment
// word of its axis.
ScriptOutcome Shear(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    const std::wstring name = call.GetStringParameter(L"controller"sv);
    // Converted before halving, so an odd size keeps its half: a width of 25 gives 12.5.
    const float halfWidth = float(target.GetWidth()) / 2, halfHeight = float(target.GetHeight()) / 2;
    float xOffset = 0, yOffset = 0;
    if (call.HasParameter(L"x_offset"sv)) {
        // On a target 100 wide, an "x_offset" of 20 becomes 20 - 50 = -30.
        xOffset = call.GetRealParameter(L"x_offset"sv) - halfWidth;
    } else {
        const std::wstring align = call.GetStringParameter(L"align"sv);
        // The same scale in words: "left" is minus half the width, "right" plus half, and anything
        // else the middle.
        xOffset = align == L"left" ? -halfWidth : align == L"right" ? halfWidth : 0;
    }
    if (call.HasParameter(L"y_offset"sv)) {
        yOffset = call.GetRealParameter(L"y_offset"sv) - halfHeight;
    } else {
        const std::wstring valign = call.GetStringParameter(L"valign"sv);
        yOffset = valign == L"top" ? -halfHeight : valign == L"bottom" ? halfHeight : 0;
    }
    const float x = call.GetRealParameterOr(L"x"sv, DynamicWidget::kNotGiven);
    const float y = call.GetRealParameterOr(L"y"sv, DynamicWidget::kNotGiven);
    const float speed = call.GetRealParameterOr(L"speed"sv, -1), accel = call.GetRealParameter(L"accel"sv);
    target.StartShear(name, x, y, xOffset, yOffset, speed, accel, call.GetRealParameterOr(L"decay"sv, 1));
    return ScriptOutcome::kNext;
}

// ---- Drawing state ----

ScriptOutcome Flip(ScriptCall& call) {
    // Every word other than "vertical", or none at all, passes false.
    call.GetTarget().Flip(call.GetStringParameter(L"dir"sv) == L"vertical");
    return ScriptOutcome::kNext;
}

ScriptOutcome Blend(ScriptCall& call) {
    call.GetTarget().SetDrawMode(DrawModeFromName(call.GetStringParameter(L"mode"sv)));
    return ScriptOutcome::kNext;
}

ScriptOutcome Cull(ScriptCall& call) {
    // A bare "cull" switches it on; "enable" is needed only to switch it off.
    call.GetTarget().SetCulled(call.GetBoolParameterOr(L"enable"sv, true));
    return ScriptOutcome::kNext;
}

ScriptOutcome Tesselate(ScriptCall& call) {
    const int rows = call.GetIntParameterOr(L"rows"sv, 1);
    call.GetTarget().SetTiling(call.GetIntParameterOr(L"cols"sv, 1), rows);
    return ScriptOutcome::kNext;
}

ScriptOutcome TileTexture(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    // A target without an image ignores the command, so the image has to be set before this runs.
    if (target.GetImage()) target.SetStretch(call.GetBoolParameter(L"enable"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome Shader(ScriptCall& call) {
    // The loaded program goes straight into a unique_ptr, which hands its ownership to the target.
    call.GetTarget().SetOwnedShader(
        std::unique_ptr<ShaderProgram>(LoadShader(WideToNarrow(call.GetStringParameter(L"name"sv)))));
    return ScriptOutcome::kNext;
}

// "real_ptr" sets up a lasting binding, while "real" writes a value once. When both are given only
// "real_ptr" counts.
ScriptOutcome SetShaderConstant(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    const std::string name = WideToNarrow(call.GetStringParameter(L"name"sv));
    if (call.HasParameter(L"real_ptr"sv)) {
        // A handle of the published addresses, read at every draw; never an address itself.
        target.BindShaderConstant(name, call.GetIntParameter(L"real_ptr"sv));
    } else if (call.HasParameter(L"real"sv) && target.GetShader()) {
        // The value goes into the shader the target has at this moment. Without one it is dropped
        // and not kept for later, so "shader" has to come before "set-shader-constant".
        target.GetShader()->SetFloat(name, call.GetRealParameter(L"real"sv));
    }
    return ScriptOutcome::kNext;
}

ScriptOutcome SetMask(ScriptCall& call) {
    // Without an "image" the present mask stays as it is.
    if (call.HasParameter(L"image"sv)) call.GetTarget().SetMask(call.GetImageParameter(L"image"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome MaskRect(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    const bool enable = call.GetBoolParameterOr(L"enable"sv, true);
    const int x = call.GetIntParameter(L"x"sv), y = call.GetIntParameter(L"y"sv);
    const int w = call.GetIntParameter(L"width"sv), h = call.GetIntParameter(L"height"sv);
    target.SetMaskRect(FRect(float(x), float(y), float(w), float(h)), enable);
    return ScriptOutcome::kNext;
}

ScriptOutcome Recursive(ScriptCall& call) {
    // The three settings are independent, and one that is not mentioned keeps its present state.
    DynamicWidget& target = call.GetTarget();
    if (call.HasParameter(L"transform"sv)) target.SetTransformEnabled(call.GetBoolParameter(L"transform"sv));
    if (call.HasParameter(L"color"sv)) {
        static constexpr std::pair<std::wstring_view, ColorMode> kModes[] = {{L"inherit", ColorMode::kInherit},
                                                                              {L"postrender", ColorMode::kGroupOpacity}};
        const std::wstring mode = call.GetStringParameter(L"color"sv);
        // A word missing from the table selects kPlain, so giving "color" always replaces the
        // mode.
        ColorMode chosen = ColorMode::kPlain;
        for (const auto& [name, value] : kModes) {
            if (mode == name) chosen = value;
        }
        target.SetColorMode(chosen);
    }
    if (call.HasParameter(L"clipping"sv)) target.SetClipping(call.GetBoolParameter(L"clipping"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome WhenDone(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    using Request = void (DynamicWidget::*)(bool);
    // Pairs each parameter name with the member function that takes its flag. One command may
    // carry several of them, and they are applied in the order of this table, not in the order
    // written in the script.
    static const std::pair<std::wstring_view, Request> kRequests[] = {
        {L"hide"sv, &DynamicWidget::HideWhenDone},
        {L"stop_crossfading"sv, &DynamicWidget::DropLayerWhenDone},
        {L"stop_recursion"sv, &DynamicWidget::FlattenWhenDone},
        {L"remove"sv, &DynamicWidget::RemoveWhenDone},
    };
    for (const auto& [name, request] : kRequests) {
        // The value itself is passed on, so a parameter that is present but false still reaches
        // the target.
        if (call.HasParameter(name)) (target.*request)(call.GetBoolParameter(name));
    }
    return ScriptOutcome::kNext;
}

ScriptOutcome Cache(ScriptCall& call) {
    const bool enable = call.GetBoolParameterOr(L"enable"sv, true);
    call.GetTarget().EnableOffscreenCache(enable, call.GetBoolParameter(L"immediate"sv), nullptr);
    return ScriptOutcome::kNext;
}

ScriptOutcome CheckPixels(ScriptCall& call) {
    call.GetTarget().SetAlphaHitTest(call.GetBoolParameter(L"enable"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome UseHandCursor(ScriptCall& call) {
    call.GetTarget().SetWantsHandCursor(call.GetBoolParameter(L"enable"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome MouseVisible(ScriptCall& call) {
    call.GetTarget().SetMouseVisible(call.GetBoolParameterOr(L"enable"sv, true));
    return ScriptOutcome::kNext;
}

// Works on two separate masks: "enable" sets or clears the bit among those added, "disable" among
// those removed. Both may appear in one command, and a parameter left out does not touch its mask.
ScriptOutcome PassFlag(ScriptCall& call, uint32_t bit) {
    DynamicWidget& target = call.GetTarget();
    if (call.HasParameter(L"enable"sv)) {
        target.SetAddBits(bit, call.GetBoolParameter(L"enable"sv));
    }
    if (call.HasParameter(L"disable"sv)) {
        target.SetRemoveBits(bit, call.GetBoolParameter(L"disable"sv));
    }
    // Requested even when neither parameter was given.
    target.RequestRedraw();
    return ScriptOutcome::kNext;
}

ScriptOutcome Update(ScriptCall& call) { return PassFlag(call, kPassUpdate); }
ScriptOutcome AllowMouse(ScriptCall& call) { return PassFlag(call, kPassMouse); }
ScriptOutcome Batch(ScriptCall& call) { return PassFlag(call, kPassBatching); }
ScriptOutcome BatchByDepth(ScriptCall& call) { return PassFlag(call, kPassBatchLayer); }
// The script's word and the flag differ here: "crossfade" acts on the offscreen bit.
ScriptOutcome Crossfade(ScriptCall& call) { return PassFlag(call, kPassOffscreen); }

// ---- Cels ----

ScriptOutcome SetFrame(ScriptCall& call) {
    call.GetTarget().SetFrame(call.GetIntParameter(L"frame"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome SetMaskFrame(ScriptCall& call) {
    call.GetTarget().SetMaskFrame(call.GetIntParameter(L"frame"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome FadeToFrame(ScriptCall& call) {
    const int frame = call.GetIntParameter(L"frame"sv);
    const float time = call.GetRealParameterOr(L"time"sv, 20);
    call.GetTarget().FadeToFrame(frame, time, call.GetCurveParameter());
    return ScriptOutcome::kNext;
}

// Serves both "cycle" and "cycle-mask"; the track decides which frame setter is used and which
// parameters are read at all.
ScriptOutcome Cycle(ScriptCall& call, CelTrack track) {
    DynamicWidget& target = call.GetTarget();
    if (call.HasParameter(L"frame"sv)) {
        // The frame is set before the animation is installed at the end, and only if the script
        // names one; otherwise the current frame is left alone.
        const int frame = call.GetIntParameter(L"frame"sv);
        if (track == CelTrack::kImage) target.SetFrame(frame);
        else target.SetMaskFrame(frame);
    }
    static constexpr std::pair<std::wstring_view, CelDirection> kDirections[] = {
        {L"back", CelDirection::kBackward}, {L"both", CelDirection::kBackAndForth}, {L"random", CelDirection::kRandom}};
    const std::wstring dir = call.GetStringParameter(L"dir"sv);
    // Used when "dir" is missing or is not in the table.
    CelDirection direction = CelDirection::kForward;
    for (const auto& [name, value] : kDirections) {
        if (dir == name) direction = value;
    }
    std::vector<int> sequence;
    float timer = 0, crossfade = 0;
    // The mask track does not read these three, so SetFrameAnimation gets an empty sequence and
    // zeros for it even if the script supplies them.
    if (track == CelTrack::kImage) {
        for (const PropertyValue& item : call.GetValueListParameter(L"sequence"sv, false)) sequence.push_back(item.ToInt());
        timer = call.GetRealParameter(L"timer"sv);
        crossfade = call.GetRealParameter(L"crossfade"sv);
    }
    const float rate = call.GetRealParameter(L"rate"sv);
    const int cycles = call.GetIntParameter(L"cycles"sv), first = call.GetIntParameter(L"min"sv);
    const int last = call.GetIntParameterOr(L"max"sv, -1);
    target.SetFrameAnimation(track, first, last, direction, rate, cycles, timer, crossfade, std::move(sequence));
    return ScriptOutcome::kNext;
}

ScriptOutcome CycleImage(ScriptCall& call) { return Cycle(call, CelTrack::kImage); }
ScriptOutcome CycleMask(ScriptCall& call) { return Cycle(call, CelTrack::kMask); }

ScriptOutcome Flash(ScriptCall& call) {
    const int cycles = call.GetIntParameter(L"cycles"sv), interval = call.GetIntParameter(L"interval"sv);
    // Blink takes the interval first and the cycles second, the reverse of the order in which they
    // are read above.
    call.GetTarget().Blink(interval, cycles, call.GetIntParameterOr(L"timer_init"sv, -20));
    return ScriptOutcome::kNext;
}

// Maps each script word to its handler. Every entry is kTargeted, and the handlers rely on that:
// they call GetTarget() without a check of their own, so one listed without it would have no such
// ground. A new command needs both a handler above and a line here.
constexpr ScriptVerb kMotionCommands[] = {
    {L"set", kTargeted, SetProperties},
    {L"change", kTargeted, Change},
    {L"propel", kTargeted, Propel},
    {L"bind", kTargeted, Bind},
    {L"stop-controller", kTargeted, StopController},
    {L"oscillate", kTargeted, Oscillate},
    {L"stop-oscillation", kTargeted, StopOscillation},
    {L"stop-oscillations", kTargeted, StopOscillations},
    {L"clamp", kTargeted, Clamp},
    {L"stop-clamp", kTargeted, StopClamp},
    {L"stop-clamps", kTargeted, StopClamps},
    // Not walked by the collector: it would act on a live widget.
    {L"stop", kTargeted, StopControllers, {}, DryRun::kSkip},
    {L"arc", kTargeted, Arc},
    {L"rotation-axis", kTargeted, RotationAxis},
    {L"set-center", kTargeted, SetCenter},
    {L"flip", kTargeted, Flip},
    {L"blend", kTargeted, Blend},
    {L"cull", kTargeted, Cull},
    {L"tesselate", kTargeted, Tesselate},
    {L"tile-texture", kTargeted, TileTexture},
    {L"shader", kTargeted, Shader},
    {L"set-shader-constant", kTargeted, SetShaderConstant},
    {L"circle", kTargeted, Circle},
    {L"flash", kTargeted, Flash},
    {L"cycle", kTargeted, CycleImage},
    {L"cycle-mask", kTargeted, CycleMask},
    {L"set-frame", kTargeted, SetFrame},
    {L"fade-to-frame", kTargeted, FadeToFrame},
    {L"set-mask-frame", kTargeted, SetMaskFrame},
    {L"mask-rect", kTargeted, MaskRect},
    {L"recursive", kTargeted, Recursive},
    {L"shear", kTargeted, Shear},
    {L"set-mask", kTargeted, SetMask},
    {L"cache", kTargeted, Cache},
    {L"check-pixels", kTargeted, CheckPixels},
    {L"use-hand-cursor", kTargeted, UseHandCursor},
    {L"when-done", kTargeted, WhenDone},
    {L"batch", kTargeted, Batch},
    {L"batch-by-depth", kTargeted, BatchByDepth},
    {L"crossfade", kTargeted, Crossfade},
    {L"allow-mouse", kTargeted, AllowMouse},
    {L"update", kTargeted, Update},
    {L"mouse-visible", kTargeted, MouseVisible},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for as long as the
// program runs, and its length follows the table.
std::span<const ScriptVerb> MotionCommands() { return kMotionCommands; }
