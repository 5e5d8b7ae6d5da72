#include "world/grid/GridTaskCommands.h"

#include "ui/script/AnimationWidget.h"
#include "world/grid/Building.h"
#include "world/grid/Grid.h"
#include "world/grid/GridItem.h"
#include "world/grid/GridTask.h"
#include "world/grid/Person.h"
#include "world/grid/TaskCommands.h"

using namespace std::string_view_literals;

void WriteResult(ScriptCall& call, std::wstring_view attribute, const PropertyValue& value) {
    if (call.HasParameter(attribute)) call.GetWidget().SetVariable(call.GetParameterText(attribute), value);
}

void EraseResult(ScriptCall& call, std::wstring_view attribute) {
    if (call.HasParameter(attribute)) call.GetWidget().EraseVariable(call.GetParameterText(attribute));
}

namespace {

using enum ScriptGroup;

GridTask* Self(ScriptCall& call) { return dynamic_cast<GridTask*>(&call.GetWidget()); }

std::wstring CodeText(wchar_t code) { return std::wstring(1, code); }

// What making an item costs (its widget, its task, its place on the tiles) in commands' worth: a
// script that makes thousands in one step makes them over several updates, as many as the
// update's budget affords in each, instead of holding one update for seconds.
constexpr int64_t kItemWorkCommands = 5000;

// "add-item": a new item of "type" at ("col", "row") facing "orientation" with "action"; the
// variable the value of "id" names receives it. An item whose footprint is off the grid is left out.
ScriptOutcome AddItem(ScriptCall& call) {
    GridTask* self = Self(call);
    if (!self || !call.HasParameter(L"type"sv)) return ScriptOutcome::kNotHandled;
    Grid* grid = self->GetGrid();
    if (!grid || !self->MayMakeWidget()) return ScriptOutcome::kNext;
    GridItem* item = grid->AddItemOnGrid(call.GetStringParameter(L"type"sv), call.GetIntParameter(L"col"sv),
                                         call.GetIntParameter(L"row"sv), call.GetIntParameter(L"orientation"sv),
                                         call.GetStringParameter(L"action"sv));
    self->ChargeWork(kItemWorkCommands);
    if (call.HasParameter(L"id"sv)) {
        const std::wstring variable = call.GetStringParameter(L"id"sv);
        if (item)
            self->SetVariable(variable, WidgetValue(item));
        else
            self->EraseVariable(variable);
    }
    return ScriptOutcome::kNext;
}

// "find-item": the best item of the filter, nearest to ("col", "row") when both are given, into
// "_item".
ScriptOutcome FindItem(ScriptCall& call) {
    GridTask* self = Self(call);
    if (!self) return ScriptOutcome::kNotHandled;
    Grid* grid = self->GetGrid();
    GridItem* found = nullptr;
    if (grid) {
        const bool atPoint = call.HasParameter(L"col"sv) && call.HasParameter(L"row"sv);
        std::unique_ptr<AcceptItemByFilters> filter = self->BuildItemFilter(call, MatchesAll(call), atPoint);
        if (atPoint) {
            filter->AddFilter(std::make_unique<PreferItemByDistance>(
                TilePoint{call.GetIntParameter(L"col"sv), call.GetIntParameter(L"row"sv)},
                call.GetRealParameterOr(L"max_distance"sv, -1.0f), call.GetRealParameterOr(L"min_distance"sv, -1.0f)));
        }
        found = grid->FindItem(filter.get(), call.GetBoolParameter(L"random"sv));
    }
    if (found)
        WriteResult(call, L"_item"sv, WidgetValue(found));
    else
        EraseResult(call, L"_item"sv);
    return ScriptOutcome::kNext;
}

// "find-tile": the best tile of the filter, its column and row into "_col" and "_row".
ScriptOutcome FindTile(ScriptCall& call) {
    GridTask* self = Self(call);
    if (!self) return ScriptOutcome::kNotHandled;
    Grid* grid = self->GetGrid();
    GridTile* found = nullptr;
    if (grid) {
        std::unique_ptr<AcceptTileByFilters> filter = self->BuildTileFilter(call, MatchesAll(call), false);
        found = grid->FindTile(filter.get(), call.GetBoolParameter(L"random"sv));
    }
    if (found) {
        WriteResult(call, L"_col"sv, found->x);
        WriteResult(call, L"_row"sv, found->y);
    } else {
        EraseResult(call, L"_col"sv);
        EraseResult(call, L"_row"sv);
    }
    return ScriptOutcome::kNext;
}

// "get-tile": the state and material codes of the tile at ("col", "row") into "_state" and
// "_material", and into "_door" the code of the door the first building on it has there.
ScriptOutcome GetTile(ScriptCall& call) {
    GridTask* self = Self(call);
    if (!self) return ScriptOutcome::kNotHandled;
    Grid* grid = self->GetGrid();
    GridTile* tile = grid ? grid->GetTile(call.GetIntParameter(L"col"sv), call.GetIntParameter(L"row"sv)) : nullptr;
    EraseResult(call, L"_door"sv);
    if (!tile) {
        EraseResult(call, L"_state"sv);
        EraseResult(call, L"_material"sv);
        return ScriptOutcome::kNext;
    }
    WriteResult(call, L"_state"sv, CodeText(tile->state));
    WriteResult(call, L"_material"sv, CodeText(tile->material));
    // Only the first building counts: the named one when "building" is given.
    const bool named = call.HasParameter(L"building"sv);
    const DynamicWidget* wanted = named ? call.GetWidgetParameter(L"building"sv) : nullptr;
    for (GridItem* item : tile->GetItems()) {
        auto* building = dynamic_cast<Building*>(item);
        if (!building || (named && (!wanted || wanted->m_id != building->m_id))) continue;
        if (const Door* door = building->FindDoor(TilePoint{tile->x, tile->y}, 0))
            WriteResult(call, L"_door"sv, CodeText(door->code));
        break;
    }
    return ScriptOutcome::kNext;
}

// "set-tile": the tile at ("col", "row") takes the "state" and "material" codes given; nothing
// else is refreshed.
ScriptOutcome SetTile(ScriptCall& call) {
    GridTask* self = Self(call);
    if (!self) return ScriptOutcome::kNotHandled;
    Grid* grid = self->GetGrid();
    GridTile* tile = grid ? grid->GetTile(call.GetIntParameter(L"col"sv), call.GetIntParameter(L"row"sv)) : nullptr;
    if (!tile) return ScriptOutcome::kNext;
    // An empty code would leave a tile no code can name again.
    tile->state = CharacterParameter(call, L"state"sv, tile->state);
    tile->material = CharacterParameter(call, L"material"sv, tile->material);
    return ScriptOutcome::kNext;
}

GridItem* TargetItem(ScriptCall& call) { return dynamic_cast<GridItem*>(&call.GetTarget()); }

// "set-action": the item shows "action".
ScriptOutcome SetAction(ScriptCall& call) {
    GridItem* item = TargetItem(call);
    if (!item) return ScriptOutcome::kNotHandled;
    item->SetAction(call.GetStringParameter(L"action"sv));
    return ScriptOutcome::kNext;
}

// "set-origin": the item moves to ("col", "row").
ScriptOutcome SetOrigin(ScriptCall& call) {
    GridItem* item = TargetItem(call);
    if (!item) return ScriptOutcome::kNotHandled;
    item->MoveToTile(TilePoint{call.GetIntParameter(L"col"sv), call.GetIntParameter(L"row"sv)});
    return ScriptOutcome::kNext;
}

// "set-orientation": "orientation" when given, else the direction ("offset_cols", "offset_rows").
ScriptOutcome SetOrientation(ScriptCall& call) {
    GridItem* item = TargetItem(call);
    if (!item) return ScriptOutcome::kNotHandled;
    if (call.HasParameter(L"orientation"sv))
        item->SetOrientation(call.GetIntParameter(L"orientation"sv));
    else
        item->FaceDirection(call.GetIntParameter(L"offset_cols"sv), call.GetIntParameter(L"offset_rows"sv));
    return ScriptOutcome::kNext;
}

// "face": toward the grid item "item" when "direction" is "toward" (also when absent), else away.
ScriptOutcome Face(ScriptCall& call) {
    GridItem* item = TargetItem(call);
    if (!item || !call.HasParameter(L"item"sv)) return ScriptOutcome::kNotHandled;
    if (auto* other = dynamic_cast<GridItem*>(call.GetWidgetParameter(L"item"sv))) {
        const bool toward = !call.HasParameter(L"direction"sv) || call.GetStringParameter(L"direction"sv) == L"toward";
        item->FaceItem(other, toward);
    }
    return ScriptOutcome::kNext;
}

Person* TargetPerson(ScriptCall& call) { return dynamic_cast<Person*>(&call.GetTarget()); }

// "follow-path": the person walks to the first tile of the filter it reaches.
ScriptOutcome FollowPath(ScriptCall& call) {
    GridTask* self = Self(call);
    Person* person = TargetPerson(call);
    if (!self || !person) return ScriptOutcome::kNotHandled;
    std::unique_ptr<AcceptTileByFilters> filter = self->BuildTileFilter(call, MatchesAll(call), false);
    person->WalkToFilter(filter.get());
    return ScriptOutcome::kNext;
}

// "stop-following-path": the person stops where the walk left it.
ScriptOutcome StopFollowingPath(ScriptCall& call) {
    Person* person = TargetPerson(call);
    if (!person) return ScriptOutcome::kNotHandled;
    person->StopFollowingPath();
    return ScriptOutcome::kNext;
}

// The first building on the person's tile with a door there of the code (any for 0) that the
// filter takes.
Building* BuildingAtDoor(Grid& grid, Person& person, GridItemFilter& filter, wchar_t code) {
    const TilePoint p = person.GetTilePosition();
    GridTile* tile = grid.GetTile(p.x, p.y);
    if (!tile) return nullptr;
    for (GridItem* item : tile->GetItems()) {
        auto* building = dynamic_cast<Building*>(item);
        if (building && building->FindDoor(p, code) && filter.Accept(building)) return building;
    }
    return nullptr;
}

// The first person the filter takes standing at one of the building's doors of the code, door by
// door.
Person* PersonAtDoor(Grid& grid, Building& building, GridItemFilter& filter, wchar_t code) {
    for (const auto& door : building.GetDoors()) {
        if (code != 0 && door->code != code) continue;
        GridTile* tile = grid.GetTile(door->x, door->y);
        if (!tile) continue;
        for (GridItem* item : tile->GetItems()) {
            auto* person = dynamic_cast<Person*>(item);
            if (person && filter.Accept(person)) return person;
        }
    }
    return nullptr;
}

// "find-nearby": asked of a person, the building at whose door it stands, into "_building";
// asked of a building, a person at its doors, into "_person". "door" narrows the doors to a code.
ScriptOutcome FindNearby(ScriptCall& call) {
    GridTask* self = Self(call);
    Person* person = TargetPerson(call);
    auto* building = dynamic_cast<Building*>(&call.GetTarget());
    if (!self || (!person && !building)) return ScriptOutcome::kNotHandled;
    Grid* grid = self->GetGrid();
    std::unique_ptr<AcceptItemByFilters> filter = self->BuildItemFilter(call, MatchesAll(call), false);
    const wchar_t code = CharacterParameter(call, L"door"sv, 0);
    const std::wstring_view result = person ? L"_building"sv : L"_person"sv;
    GridItem* found = nullptr;
    if (grid) found = person ? static_cast<GridItem*>(BuildingAtDoor(*grid, *person, *filter, code))
                             : PersonAtDoor(*grid, *building, *filter, code);
    if (found)
        WriteResult(call, result, WidgetValue(found));
    else
        EraseResult(call, result);
    return ScriptOutcome::kNext;
}

// The grid's commands act on the task's grid; the others on the item "id" names, and leave the
// command when it names none of their kind. They change the live grid: the asset collector passes.
constexpr ScriptVerb kGridTaskCommands[] = {
    {L"add-item", kAlways, AddItem, {}, DryRun::kSkip},
    {L"find-item", kAlways, FindItem, {}, DryRun::kSkip},
    {L"find-tile", kAlways, FindTile, {}, DryRun::kSkip},
    {L"get-tile", kAlways, GetTile, {}, DryRun::kSkip},
    {L"set-tile", kAlways, SetTile, {}, DryRun::kSkip},
    {L"set-action", kTargeted, SetAction, {}, DryRun::kSkip},
    {L"set-origin", kTargeted, SetOrigin, {}, DryRun::kSkip},
    {L"set-orientation", kTargeted, SetOrientation, {}, DryRun::kSkip},
    {L"face", kTargeted, Face, {}, DryRun::kSkip},
    {L"follow-path", kTargeted, FollowPath, {}, DryRun::kSkip},
    {L"stop-following-path", kTargeted, StopFollowingPath, {}, DryRun::kSkip},
    {L"find-nearby", kTargeted, FindNearby, {}, DryRun::kSkip},
};

}  // namespace

std::span<const ScriptVerb> GridTaskCommands() { return kGridTaskCommands; }

const ScriptVocabulary& GridTaskScriptVocabulary() {
    static const ScriptVocabulary vocabulary(std::wstring(GridTask::kVocabulary), {GridTaskCommands(), TaskCommands()});
    return vocabulary;
}
