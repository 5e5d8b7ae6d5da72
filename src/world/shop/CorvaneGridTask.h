#pragma once
#include "world/grid/GridTask.h"

// The task of the shop grid and the shop's items: the grid task's commands and the shop's own
// (CorvaneGridTaskCommands.h); every item search also prefers shelves by "quantity", "outfit" and
// "clothing". Its variables "grid" and "level" are the grid and the player's current level.
class CorvaneGridTask : public GridTask {
public:
    static constexpr std::wstring_view kVocabulary = L"shop_task";

    CorvaneGridTask(std::wstring name, TaskOwner* owner, Grid* grid);

    [[nodiscard]] std::unique_ptr<AcceptItemByFilters> BuildItemFilter(ScriptCall& call, bool matchAll,
                                                                       bool prefer) override;
};
