#include "world/shop/CorvaneGridTaskCommands.h"

#include "gamedata/CorvaneLevelStats.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptOutput.h"
#include "world/grid/DragWidget.h"
#include "world/grid/GridTaskCommands.h"
#include "world/grid/TaskCommands.h"
#include "world/shop/CorvaneGrid.h"
#include "world/shop/CorvaneGridTask.h"
#include "world/shop/Customer.h"
#include "world/shop/Employee.h"
#include "world/shop/Shelf.h"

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

// The shop grid of the running task; null when the task's grid is another kind, where reminders
// have no place.
CorvaneGrid* ShopGrid(ScriptCall& call) {
    auto* self = dynamic_cast<GridTask*>(&call.GetWidget());
    return self ? dynamic_cast<CorvaneGrid*>(self->GetGrid()) : nullptr;
}

// "add-reminder": the shop grid shows the reminder "animation" over the target, with the images
// "icon" and "arrow"; it replaces the target's earlier one.
ScriptOutcome AddReminder(ScriptCall& call) {
    CorvaneGrid* grid = ShopGrid(call);
    if (!grid || !call.GetWidget().MayMakeWidget()) return ScriptOutcome::kNext;
    grid->AddReminder(&call.GetTarget(), call.GetImageParameter(L"icon"sv), call.GetImageParameter(L"arrow"sv),
                      call.GetStringParameter(L"animation"sv));
    return ScriptOutcome::kNext;
}

// "remove-reminder": the target's reminder goes.
ScriptOutcome RemoveReminder(ScriptCall& call) {
    if (CorvaneGrid* grid = ShopGrid(call)) grid->RemoveReminder(&call.GetTarget());
    return ScriptOutcome::kNext;
}

Customer* TargetCustomer(ScriptCall& call) { return dynamic_cast<Customer*>(&call.GetTarget()); }

// "set-outfit": the outfit the customer wears or wants.
ScriptOutcome SetOutfit(ScriptCall& call) {
    Customer* customer = TargetCustomer(call);
    if (!customer) return ScriptOutcome::kNotHandled;
    customer->SetOutfit(call.GetStringParameter(L"outfit"sv));
    return ScriptOutcome::kNext;
}

// "set-desires": the customer's desires become the names of "clothing", in order. An empty name is
// no desire: an empty list leaves none.
ScriptOutcome SetDesires(ScriptCall& call) {
    Customer* customer = TargetCustomer(call);
    if (!customer) return ScriptOutcome::kNotHandled;
    auto& desires = customer->GetDesires();
    desires.clear();
    for (const PropertyValue& value : call.GetValueListParameter(L"clothing"sv, false)) {
        std::wstring name = value.ToString();
        if (!name.empty()) desires.push_back(std::move(name));
    }
    return ScriptOutcome::kNext;
}

// "set-satisfaction": the customer's satisfaction of "name" becomes "value".
ScriptOutcome SetSatisfaction(ScriptCall& call) {
    Customer* customer = TargetCustomer(call);
    if (!customer) return ScriptOutcome::kNotHandled;
    customer->GetSatisfaction()[call.GetStringParameter(L"name"sv)] = call.GetIntParameter(L"value"sv);
    return ScriptOutcome::kNext;
}

// "set-skill": the employee's skill "name" becomes "value". Skills are saved as attribute names of
// the employee's record: a name that cannot be one is refused, or the profiles could not be read.
ScriptOutcome SetSkill(ScriptCall& call) {
    auto* employee = dynamic_cast<Employee*>(&call.GetTarget());
    if (!employee) return ScriptOutcome::kNotHandled;
    const std::wstring name = call.GetStringParameter(L"name"sv);
    if (!IsSavableKey(name)) {
        WriteScriptOutput(ScriptOutputKind::kWarning,
                          L"set-skill: the skill '" + name + L"' cannot be saved with the employee; nothing changed");
        return ScriptOutcome::kNext;
    }
    employee->GetSkill()[name] = call.GetIntParameter(L"value"sv);
    return ScriptOutcome::kNext;
}

Shelf* TargetShelf(ScriptCall& call) { return dynamic_cast<Shelf*>(&call.GetTarget()); }

// "restock": the shelf holds "outfit", full.
ScriptOutcome Restock(ScriptCall& call) {
    Shelf* shelf = TargetShelf(call);
    if (!shelf) return ScriptOutcome::kNotHandled;
    shelf->SetOutfit(call.GetStringParameter(L"outfit"sv));
    return ScriptOutcome::kNext;
}

// "add-outfit": one piece more, up to the shelf's capacity.
ScriptOutcome AddOutfit(ScriptCall& call) {
    Shelf* shelf = TargetShelf(call);
    if (!shelf) return ScriptOutcome::kNotHandled;
    shelf->AddOutfit();
    return ScriptOutcome::kNext;
}

// "remove-outfit": one piece less, down to none.
ScriptOutcome RemoveOutfit(ScriptCall& call) {
    Shelf* shelf = TargetShelf(call);
    if (!shelf) return ScriptOutcome::kNotHandled;
    shelf->RemoveOutfit();
    return ScriptOutcome::kNext;
}

// Tried in this order on the widget "id" names; they change live widgets: the asset collector
// passes.
constexpr ScriptVerb kCorvaneGridTaskCommands[] = {
    {L"show-alert", kTargeted, ShowAlert, {}, DryRun::kSkip},
    {L"add-reminder", kTargeted, AddReminder, {}, DryRun::kSkip},
    {L"remove-reminder", kTargeted, RemoveReminder, {}, DryRun::kSkip},
    {L"set-outfit", kTargeted, SetOutfit, {}, DryRun::kSkip},
    {L"set-desires", kTargeted, SetDesires, {}, DryRun::kSkip},
    {L"set-satisfaction", kTargeted, SetSatisfaction, {}, DryRun::kSkip},
    {L"set-skill", kTargeted, SetSkill, {}, DryRun::kSkip},
    {L"restock", kTargeted, Restock, {}, DryRun::kSkip},
    {L"add-outfit", kTargeted, AddOutfit, {}, DryRun::kSkip},
    {L"remove-outfit", kTargeted, RemoveOutfit, {}, DryRun::kSkip},
};

}  // namespace

std::span<const ScriptVerb> CorvaneGridTaskCommands() { return kCorvaneGridTaskCommands; }

const ScriptVocabulary& CorvaneGridTaskScriptVocabulary() {
    static const ScriptVocabulary vocabulary(std::wstring(CorvaneGridTask::kVocabulary),
                                             {CorvaneGridTaskCommands(), GridTaskCommands(), TaskCommands()});
    return vocabulary;
}
