#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "world/grid/GridFilters.h"
#include "world/grid/Task.h"

class Grid;
class ScriptCall;

// The task that grids and grid items create: bound to one grid, whose scripts place, find, move
// and turn items, read and write tiles and walk people (GridTaskCommands.h). Its variable "owner"
// is the owning widget, so a command's "id" can name the task's own item.
class GridTask : public Task {
public:
    static constexpr std::wstring_view kVocabulary = L"grid_task";

    GridTask(std::wstring name, TaskOwner* owner, Grid* grid);

    // The filters a command's attributes describe. Every value of one attribute is an alternative;
    // matchAll decides across attributes.
    [[nodiscard]] virtual std::unique_ptr<AcceptItemByFilters> BuildItemFilter(ScriptCall& call, bool matchAll,
                                                                               bool prefer);
    [[nodiscard]] virtual std::unique_ptr<AcceptTileByFilters> BuildTileFilter(ScriptCall& call, bool matchAll,
                                                                               bool prefer);
    // "type", "category" or "action": its comma list, each part one word filter.
    virtual void AddAttributeFilters(ScriptCall& call, AcceptItemByFilters& composite, std::wstring_view attribute,
                                     bool matchAll, bool prefer);

    // Null once the grid is gone.
    Grid* GetGrid() const;

protected:
    // For the shop's task, which answers its own vocabulary.
    GridTask(std::wstring name, TaskOwner* owner, Grid* grid, std::wstring_view vocabulary);

private:
    Grid* m_grid;
    int m_gridId;
};

// The "match" attribute: every part must accept when it reads "all", also when it is absent.
bool MatchesAll(ScriptCall& call);
// A character attribute: the first character of its value; the fallback when absent or empty.
wchar_t CharacterParameter(ScriptCall& call, std::wstring_view name, wchar_t fallback);
