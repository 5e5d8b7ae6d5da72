#pragma once
#include <string_view>

#include "ui/widgets/UiPlayedNames.h"

// The content names the shop's code plays, each listed once (see ui/widgets/UiPlayedNames.h); the
// grid engine's are in WorldPlayedNames.h.
namespace shop_names {

inline constexpr std::wstring_view kAnimations[] = {L"selection_menu", L"on_selection_show", L"on_selection_hide"};
inline constexpr std::wstring_view kConstants[] = {
    L"reminder_bounds_x", L"reminder_bounds_y", L"reminder_bounds_width", L"reminder_bounds_height",
};

inline constexpr PlayedNameLists kLists{kAnimations, {}, {}, {}, {}, kConstants};

// Tasks started by name. Besides these, the level runs the task named after it.
inline constexpr std::wstring_view kTasks[] = {L"shelf_refresh"};

consteval const wchar_t* Animation(std::wstring_view name) { return ListedName(kAnimations, name); }
consteval const wchar_t* Constant(std::wstring_view name) { return ListedName(kConstants, name); }
consteval const wchar_t* TaskName(std::wstring_view name) { return ListedName(kTasks, name); }

}  // namespace shop_names
