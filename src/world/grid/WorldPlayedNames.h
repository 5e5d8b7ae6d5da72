#pragma once
#include <string_view>

#include "ui/widgets/UiPlayedNames.h"

// The content names the grid engine plays, each listed once (see ui/widgets/UiPlayedNames.h); the
// shop's own are in ShopPlayedNames.h.
namespace world_names {

inline constexpr std::wstring_view kImages[] = {L"tile_materials", L"tile_states", L"wall_materials", L"wall_states"};
inline constexpr std::wstring_view kConstants[] = {
    L"grid_tile_overlap_x", L"grid_tile_overlap_y", L"grid_origin_to_next_x", L"grid_prev_to_origin_x",
    L"grid_origin_to_next_y", L"grid_prev_to_origin_y", L"grid_push_width", L"grid_push_height", L"grid_push_speed",
};

inline constexpr PlayedNameLists kLists{{}, kImages, {}, {}, {}, kConstants};

// A task named N plays the animations "N<step>"; it exists when it has a first or a repeated step.
inline constexpr std::wstring_view kTaskSteps[] = {L"_start", L"_update", L"_finish", L"_pause", L"_resume"};
// A person runs the task "<type>_task", else "<category>_task".
inline constexpr const wchar_t* kPersonTaskSuffix = L"_task";

consteval const wchar_t* ImageName(std::wstring_view name) { return ListedName(kImages, name); }
consteval const wchar_t* Constant(std::wstring_view name) { return ListedName(kConstants, name); }
consteval const wchar_t* TaskStep(std::wstring_view name) { return ListedName(kTaskSteps, name); }

}  // namespace world_names
