#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Color.h"
#include "data/PropertyValue.h"
#include "ui/script/ScriptCommand.h"

class AnimationWidget;
class DynamicWidget;
class EasingCurve;
class Font;
class Image;

// The text of an absent attribute.
inline const std::wstring kAbsentScriptText;

// One command as it runs: the widget whose script runs it, the command, the widget its "id" names
// when a targeted row runs, and the readers of its attributes. Every read evaluates the attribute
// afresh in the widget's variables; an absent attribute reads as the empty text (no number,
// false) unless a fallback is given. A command of a vocabulary is a function over this.
class ScriptCall {
public:
    // The command may be null (a widget between commands): every attribute is then absent.
    ScriptCall(AnimationWidget& widget, const ScriptCommand* command) : m_widget(widget), m_command(command) {}

    AnimationWidget& GetWidget() const { return m_widget; }
    const ScriptCommand* GetCommand() const { return m_command; }
    // The widget the "id" named; only a targeted row has one.
    DynamicWidget& GetTarget() const { return *m_target; }
    void SetTarget(DynamicWidget* target) { m_target = target; }

    bool HasParameter(ScriptName name) const { return Find(name) != nullptr; }
    // The raw text; empty when absent.
    const std::wstring& GetParameterText(ScriptName name) const {
        const ScriptExpression* p = Find(name);
        return p ? p->text : kAbsentScriptText;
    }
    // Every command reads through these: they are inline, after AnimationWidget (AnimationWidget.h).
    inline PropertyValue EvaluateParameter(ScriptName name);
    inline std::wstring GetStringParameter(ScriptName name);
    inline int GetIntParameter(ScriptName name);
    inline int GetIntParameterOr(ScriptName name, int fallback);
    inline float GetRealParameter(ScriptName name);
    inline float GetRealParameterOr(ScriptName name, float fallback);
    inline bool GetBoolParameter(ScriptName name);
    inline bool GetBoolParameterOr(ScriptName name, bool fallback);
    // An image value, or the image registered under the value's text; null for none.
    Image* GetImageParameter(ScriptName name);
    // A live widget value, or the live widget held by the variable the value names; else null.
    DynamicWidget* GetWidgetParameter(ScriptName name);
    // -1 for a name the registry does not know.
    int GetSoundParameter(ScriptName name);
    int GetTrackParameter(ScriptName name);
    // A font of the registry; null for a name that is not registered.
    Font* GetFontParameter(ScriptName name);
    // Empty when absent; split without evaluation with the flag or while collecting assets.
    std::vector<PropertyValue> GetValueListParameter(ScriptName name, bool splitOnly);
    // The curve "curve" names, with its own parameters read from the same command.
    std::unique_ptr<EasingCurve> GetCurveParameter();
    // Opaque white, with each of "red", "green", "blue", "alpha" given x 255, truncated.
    Color GetColorParameters();

private:
    const ScriptExpression* Find(ScriptName name) const { return m_command ? m_command->FindAttribute(name) : nullptr; }

    AnimationWidget& m_widget;
    const ScriptCommand* m_command;
    DynamicWidget* m_target = nullptr;
};

// A script's number toward zero, held within the int range: it may be anything, NaN included (0).
int TruncateScriptNumber(float value);
// Sums and differences of script numbers are made in 64 bits and held within the int range here.
int ClampScriptInt(int64_t value);
