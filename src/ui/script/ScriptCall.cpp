/*
 * Turns the attributes of the running command into typed values for the command functions. The
 * readers that need a value evaluate the attribute through the call's widget, then resolve the
 * result against that widget's variables, the asset service or the font registry. Lists and curves
 * start from the attribute's raw text instead. The two number helpers at the end keep script
 * arithmetic within the int range.
 */
#include "ui/script/ScriptCall.h"

#include <algorithm>
#include <climits>

#include "data/ScriptServices.h"
#include "render/FontRegistry.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptCommand.h"
#include "ui/widgets/CurveFactory.h"

using namespace std::literals;

// A value that already holds an image wins; otherwise its text is the key, and empty text gives
// null without asking the asset service.
Image* ScriptCall::GetImageParameter(ScriptName name) {
    const PropertyValue value = EvaluateParameter(name);
    if (Image* image = value.ToImage()) return image;
    const std::wstring text = value.ToString();
    return text.empty() ? nullptr : GetAssetService().GetImage(text);
}

DynamicWidget* ScriptCall::GetWidgetParameter(ScriptName name) {
    const PropertyValue value = EvaluateParameter(name);
    // The address travels with the widget's id, so the reference can be resolved to a live widget
    // rather than followed blindly. A value of another kind is taken as the name of a variable
    // that holds the widget.
    if (value.GetTag() == PropertyValue::kWidget) return ResolveWidgetReference(value.WidgetAddress(), value.WidgetId());
    const PropertyValue* variable = m_widget.FindVariable(value.ToString());
    return variable ? ResolveWidgetReference(variable->WidgetAddress(), variable->WidgetId()) : nullptr;
}

int ScriptCall::GetSoundParameter(ScriptName name) {
    return GetAssetService().GetSoundId(GetStringParameter(name));
}

int ScriptCall::GetTrackParameter(ScriptName name) {
    return GetAssetService().GetTrackId(GetStringParameter(name));
}

Font* ScriptCall::GetFontParameter(ScriptName name) { return gFontRegistry.Find(GetStringParameter(name)); }

std::vector<PropertyValue> ScriptCall::GetValueListParameter(ScriptName name, bool splitOnly) {
    const ScriptExpression* p = Find(name);
    if (!p) return {};
    ExpressionEvaluator& evaluator = m_widget.GetEvaluator();
    if (splitOnly || evaluator.IsCollecting()) return evaluator.SplitArgumentList(p->text);
    std::vector<PropertyValue> values = evaluator.EvaluateList(p->text);
    if (evaluator.MetUnknownProperty()) [[unlikely]] m_widget.TellOfUnknownProperties(*p);
    return values;
}

std::unique_ptr<EasingCurve> ScriptCall::GetCurveParameter() {
    // The curve's own parameters are attributes of the same command.
    class CommandParameters final : public CurveParameters {
    public:
        explicit CommandParameters(ScriptCall& call) : m_call(call) {}
        float GetReal(const std::wstring& name, float fallback) const override {
            return m_call.GetRealParameterOr(name, fallback);
        }
        int GetInt(const std::wstring& name, int fallback) const override {
            return m_call.GetIntParameterOr(name, fallback);
        }

    private:
        ScriptCall& m_call;
    };
    // The leading :: picks the free function, since the plain name would find this member. The
    // adapter is a temporary holding a reference to this call, and it ends with the statement.
    return ::GetCurveParameter(GetParameterText(L"curve"sv), m_widget.GetVariables(), CommandParameters(*this));
}

Color ScriptCall::GetColorParameters() {
    Color color = Color::White;
    // A channel that is not given keeps white's value. 0.5 gives 127.5, stored as 127.
    if (HasParameter(L"red"sv)) color.red = TruncateScriptNumber(GetRealParameter(L"red"sv) * 255.0f);
    if (HasParameter(L"green"sv)) color.green = TruncateScriptNumber(GetRealParameter(L"green"sv) * 255.0f);
    if (HasParameter(L"blue"sv)) color.blue = TruncateScriptNumber(GetRealParameter(L"blue"sv) * 255.0f);
    if (HasParameter(L"alpha"sv)) color.alpha = TruncateScriptNumber(GetRealParameter(L"alpha"sv) * 255.0f);
    return color;
}

int TruncateScriptNumber(float value) {
    // NaN alone differs from itself. It would pass both range tests below and reach the int
    // conversion, which is undefined for it.
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2^31; the next one no longer fits an int.
    if (value >= 2147483520.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return int(value);
}

// INT_MAX + 1, summed in 64 bits, arrives as 2147483648 and leaves as 2147483647.
int ClampScriptInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }
