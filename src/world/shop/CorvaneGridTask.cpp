/*
 * Builds the shop's script task: the constructor fills in two script variables, and
 * BuildItemFilter extends the base class's item filter with a shelf preference for each of three
 * parameters the script call carries.
 */
#include "world/shop/CorvaneGridTask.h"

#include <set>

#include "gamedata/PlayerState.h"
#include "ui/script/AnimationWidget.h"
#include "world/grid/Grid.h"

using namespace std::string_view_literals;

CorvaneGridTask::CorvaneGridTask(std::wstring name, TaskOwner* owner, Grid* grid)
    : GridTask(std::move(name), owner, grid, kVocabulary) {
    SetVariable(L"grid", WidgetValue(grid));
    auto* state = dynamic_cast<PlayerState*>(gPlayerState);
    LEVEL* level = state ? state->GetCurrentLevel() : nullptr;
    // With no PlayerState the level is null, and "level" is still set, from a null interface
    // pointer.
    SetVariable(L"level", PropertyValue(static_cast<ExtendedPropertyInterface*>(level)));
}

std::unique_ptr<AcceptItemByFilters> CorvaneGridTask::BuildItemFilter(ScriptCall& call, bool matchAll, bool prefer) {
    const bool hasQuantity = call.HasParameter(L"quantity"sv);
    const bool hasOutfit = call.HasParameter(L"outfit"sv);
    const bool hasClothing = call.HasParameter(L"clothing"sv);
    // Any of the three parameters turns prefer on, even when the caller passed false: a call with
    // only "quantity" gives the base true and appends one filter below.
    std::unique_ptr<AcceptItemByFilters> filter =
        GridTask::BuildItemFilter(call, matchAll, prefer || hasQuantity || hasOutfit || hasClothing);
    if (hasQuantity) filter->AddFilter(std::make_unique<PreferShelfByQuantity>(call.GetIntParameter(L"quantity"sv)));
    if (hasOutfit) filter->AddFilter(std::make_unique<PreferShelfByOutfit>(call.GetStringParameter(L"outfit"sv)));
    if (hasClothing) {
        std::set<std::wstring> clothing;
        for (const PropertyValue& value : call.GetValueListParameter(L"clothing"sv, false)) clothing.insert(value.ToString());
        filter->AddFilter(std::make_unique<PreferShelfByClothing>(std::move(clothing)));
    }
    return filter;
}
