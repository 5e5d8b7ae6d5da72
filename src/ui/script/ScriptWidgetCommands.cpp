// The targeted commands that move, draw, animate and rearrange a widget named by "id".
#include <climits>
#include <cmath>

#include "core/Random.h"
#include "core/StringUtil.h"
#include "data/Noise.h"
#include "render/Font.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "ui/script/AnimationWidget.h"
#include "ui/widgets/WidgetManager.h"
#include "ui/widgets/WidgetText.h"

using namespace std::literals;

namespace {

// Pi as the nearest float, widened to double, so an angle worked out in double still rests on the
// single-precision value.
constexpr double kPi = 3.1415927410125732;

// Toward zero, held within the int range: a script's number may be anything.
int Truncate(float value) {
    // NaN is the one value that differs from itself; it becomes 0.
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2 to the 31st, so this value and all above it give
    // INT_MAX. Converting a float outside the int range is undefined in C++, which is why both
    // ends are caught before the cast.
    if (value >= 2147483520.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return int(value);
}

// Walks up the parents, starting with the node itself, so a widget counts as inside itself. Attach
// and Merge rely on that to refuse a widget paired with itself. A null node is inside nothing.
bool IsInside(const WidgetContainer* node, const WidgetContainer* ancestor) {
    for (; node; node = node->GetParent()) {
        if (node == ancestor) return true;
    }
    return false;
}

// Goes through the text form, so a value held as text and one held as a number are read the same
// way.
float Number(const PropertyValue& value) { return StringToFloat(value.ToString()); }

// A list shorter than the properties lends its last item to the rest; 0 when it is empty.
float Padded(const std::vector<PropertyValue>& list, size_t i) {
    // With the list "10,20" and three properties, the indexes 0, 1 and 2 give 10, 20 and 20. The
    // empty case comes first because size() - 1 would wrap around.
    return list.empty() ? 0.0f : Number(list[std::min(i, list.size() - 1)]);
}

// How far the aligned edge or middle lies from the widget's left or top. The property is
// recognised by its address, so only x and y can be aligned; anything else, or a word that does
// not fit the axis, gives 0. Halves are whole numbers: a width of 101 centers at 50.
float AlignOffset(const DynamicWidget& target, const float* property, const std::wstring& how) {
    if (property == &target.m_x) {
        if (how == L"center") return float(target.m_width / 2);
        if (how == L"right") return float(target.m_width);
    } else if (property == &target.m_y) {
        if (how == L"center") return float(target.m_height / 2);
        if (how == L"bottom") return float(target.m_height);
    }
    return 0;
}

}  // namespace

// Looks up each name in "property" and keeps one entry per name, in order. An entry may be null,
// and callers must test it; it is kept so that index i still matches item i of the value lists.
// The bits pass through every lookup and later tell the controller or filter what its properties
// touch.
std::vector<float*> AnimationWidget::FindProperties(DynamicWidget& target, int& bits) {
    std::vector<float*> properties;
    for (const PropertyValue& name : GetValueListParameter(L"property"sv, true))
        properties.push_back(target.FindAnimatableProperty(name.ToString(), bits));
    return properties;
}

// Runs one command on a widget the caller has already found. The attributes come from the
// interpreter's current command through the Get...Parameter calls, so that command must stay
// current throughout. Short commands are done in place and longer ones in the methods below. Each
// path ends in kNext: a missing or unusable attribute makes a command do less, but does not stop
// the script.
AnimationWidget::Outcome AnimationWidget::ExecuteWidgetCommand(ScriptKeyword keyword, DynamicWidget& target) {
    using K = ScriptKeyword;
    switch (keyword) {
        case K::kChange:
            return Change(target);
        case K::kPropel:
            return Propel(target);
        case K::kBind:
            return Bind(target);
        case K::kStopController:
            target.StopController(GetStringParameter(L"controller"sv));
            break;
        case K::kOscillate:
            return Oscillate(target);
        case K::kStopOscillation: {
            // Read into a local ahead of the call, because C++ does not fix the order in which a
            // call's arguments are evaluated.
            const std::wstring name = GetStringParameter(L"oscillation"sv);
            target.StopOscillation(name, GetBoolParameterOr(L"undo"sv, true));
            break;
        }
        case K::kStopOscillations:
            target.StopAllOscillations(GetBoolParameterOr(L"undo"sv, true));
            break;
        case K::kClamp:
            return Clamp(target);
        case K::kStopClamp: {
            const std::wstring name = GetStringParameter(L"clamp"sv);
            target.StopClamp(name, GetBoolParameterOr(L"undo"sv, true));
            break;
        }
        case K::kStopClamps:
            target.StopAllClamps(GetBoolParameterOr(L"undo"sv, true));
            break;
        case K::kStop:
            // Oscillations and clamps are added through calls of their own and have their own stop
            // commands above.
            target.ClearControllers();
            break;
        case K::kArc:
            return Arc(target);
        case K::kRotationAxis: {
            float axis[3] = {GetRealParameter(L"x"sv), GetRealParameter(L"y"sv), GetRealParameter(L"z"sv)};
            const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            // A zero vector has no direction and would mean a division by zero, so it is passed on
            // as it stands.
            if (length > 0) NormalizeVector3InPlace(axis);
            target.SetRotationAxis(axis[0], axis[1], axis[2]);
            break;
        }
        case K::kSetCenter:
            // kNotGiven marks an attribute the command left out, which a default of 0 could not
            // tell from a given 0.
            target.SetCenter(GetRealParameterOr(L"x"sv, DynamicWidget::kNotGiven),
                             GetRealParameterOr(L"y"sv, DynamicWidget::kNotGiven),
                             GetRealParameterOr(L"z"sv, DynamicWidget::kNotGiven));
            break;
        case K::kCircle: {
            const std::wstring name = GetStringParameter(L"controller"sv);
            const int x = GetIntParameter(L"x"sv), y = GetIntParameter(L"y"sv);
            const float angle = GetRealParameter(L"angle"sv), time = GetRealParameter(L"time"sv);
            target.StartCircle(name, x, y, angle, time, GetCurveParameter());
            break;
        }
        case K::kShear:
            return Shear(target);

        // Drawing state.
        case K::kFlip:
            target.Flip(GetStringParameter(L"dir"sv) == L"vertical");
            break;
        case K::kBlend: {
            static const std::pair<const wchar_t*, int> kModes[] = {
                {L"additive", 1}, {L"multiply", 2}, {L"overlay", 3}, {L"softlight", 4}, {L"subtractive", 5},
                {L"none", 10}};
            const std::wstring mode = GetStringParameter(L"mode"sv);
            // A mode not in the table leaves 0. The word "none" has an entry of its own, so it
            // gives 10, not that 0.
            target.m_drawMode = 0;
            for (const auto& [name, value] : kModes) {
                if (mode == name) target.m_drawMode = value;
            }
            target.RequestRedraw();
            break;
        }
        case K::kCull:
            target.m_cull = GetBoolParameterOr(L"enable"sv, true);
            target.RequestRedraw();
            break;
        case K::kTesselate: {
            const int rows = GetIntParameterOr(L"rows"sv, 1);
            target.SetTiling(GetIntParameterOr(L"cols"sv, 1), rows);
            break;
        }
        case K::kTileTexture:
            // Passed over when the target has no image to stretch.
            if (target.m_image) target.SetStretch(GetBoolParameter(L"enable"sv));
            break;
        case K::kShader:
            // The loaded shader goes to the target in a unique_ptr, so the widget owns it from
            // here on.
            target.SetOwnedShader(std::unique_ptr<ShaderProgram>(LoadShader(WideToNarrow(GetStringParameter(L"name"sv)))));
            break;
        case K::kSetShaderConstant:
            return SetShaderConstant(target);
        case K::kSetMask:
            if (HasParameter(L"image"sv)) target.SetMask(GetImageParameter(L"image"sv));
            break;
        case K::kMaskRect: {
            const bool enable = GetBoolParameterOr(L"enable"sv, true);
            const int x = GetIntParameter(L"x"sv), y = GetIntParameter(L"y"sv);
            const int w = GetIntParameter(L"width"sv), h = GetIntParameter(L"height"sv);
            target.SetMaskRect(FRect(float(x), float(y), float(w), float(h)));
            // Set after SetMaskRect so that "enable" has the last word. The rectangle is stored
            // even when "enable" is false.
            target.m_maskRectSet = enable;
            break;
        }
        case K::kRecursive:
            // The three switches are independent: one whose attribute is absent keeps its present
            // state, so a command can change clipping without touching transform or color.
            if (HasParameter(L"transform"sv)) target.SetTransformEnabled(GetBoolParameter(L"transform"sv));
            if (HasParameter(L"color"sv)) {
                const std::wstring mode = GetStringParameter(L"color"sv);
                // A word other than "inherit" and "postrender" selects 0.
                target.SetColorMode(mode == L"inherit" ? 2 : mode == L"postrender" ? 1 : 0);
            }
            if (HasParameter(L"clipping"sv)) target.SetClipping(GetBoolParameter(L"clipping"sv));
            break;
        case K::kWhenDone:
            return WhenDone(target);
        case K::kCache: {
            const bool enable = GetBoolParameterOr(L"enable"sv, true);
            target.EnableOffscreenCache(enable, GetBoolParameter(L"immediate"sv), nullptr);
            break;
        }
        case K::kCheckPixels:
            target.m_alphaHitTest = GetBoolParameter(L"enable"sv);
            break;
        case K::kUseHandCursor:
            target.m_wantsHandCursor = GetBoolParameter(L"enable"sv);
            break;
        case K::kMouseVisible:
            target.m_mouseVisible = GetBoolParameterOr(L"enable"sv, true);
            break;
        case K::kUpdate:
            // This and the four commands after it differ only in the pass bit they hand over;
            // PassFlag does the work for all of them.
            return PassFlag(target, kPassUpdate);
        case K::kAllowMouse:
            return PassFlag(target, kPassMouse);
        case K::kBatch:
            return PassFlag(target, kPassBatching);
        case K::kBatchByDepth:
            return PassFlag(target, kPassBatchLayer);
        case K::kCrossfade:
            return PassFlag(target, kPassOffscreen);

        // Cels.
        case K::kSetFrame:
            target.SetFrame(GetIntParameter(L"frame"sv));
            break;
        case K::kSetMaskFrame:
            target.SetMaskFrame(GetIntParameter(L"frame"sv));
            break;
        case K::kFadeToFrame: {
            const int frame = GetIntParameter(L"frame"sv);
            const float time = GetRealParameterOr(L"time"sv, 20);
            target.FadeToFrame(frame, time, GetCurveParameter());
            break;
        }
        case K::kCycle:
            // The index picks the track: 0 for the image's frames, 1 for the mask's.
            return Cycle(target, 0);
        case K::kCycleMask:
            return Cycle(target, 1);
        case K::kFlash: {
            const int cycles = GetIntParameter(L"cycles"sv), interval = GetIntParameter(L"interval"sv);
            target.Blink(interval, cycles, GetIntParameterOr(L"timer_init"sv, -20));
            break;
        }

        // The widget tree.
        case K::kAttach:
            return Attach(target);
        case K::kResize:
            // Each side defaults to its present size, so a command may change one alone. The
            // fields are written directly, which is why the change notice and the redraw have to
            // follow here.
            target.m_width = GetIntParameterOr(L"width"sv, target.m_width);
            target.m_height = GetIntParameterOr(L"height"sv, target.m_height);
            target.NotifyChanged(kChangePosition);
            target.RequestRedraw();
            break;
        case K::kReplace:
            return Replace(target);
        case K::kChildImage:
            target.SetImageCopy(GetImageParameter(L"image"sv));
            break;
        case K::kRemove:
            // Nothing may use the target after this, since removal can delete it.
            target.RemoveSelf();
            break;
        case K::kRemoveChildren:
            target.RemoveAllWidgets(true, true);
            break;
        case K::kShow:
        case K::kHide:
            target.SetVisible(keyword == K::kShow);
            break;
        case K::kEnable:
        case K::kDisable:
            target.SetDisabled(keyword == K::kDisable);
            break;
        case K::kSetDepth:
            // A widget without a parent has no siblings to be sorted among.
            if (WidgetContainer* parent = target.GetParent()) {
                // The depth has to be stored before the sort, which orders the siblings by it.
                target.m_zOrder = GetIntParameter(L"depth"sv);
                parent->SortByZOrder();
            }
            break;
        case K::kBringToFront:
            if (WidgetContainer* parent = target.GetParent()) parent->BringToFront(&target);
            break;
        case K::kBringToBack:
            if (WidgetContainer* parent = target.GetParent()) parent->SendToBack(&target);
            break;
        case K::kMerge:
            return Merge(target);
        case K::kGetPoint:
            return GetPoint(target);
        case K::kPick:
            return Pick(target);
        default:
            // A keyword without a case does nothing, and the script goes on.
            break;
    }
    return Outcome::kNext;
}

// ---- Controllers ----

AnimationWidget::Outcome AnimationWidget::Change(DynamicWidget& target) {
    int bits = 0;
    const std::vector<float*> properties = FindProperties(target, bits);
    const std::vector<PropertyValue> start = GetValueListParameter(L"start"sv, false);
    const std::vector<PropertyValue> end = GetValueListParameter(L"end"sv, false);
    const std::vector<PropertyValue> offset = end.empty() ? GetValueListParameter(L"offset"sv, false)
                                                          : std::vector<PropertyValue>();
    const std::vector<PropertyValue> align = end.empty() ? std::vector<PropertyValue>()
                                                         : GetValueListParameter(L"align"sv, false);
    std::vector<PropertyRange> ranges;
    // The tween starts from the values without the oscillations and clamps: the update runs
    // controllers on those, so a start taken with the offsets in would add them twice.
    target.UnapplyFilters();
    for (size_t i = 0; i < properties.size(); ++i) {
        float* property = properties[i];
        if (!property) continue;
        // A "start" value is written into the widget at once and then read back as the beginning
        // of the range.
        if (!start.empty()) *property = Padded(start, i);
        float to;
        if (!end.empty()) {
            to = Padded(end, i);
            // "end" names where the aligned edge should land, and the widget is placed from its
            // left or top. An end of 100 with "center" on a widget 50 wide gives 100 - 25 = 75.
            // The align list is not padded: properties beyond its last item stay unaligned.
            if (i < align.size()) to -= AlignOffset(target, property, align[i].ToString());
        } else {
            to = *property + Padded(offset, i);
        }
        // The range holds a pointer into the target's own fields. The controller made from it is
        // given to that same target, so the two belong together.
        ranges.push_back({property, *property, to});
    }
    // Puts the oscillations and clamps back. It has to come after the loop, which must read the
    // bare values, and the zero passed here adds no time.
    target.ApplyFilters(0);
    target.NotifyChanged(bits);
    const std::wstring name = GetStringParameter(L"controller"sv);
    const float time = GetRealParameterOr(L"time"sv, 50.0f);
    const float timer = GetRealParameterOr(L"timer"sv, 0.0f);
    target.AddController(std::make_unique<Tweener>(name, &target, GetCurveParameter(), std::move(ranges), time, bits,
                                                   timer));
    return Outcome::kNext;
}

// Gives the named properties a speed, either as a direction ("angle" with "amplitude") or as one
// "velocity" for each property. With "end" the motion has a value to reach for each property;
// without it a plain Propeller is added. "snap" is used only with "end".
AnimationWidget::Outcome AnimationWidget::Propel(DynamicWidget& target) {
    int bits = 0;
    const std::vector<float*> properties = FindProperties(target, bits);
    std::vector<float> velocities;
    if (HasParameter(L"angle"sv)) {
        // The angle is negated because y grows downward on the screen, so angles turn
        // counterclockwise. An angle of 90 with an amplitude of 5 gives about (0, -5), which is
        // straight up when the properties are x and y in that order.
        const float a = GetRealParameter(L"angle"sv) * -3.1415927f / 180.0f;
        const float s = GetRealParameter(L"amplitude"sv);
        // A direction moves two properties; any further ones stand still.
        velocities = {std::cos(a) * s, std::sin(a) * s};
        // Holds at least the two direction values and otherwise one per property, so that the
        // loops below can index it by property.
        velocities.resize(std::max<size_t>(2, properties.size()), 0.0f);
    } else {
        const std::vector<PropertyValue> list = GetValueListParameter(L"velocity"sv, false);
        for (size_t i = 0; i < properties.size(); ++i) velocities.push_back(Padded(list, i));
    }
    const std::wstring name = GetStringParameter(L"controller"sv);
    const bool snap = GetBoolParameterOr(L"snap"sv, false);
    const float timer = GetRealParameterOr(L"timer"sv, 0.0f);
    const float curveSpeed = GetRealParameterOr(L"curve_speed"sv, 0.01f);
    if (HasParameter(L"end"sv)) {
        const std::vector<PropertyValue> end = GetValueListParameter(L"end"sv, false);
        std::vector<PropertyTarget> targets;
        for (size_t i = 0; i < properties.size(); ++i) {
            // Null properties are dropped only here, after velocity and end have been matched by
            // the original index. Dropping them earlier would shift the later values onto the
            // wrong properties.
            if (properties[i]) targets.push_back({properties[i], velocities[i], Padded(end, i)});
        }
        target.AddController(std::make_unique<TerminalPropeller>(name, &target, GetCurveParameter(), std::move(targets),
                                                                 timer, curveSpeed, bits, snap));
    } else {
        std::vector<PropertyAmount> amounts;
        for (size_t i = 0; i < properties.size(); ++i) {
            if (properties[i]) amounts.push_back({properties[i], velocities[i]});
        }
        target.AddController(std::make_unique<Propeller>(name, &target, GetCurveParameter(), std::move(amounts), timer,
                                                         curveSpeed, bits));
    }
    return Outcome::kNext;
}

// Ties properties to expressions, not to numbers: the text is kept and handed to the Binder with
// the variables. When there are fewer expressions than properties, the last one serves the rest,
// as Padded does for numbers.
AnimationWidget::Outcome AnimationWidget::Bind(DynamicWidget& target) {
    int bits = 0;
    const std::vector<float*> properties = FindProperties(target, bits);
    const std::vector<PropertyValue> texts = GetValueListParameter(L"value"sv, true);
    // Without an expression there is nothing to bind.
    if (texts.empty()) return Outcome::kNext;
    std::vector<PropertyBinding> bindings;
    for (size_t i = 0; i < properties.size(); ++i) {
        // The index size() - 1 is valid because an empty list has already returned.
        if (properties[i]) bindings.push_back({properties[i], texts[std::min(i, texts.size() - 1)].ToString()});
    }
    target.AddController(
        std::make_unique<Binder>(GetStringParameter(L"controller"sv), &target, std::move(bindings), m_variables, bits));
    return Outcome::kNext;
}

// Adds a wave to the named properties. An amplitude comes from the direction or from the list, the
// starting phase from "timer", "start" or chance, and the wave shape from "curve". The result is
// added as an oscillation, apart from the controllers, under the name that the stop command uses.
AnimationWidget::Outcome AnimationWidget::Oscillate(DynamicWidget& target) {
    int bits = 0;
    const std::vector<float*> properties = FindProperties(target, bits);
    std::vector<float> amplitudes;
    if (HasParameter(L"angle"sv)) {
        // Negated as in Propel: an angle of 90 with an amplitude of 8 gives about 0 for the first
        // property and -8 for the second.
        const double a = -double(GetRealParameter(L"angle"sv)) * kPi / 180.0;
        const float amplitude = GetRealParameter(L"amplitude"sv);
        amplitudes = {std::cos(float(a)) * amplitude, std::sin(float(a)) * amplitude};
    } else {
        const std::vector<PropertyValue> list = GetValueListParameter(L"amplitude"sv, false);
        for (size_t i = 0; i < properties.size(); ++i) amplitudes.push_back(Padded(list, i));
    }
    std::vector<PropertyAmount> pairs;
    // With an angle only two amplitudes exist: further properties are left alone.
    for (size_t i = 0; i < properties.size() && i < amplitudes.size(); ++i) {
        if (properties[i]) pairs.push_back({properties[i], amplitudes[i]});
    }
    const bool timed = HasParameter(L"timer"sv);
    double phase = 0;
    // A given "timer" is the phase itself, and "start" is then not looked at. Without it, an
    // unknown or missing "start" leaves the phase at 0.
    if (timed) {
        phase = GetRealParameter(L"timer"sv);
    } else {
        const std::wstring start = GetStringParameter(L"start"sv);
        if (start == L"top") phase = 0.25;
        else if (start == L"bottom") phase = 0.75;
        else if (start == L"random") phase = RandomDouble(100);
    }
    const std::wstring& curve = GetParameterText(L"curve"sv);
    std::unique_ptr<OscillatingCurve> wave;
    if (curve == L"zigzag") {
        wave = std::make_unique<ZigZagWave>();
    } else if (curve == L"noise") {
        wave = std::make_unique<NoiseWave>();
        // Noise without a "timer" starts at a random place, and this replaces whatever phase
        // "start" chose.
        if (!timed) phase = RandomInt(100);
    } else if (curve.empty() || curve == L"sine") {
        wave = std::make_unique<SineWave>();
    } else {
        // Text that is not one of the known wave names is taken as an expression in the script's
        // variables.
        wave = std::make_unique<ExpressionWave>(curve, m_variables);
    }
    const float rate = GetRealParameterOr(L"rate"sv, 200);
    const std::wstring name = GetStringParameter(L"oscillation"sv);
    target.AddOscillation(std::make_unique<Oscillation>(name, &target, rate, phase, std::move(wave), std::move(pairs), bits));
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::Clamp(DynamicWidget& target) {
    int bits = 0;
    const std::vector<float*> properties = FindProperties(target, bits);
    const bool hasMin = HasParameter(L"min"sv), hasMax = HasParameter(L"max"sv);
    const std::vector<PropertyValue> min = GetValueListParameter(L"min"sv, false);
    const std::vector<PropertyValue> max = GetValueListParameter(L"max"sv, false);
    std::vector<PropertyLimits> limits;
    for (size_t i = 0; i < properties.size(); ++i) {
        if (!properties[i]) continue;
        // A limit that is not given becomes 1e20 on its side, which is far beyond ordinary values
        // and so leaves that side open. With only "min" set to 0, a property may range from 0 to
        // 1e20.
        limits.push_back({properties[i], hasMin ? Padded(min, i) : -1e20f, hasMax ? Padded(max, i) : 1e20f});
    }
    target.AddClamp(std::make_unique<ClampSet>(GetStringParameter(L"clamp"sv), &target, std::move(limits), bits));
    return Outcome::kNext;
}

// ---- Motion ----

AnimationWidget::Outcome AnimationWidget::Arc(DynamicWidget& target) {
    float x = GetRealParameterOr(L"x"sv, target.m_x);
    float y = GetRealParameterOr(L"y"sv, target.m_y);
    const std::wstring align = GetStringParameter(L"align"sv), valign = GetStringParameter(L"valign"sv);
    if (align == L"right") x -= float(target.m_width);
    if (align == L"center") x -= float(target.m_width / 2);
    if (valign == L"bottom") y -= float(target.m_height);
    if (valign == L"center") y -= float(target.m_height / 2);
    x += GetRealParameter(L"dx"sv);
    y += GetRealParameter(L"dy"sv);
    const int minDy = GetIntParameter(L"min_dy"sv), maxDy = GetIntParameter(L"max_dy"sv);
    // The end point is cut to whole pixels only after all the shifts, so fractions in "x" and "dx"
    // add up first.
    target.StartArc(Truncate(x), Truncate(y), minDy, maxDy, float(GetIntParameter(L"time"sv)));
    return Outcome::kNext;
}

// Starts a shear about a point measured from the widget's middle. "x_offset" and "y_offset" are
// given from the left and top, so half the size is taken off: an offset of 10 in a width of 40
// becomes -10. An offset takes precedence over the align word for its axis, and with neither the
// point is the middle.
AnimationWidget::Outcome AnimationWidget::Shear(DynamicWidget& target) {
    const std::wstring name = GetStringParameter(L"controller"sv);
    const float halfWidth = float(target.m_width) / 2, halfHeight = float(target.m_height) / 2;
    float xOffset = 0, yOffset = 0;
    if (HasParameter(L"x_offset"sv)) {
        xOffset = GetRealParameter(L"x_offset"sv) - halfWidth;
    } else {
        const std::wstring align = GetStringParameter(L"align"sv);
        xOffset = align == L"left" ? -halfWidth : align == L"right" ? halfWidth : 0;
    }
    if (HasParameter(L"y_offset"sv)) {
        yOffset = GetRealParameter(L"y_offset"sv) - halfHeight;
    } else {
        const std::wstring valign = GetStringParameter(L"valign"sv);
        yOffset = valign == L"top" ? -halfHeight : valign == L"bottom" ? halfHeight : 0;
    }
    const float x = GetRealParameterOr(L"x"sv, DynamicWidget::kNotGiven);
    const float y = GetRealParameterOr(L"y"sv, DynamicWidget::kNotGiven);
    const float speed = GetRealParameterOr(L"speed"sv, -1), accel = GetRealParameter(L"accel"sv);
    target.StartShear(name, x, y, xOffset, yOffset, speed, accel, GetRealParameterOr(L"decay"sv, 1));
    return Outcome::kNext;
}

// ---- Drawing state ----

AnimationWidget::Outcome AnimationWidget::SetShaderConstant(DynamicWidget& target) {
    const std::string name = WideToNarrow(GetStringParameter(L"name"sv));
    if (HasParameter(L"real_ptr"sv)) {
        // A handle of the published addresses, read at every draw; never an address itself.
        target.BindShaderConstant(name, GetIntParameter(L"real_ptr"sv));
    } else if (HasParameter(L"real"sv) && target.m_shader) {
        // Sets the constant once, on the shader the target has now; without a shader the value is
        // dropped. "real_ptr" takes precedence when both are given.
        target.m_shader->SetFloat(name, GetRealParameter(L"real"sv));
    }
    return Outcome::kNext;
}

// Maps each attribute to the widget method that takes the request. Several can be made in one
// command, and they are passed on in table order. The attribute's value goes along, so a "false"
// is handed over too, while an absent attribute makes no call.
AnimationWidget::Outcome AnimationWidget::WhenDone(DynamicWidget& target) {
    using Request = void (DynamicWidget::*)(bool);
    static const std::pair<std::wstring_view, Request> kRequests[] = {
        {L"hide"sv, &DynamicWidget::HideWhenDone},
        {L"stop_crossfading"sv, &DynamicWidget::DropLayerWhenDone},
        {L"stop_recursion"sv, &DynamicWidget::FlattenWhenDone},
        {L"remove"sv, &DynamicWidget::RemoveWhenDone},
    };
    for (const auto& [name, request] : kRequests) {
        if (HasParameter(name)) (target.*request)(GetBoolParameter(name));
    }
    return Outcome::kNext;
}

// The target has two masks, one of bits to add and one of bits to remove, and the attributes work
// on them separately. "enable" set to false only takes the bit out of the add mask; it does not
// put it in the remove mask. An absent attribute leaves its mask as it was, and other bits are
// never touched.
AnimationWidget::Outcome AnimationWidget::PassFlag(DynamicWidget& target, uint32_t bit) {
    if (HasParameter(L"enable"sv)) {
        if (GetBoolParameter(L"enable"sv)) target.m_addMask |= bit;
        else target.m_addMask &= ~bit;
    }
    if (HasParameter(L"disable"sv)) {
        if (GetBoolParameter(L"disable"sv)) target.m_removeMask |= bit;
        else target.m_removeMask &= ~bit;
    }
    target.RequestRedraw();
    return Outcome::kNext;
}

// ---- Cels ----

AnimationWidget::Outcome AnimationWidget::Cycle(DynamicWidget& target, int index) {
    if (HasParameter(L"frame"sv)) {
        const int frame = GetIntParameter(L"frame"sv);
        if (index == 0) target.SetFrame(frame);
        else target.SetMaskFrame(frame);
    }
    const std::wstring dir = GetStringParameter(L"dir"sv);
    const int mode = dir == L"back"     ? DynamicWidget::kBackward
                     : dir == L"both"   ? DynamicWidget::kBackAndForth
                     : dir == L"random" ? DynamicWidget::kRandom
                                        : DynamicWidget::kForward;
    std::vector<int> sequence;
    float timer = 0, crossfade = 0;
    // The sequence, timer and crossfade are read for the image only; a mask animation gets an
    // empty sequence and zeros.
    if (index == 0) {
        for (const PropertyValue& item : GetValueListParameter(L"sequence"sv, false)) sequence.push_back(item.ToInt());
        timer = GetRealParameter(L"timer"sv);
        crossfade = GetRealParameter(L"crossfade"sv);
    }
    const float rate = GetRealParameter(L"rate"sv);
    const int cycles = GetIntParameter(L"cycles"sv), first = GetIntParameter(L"min"sv);
    const int last = GetIntParameterOr(L"max"sv, -1);
    target.SetFrameAnimation(index, first, last, mode, rate, cycles, timer, crossfade, std::move(sequence));
    return Outcome::kNext;
}

// ---- The widget tree ----

AnimationWidget::Outcome AnimationWidget::Attach(DynamicWidget& target) {
    DynamicWidget* parent = GetWidgetParameter(L"to"sv);
    // Nowhere to go, or a place inside the target itself.
    if (!parent || IsInside(parent, &target)) return Outcome::kNext;
    const FPoint from = target.GetParent() ? target.GetParent()->GetScreenPosition() : FPoint{0, 0};
    const FPoint to = parent->GetScreenPosition();
    const std::wstring name = GetStringParameter(L"id"sv);
    const bool deleteWhenRemoved = target.m_deleteWhenRemoved;
    // Cleared for the removal alone, so that leaving the old parent does not delete the widget
    // about to be added again. The saved value is put back right after.
    target.m_deleteWhenRemoved = false;
    if (target.GetParent()) target.GetParent()->RemoveWidget(&target);
    target.m_deleteWhenRemoved = deleteWhenRemoved;
    Widget* layer = m_layer;
    // AddNamedChild is given no parent, so the new one stands in as the layer during the call. The
    // old layer must be restored, or later commands would work in the wrong place.
    m_layer = parent;
    AddNamedChild(name, &target);
    m_layer = layer;
    // With the old parent at 100 and the new one at 30, an x of 5 becomes 75, and 30 + 75 is again
    // 105 on the screen. A target that had no parent is measured from 0,0.
    target.OffsetProperties(L"x", L"y", from.x - to.x, from.y - to.y);
    return Outcome::kNext;
}

// Gives the target another image: the one in "image", or else a plain surface of "width" by
// "height" in one color. Without both sizes, or with a size that is not positive or exceeds the
// surface limit, the old image stays.
AnimationWidget::Outcome AnimationWidget::Replace(DynamicWidget& target) {
    if (HasParameter(L"image"sv)) {
        target.SetImage(GetImageParameter(L"image"sv));
        return Outcome::kNext;
    }
    if (!HasParameter(L"width"sv) || !HasParameter(L"height"sv)) return Outcome::kNext;
    const int width = GetIntParameter(L"width"sv), height = GetIntParameter(L"height"sv);
    if (width <= 0 || height <= 0 || width > ImageSurface::kMaxDimension || height > ImageSurface::kMaxDimension)
        return Outcome::kNext;
    // Color parts run from 0 to 1 in the script and are cut, not rounded: 0.5 gives 127 and 1
    // gives 255. A missing "alpha" means opaque.
    const Color color(Truncate(GetRealParameter(L"red"sv) * 255), Truncate(GetRealParameter(L"green"sv) * 255),
                      Truncate(GetRealParameter(L"blue"sv) * 255), Truncate(GetRealParameterOr(L"alpha"sv, 1) * 255));
    // Filled in memory: a fresh surface has no device copy to draw on yet.
    auto surface = std::make_unique<ImageSurface>();
    // The sizes are widened before multiplying, so that the product is not formed as an int.
    const std::vector<uint32_t> pixels(size_t(width) * size_t(height), color.ToPackedArgb());
    surface->SetBits(pixels.data(), width, height, true);
    target.SetImage(surface.release());
    // The surface was released from its unique_ptr, so this flag is what makes the target
    // responsible for it.
    target.m_ownsImage = true;
    return Outcome::kNext;
}

// Draws the target with its children into the image of the "with" widget, at the place where it
// appears on the screen. With "expand" that image first grows to take in the target's rectangle.
// Unless "remove" is false, the target is then removed.
AnimationWidget::Outcome AnimationWidget::Merge(DynamicWidget& target) {
    DynamicWidget* with = GetWidgetParameter(L"with"sv);
    // The target draws its whole subtree into W's image: W may not be part of it.
    if (!with || IsInside(with, &target)) return Outcome::kNext;
    const FPoint targetAt = target.GetScreenPosition();
    FPoint withAt = with->GetScreenPosition();
    if (GetBoolParameter(L"expand"sv)) {
        const Rect own(0, 0, with->m_width, with->m_height);
        // The target's place in the other widget's coordinates. It is held in 64 bits because
        // Truncate may return a value at the edge of the int range, and adding a width to that
        // would overflow an int.
        const int64_t ox = Truncate(targetAt.x - withAt.x), oy = Truncate(targetAt.y - withAt.y);
        const int64_t left = std::min<int64_t>(0, ox), top = std::min<int64_t>(0, oy);
        const int64_t right = std::max<int64_t>(own.width, ox + target.m_width);
        const int64_t bottom = std::max<int64_t>(own.height, oy + target.m_height);
        // A union no surface can hold leaves the image as it is.
        const bool fits = right - left <= ImageSurface::kMaxDimension && bottom - top <= ImageSurface::kMaxDimension;
        // For a widget of 100 by 50 and a target of 40 by 40 at (-10, 20), the union starts at
        // (-10, 0) and measures 110 by 60. When the union equals the widget's own rectangle,
        // nothing is rebuilt.
        const Rect u = fits ? Rect(int(left), int(top), int(right - left), int(bottom - top)) : own;
        if (!(u == own)) {
            const int dx = u.x - own.x, dy = u.y - own.y;
            auto surface = std::make_unique<ImageSurface>();
            if (auto* old = dynamic_cast<ImageSurface*>(with->m_image)) surface->m_flags = old->m_flags;
            surface->Create(u.width, u.height);
            {
                // The old look is drawn into the new surface before SetImage replaces it, shifted
                // by as much as the surface grew to the left and top. The block ends the Graphics
                // before the surface is handed over.
                Graphics g(surface.get());
                g.Translate(float(-dx), float(-dy));
                with->Draw(&g);
            }
            with->SetImage(surface.release());
            with->m_ownsImage = true;
            with->Resize(with->m_x + float(dx), with->m_y + float(dy), u.width, u.height);
            // Moving the widget by dx and dy carries its children along, so each is moved back by
            // the same amount. In the example above the widget goes 10 left and its children 10
            // right. This also holds for a target that is itself a child, so targetAt remains
            // right.
            for (Widget* child : with->GetChildren()) child->Move(child->m_x - float(dx), child->m_y - float(dy));
            // Read again because the widget's origin has moved, and the drawing below is placed
            // from it.
            withAt = with->GetScreenPosition();
        }
    }
    with->RequestRedraw();
    if (ImageSurface* surface = with->GetImageSurface()) {
        Graphics g(surface);
        // Shifts the drawing so that the target's screen position falls on the matching pixel of
        // the image.
        g.Translate(targetAt.x - withAt.x, targetAt.y - withAt.y);
        PassFlags flags = GetManager() ? GetManager()->InitFlags() : PassFlags{};
        target.DrawAll(flags, &g);
    }
    // Kept for last, since the target is still needed for the drawing and may be gone afterwards.
    if (GetBoolParameterOr(L"remove"sv, true)) target.RemoveSelf();
    return Outcome::kNext;
}

// Finds a random point on the target by trying points in its rectangle until one passes the hit
// test. "x" and "y" hold the names of variables to write, not numbers. If no try succeeds, those
// variables keep their old values, so a script should ask for "found" to tell the cases apart.
AnimationWidget::Outcome AnimationWidget::GetPoint(DynamicWidget& target) {
    const int tries = GetIntParameterOr(L"tries"sv, 100);
    // A negative size is held at 0.
    const int width = std::max(target.m_width, 0), height = std::max(target.m_height, 0);
    bool found = false;
    for (int i = 0; i < tries && !found; ++i) {
        const int px = RandomInt(width), py = RandomInt(height);
        if (target.HitTest(float(px), float(py))) {
            SetVariable(GetParameterText(L"x"sv), PropertyValue(px));
            SetVariable(GetParameterText(L"y"sv), PropertyValue(py));
            found = true;
        }
    }
    if (HasParameter(L"found"sv)) SetVariable(GetParameterText(L"found"sv), PropertyValue(found));
    return Outcome::kNext;
}

// Places animations at random points that pass the target's hit test, up to "points" of them. They
// are added to the "target" widget, or to the target itself if that attribute is absent or names
// no widget. A point that fails all its tries is left out, so fewer may appear.
AnimationWidget::Outcome AnimationWidget::Pick(DynamicWidget& target) {
    DynamicWidget* into = HasParameter(L"target"sv) ? GetWidgetParameter(L"target"sv) : nullptr;
    if (!into) into = &target;
    // Turns a point on the target into one in the receiving widget. With the target at (200, 100)
    // and the receiver at (150, 80), a hit at (10, 5) is placed at (60, 25).
    const FPoint offset = {target.GetScreenPosition().x - into->GetScreenPosition().x,
                           target.GetScreenPosition().y - into->GetScreenPosition().y};
    const std::wstring name = GetStringParameter(L"animation"sv);
    const int points = GetIntParameterOr(L"points"sv, 1), tries = GetIntParameterOr(L"tries"sv, 100);
    const int width = std::max(target.m_width, 0), height = std::max(target.m_height, 0);
    // The widget limit is asked again before each point, so the command stops partway once no more
    // may be made.
    for (int p = 0; p < points && MayMakeWidget(); ++p) {
        for (int i = 0; i < tries; ++i) {
            const int px = RandomInt(width), py = RandomInt(height);
            if (!target.HitTest(float(px), float(py))) continue;
            into->AddWidget(new AnimationWidget(name, Truncate(float(px) + offset.x), Truncate(float(py) + offset.y), true));
            break;
        }
    }
    return Outcome::kNext;
}

// Reorders two widgets within the current layer: "id1" is moved directly in front of or behind
// "id2". It takes no target, as both widgets come from attributes, and it does nothing if either
// of them or the layer is missing.
AnimationWidget::Outcome AnimationWidget::PutAgainst(bool inFront) {
    DynamicWidget* moved = GetWidgetParameter(L"id1"sv);
    DynamicWidget* beside = GetWidgetParameter(L"id2"sv);
    Widget* layer = GetLayer();
    if (!moved || !beside || !layer) return Outcome::kNext;
    if (inFront) layer->PutInFront(moved, beside);
    else layer->PutBehind(moved, beside);
    return Outcome::kNext;
}

// Measures a text in a font and stores the results in variables. "width", "height" and "ascent"
// hold the names of variables to fill, so "width" is an output here; the wrapping width is
// "maxWidth". Each result is optional. Without a usable font, none of the variables is written.
AnimationWidget::Outcome AnimationWidget::Analyze() {
    if (!HasParameter(L"font"sv)) return Outcome::kNext;
    Font* font = GetFontParameter(L"font"sv);
    if (!font) return Outcome::kNext;
    // The text is prepared as for display before measuring, so the size belongs to what is shown
    // and not to the raw attribute.
    const std::wstring text =
        PrepareDisplayText(GetStringParameter(L"text"sv), GetBoolParameterOr(L"lookup"sv, true));
    int widest = 0;
    // One call gives both sizes: the height is returned, and the widest line comes back through
    // the pointer.
    const int height = GetWordWrappedHeight(font, GetIntParameterOr(L"maxWidth"sv, 10000), text, &widest);
    if (HasParameter(L"width"sv)) SetVariable(GetParameterText(L"width"sv), PropertyValue(widest));
    if (HasParameter(L"height"sv)) SetVariable(GetParameterText(L"height"sv), PropertyValue(height));
    if (HasParameter(L"ascent"sv)) SetVariable(GetParameterText(L"ascent"sv), PropertyValue(font->GetAscent()));
    return Outcome::kNext;
}
