/*
 * Turns the attributes of one script command into a fresh tree of filters that the caller owns and
 * hands to a grid or path search. BuildTileFilter starts a composite of its own, then runs
 * BuildItemFilter to describe the buildings whose doors count; that in turn runs
 * AddAttributeFilters for each word attribute. An attribute that is absent adds no filter. The
 * task keeps only its grid pointer and the grid's id, which GetGrid checks again at every request.
 */
#include "world/grid/GridTask.h"

#include "ui/script/AnimationWidget.h"
#include "world/grid/Building.h"
#include "world/grid/Grid.h"

using namespace std::string_view_literals;

namespace {

// One function per filter class, all with the same signature, so that AddAttributeFilters can pick
// one through a plain function pointer.
template <class Filter>
std::unique_ptr<GridItemFilter> WordFilter(std::wstring word) {
    return std::make_unique<Filter>(std::move(word));
}

}  // namespace

GridTask::GridTask(std::wstring name, TaskOwner* owner, Grid* grid) : GridTask(std::move(name), owner, grid, kVocabulary) {}

// Without a grid the id stays 0 and GetGrid answers null. An owner that is no DynamicWidget leaves
// the variable "owner" unset.
GridTask::GridTask(std::wstring name, TaskOwner* owner, Grid* grid, std::wstring_view vocabulary)
    : Task(std::move(name), owner), m_grid(grid), m_gridId(grid ? grid->m_id : 0) {
    SetScriptVocabulary(vocabulary);
    if (auto* widget = dynamic_cast<DynamicWidget*>(owner)) SetVariable(L"owner", WidgetValue(widget));
}

// The order matters: m_id may be read only once the pointer is known to be live. The id then turns
// down another widget that was later created at the same address.
Grid* GridTask::GetGrid() const { return m_grid && IsLiveWidget(m_grid) && m_grid->m_id == m_gridId ? m_grid : nullptr; }

bool MatchesAll(ScriptCall& call) { return !call.HasParameter(L"match"sv) || call.GetStringParameter(L"match"sv) == L"all"; }

wchar_t CharacterParameter(ScriptCall& call, std::wstring_view name, wchar_t fallback) {
    if (!call.HasParameter(name)) return fallback;
    const std::wstring text = call.GetStringParameter(name);
    return text.empty() ? fallback : text.front();
}

// With matchAll, type "a,b" and category "c" become (a or b) and c. Without it the words go
// straight into the composite, which already takes any of them. A name other than "type" or
// "category" makes action filters.
void GridTask::AddAttributeFilters(ScriptCall& call, AcceptItemByFilters& composite, std::wstring_view attribute,
                                   bool matchAll, bool prefer) {
    if (!call.HasParameter(attribute)) return;
    const std::wstring list = call.GetStringParameter(attribute);
    using Make = std::unique_ptr<GridItemFilter> (*)(std::wstring word);
    const Make make = attribute == L"type"sv       ? Make(WordFilter<AcceptItemByType>)
                      : attribute == L"category"sv ? Make(WordFilter<AcceptItemByCategory>)
                                                   : Make(WordFilter<AcceptItemByAction>);
    // The values of one attribute are alternatives: with matchAll they go into an inner
    // composite that takes any of them.
    std::unique_ptr<AcceptItemByFilters> inner;
    if (matchAll) {
        inner = prefer ? std::make_unique<PreferItemByFilters>(false) : std::make_unique<AcceptItemByFilters>(false);
    }
    AcceptItemByFilters& target = inner ? *inner : composite;
    // For "a,b" the first pass takes one character from 0 and moves start to 2; the second finds
    // no comma, takes the rest and ends. Spaces are kept, and an empty part still makes a filter
    // with an empty word.
    for (size_t start = 0;;) {
        const size_t comma = list.find(L',', start);
        target.AddFilter(make(list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start)));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    if (inner) composite.AddFilter(std::move(inner));
}

// The result may hold no filters at all, which BuildTileFilter uses to tell that no building was
// described.
std::unique_ptr<AcceptItemByFilters> GridTask::BuildItemFilter(ScriptCall& call, bool matchAll, bool prefer) {
    std::unique_ptr<AcceptItemByFilters> filter =
        prefer ? std::make_unique<PreferItemByFilters>(matchAll) : std::make_unique<AcceptItemByFilters>(matchAll);
    for (const std::wstring_view attribute : {L"type"sv, L"category"sv, L"action"sv})
        AddAttributeFilters(call, *filter, attribute, matchAll, prefer);
    return filter;
}

std::unique_ptr<AcceptTileByFilters> GridTask::BuildTileFilter(ScriptCall& call, bool matchAll, bool prefer) {
    const bool atPoint = call.HasParameter(L"col"sv) && call.HasParameter(L"row"sv);
    // A point or an item brings in a distance preference, so the composite must be the preferring
    // kind even when the caller asked for a plain one.
    prefer = prefer || atPoint || call.HasParameter(L"item"sv);
    std::unique_ptr<AcceptTileByFilters> filter =
        prefer ? std::make_unique<PreferTileByFilters>(matchAll) : std::make_unique<AcceptTileByFilters>(matchAll);
    if (call.HasParameter(L"state"sv))
        filter->AddFilter(std::make_unique<AcceptTileByState>(CharacterParameter(call, L"state"sv, L'\0')));
    if (call.HasParameter(L"material"sv))
        filter->AddFilter(std::make_unique<AcceptTileByMaterial>(CharacterParameter(call, L"material"sv, L'\0')));
    const float minDistance = call.GetRealParameterOr(L"min_distance"sv, -1.0f);
    const float maxDistance = call.GetRealParameterOr(L"max_distance"sv, -1.0f);
    // Anything but a grid item adds no distance filter. With both an item and a point given, two
    // distance filters with the same limits are added.
    if (call.HasParameter(L"item"sv)) {
        if (auto* item = dynamic_cast<GridItem*>(call.GetWidgetParameter(L"item"sv)))
            filter->AddFilter(std::make_unique<PreferTileByDistance>(item, maxDistance, minDistance));
    }
    if (atPoint) {
        const TilePoint point{call.GetIntParameter(L"col"sv), call.GetIntParameter(L"row"sv)};
        filter->AddFilter(std::make_unique<PreferTileByDistance>(point, maxDistance, minDistance));
    }
    // The door condition: only when something names the buildings whose doors count.
    std::unique_ptr<AcceptItemByFilters> buildings = BuildItemFilter(call, matchAll, false);
    // The named building joins the word filters under the same matchAll: with it, type "a" and a
    // building must both fit; without it, either will do.
    if (call.HasParameter(L"building"sv)) {
        if (auto* building = dynamic_cast<Building*>(call.GetWidgetParameter(L"building"sv)))
            buildings->AddFilter(std::make_unique<AcceptItem>(building));
    }
    if (!buildings->GetFilters().empty())
        filter->AddFilter(std::make_unique<AcceptTileByDoor>(std::move(buildings), CharacterParameter(call, L"door"sv, L'0')));
    return filter;
}
