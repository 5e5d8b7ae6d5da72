#include "world/CorvaneGridTaskCommands.h"

#include "ui/script/AnimationWidget.h"
#include "world/CorvaneGridTask.h"
#include "world/DragWidget.h"
#include "world/GridTaskCommands.h"
#include "world/TaskCommands.h"

using namespace std::string_view_literals;

namespace {

using enum ScriptGroup;

// "show-alert": the animation "animation" showing "image" over the target, centred on its
// current frame; every other attribute becomes a variable of the alert.
ScriptOutcome ShowAlert(ScriptCall& call) {
    AnimationWidget& self = call.GetWidget();
    DynamicWidget& target = call.GetTarget();
    if (!self.MayMakeWidget()) return ScriptOutcome::kNext;
    auto* alert = new AnimationWidget(call.GetStringParameter(L"animation"sv), 0, 0, true);
    alert->SetImage(call.GetImageParameter(L"image"sv));
    const float width = static_cast<float>(alert->GetWidth());
    if (dynamic_cast<DragWidget*>(&target)) {
        alert->Move(target.GetFrameOffsetX() + target.GetFrameWidth() * 0.5f - width * 0.5f, target.GetFrameOffsetY());
    } else {
        alert->Move((static_cast<float>(target.GetWidth()) - width) * 0.5f, alert->GetY());
    }
    for (const auto& [attribute, expression] : call.GetCommand()->GetAttributes()) {
        if (attribute != L"id"sv && attribute != L"animation"sv && attribute != L"image"sv)
            alert->SetVariable(attribute, self.Evaluate(expression));
    }
    target.AddWidget(alert);
    return ScriptOutcome::kNext;
}

// Tried in this order on the widget "id" names; they change live widgets: the asset collector
// passes.
constexpr ScriptVerb kCorvaneGridTaskCommands[] = {
    {L"show-alert", kTargeted, ShowAlert, {}, DryRun::kSkip},
};

}  // namespace

std::span<const ScriptVerb> CorvaneGridTaskCommands() { return kCorvaneGridTaskCommands; }

const ScriptVocabulary& CorvaneGridTaskScriptVocabulary() {
    static const ScriptVocabulary vocabulary(std::wstring(CorvaneGridTask::kVocabulary),
                                             {CorvaneGridTaskCommands(), GridTaskCommands(), TaskCommands()});
    return vocabulary;
}
