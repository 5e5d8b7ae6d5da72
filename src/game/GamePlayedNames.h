#pragma once
#include <string_view>

#include "ui/widgets/UiPlayedNames.h"

// The content names the game's screens play, each listed once (see ui/widgets/UiPlayedNames.h).
namespace game_names {

inline constexpr std::wstring_view kAnimations[] = {
    // The screens.
    L"main_menu", L"options_menu", L"profile_menu", L"intro_menu", L"map_menu", L"credits_menu", L"outro_menu",
    L"transition", L"play_menu",
    // The notices of the play screen.
    L"notice_outfit_menu", L"notice_customers_menu", L"notice_goal_menu", L"notice_star_menu", L"notice_loan_menu",
    L"notice_unreachable_menu", L"notice_no_employees_menu",
    // Launched on the play screen after its actions, and on the screen that asked a question once it is
    // answered yes.
    L"on_start_day", L"on_stop_day", L"on_start_drag", L"on_stop_drag", L"on_cancel_drag", L"on_build_prop",
    L"on_drag_outfit", L"on_drag_clothing", L"on_drop_clothing", L"on_goal_complete", L"hide_tutorial",
    L"skip_tutorial", L"on_confirm_unlock_level", L"on_confirm_unlock_clothing", L"on_confirm_sell_prop",
    L"on_confirm_fire_employee",
};
inline constexpr std::wstring_view kImages[] = {
    L"loading_bg", L"loading_base", L"loading_bar", L"enter_name", L"Slider", L"Slider_Thumb",
    L"Checkbox", L"Checkbox_hover", L"Checkbox_checked", L"Checkbox_Checked_hover",
};
inline constexpr std::wstring_view kSounds[] = {L"ding"};
inline constexpr std::wstring_view kFonts[] = {L"large", L"small", L"menu"};
inline constexpr std::wstring_view kTexts[] = {
    L"enter_name_menu", L"enter_your_name", L"no_name", L"elapsed_time",
    L"music_volume", L"sound_volume", L"mouse_speed", L"custom_cursors", L"full_screen", L"stretch_screen",
    // The questions, with their buttons' keys.
    L"delete_title", L"delete_text", L"delete_confirm", L"delete_cancel", L"confirm_map_title", L"confirm_map_text",
    L"confirm_map_ok", L"confirm_map_cancel", L"yes", L"no", L"confirm_unlock_level_title",
    L"confirm_unlock_level_text", L"confirm_unlock_clothing_title", L"confirm_unlock_clothing_text",
    L"confirm_unlock_clothing_text2", L"confirm_sell_prop_title", L"confirm_sell_prop_text",
    L"confirm_fire_employee_title", L"confirm_fire_employee_text",
    // The notices.
    L"goal_complete_text", L"star_complete_text", L"appeal_star", L"staff_star", L"perfect_star", L"lose_level_text",
    L"unreachable_text", L"no_employees_text",
    // The Quit question while saves fail.
    L"quit_unsaved_text",
};
inline constexpr std::wstring_view kConstants[] = {
    L"enter_name_cursor", L"employee_max_skill", L"customer_frequency_min", L"customer_frequency_max",
};

inline constexpr PlayedNameLists kLists{kAnimations, kImages, kSounds, kFonts, kTexts, kConstants};

// Notices shown by key: each reads the texts "<key>_title" and "<key>_text".
inline constexpr std::wstring_view kNoticeKeys[] = {L"no_windowed_mode", L"save_failed"};
// Constants read for the current level as "<level><suffix>".
inline constexpr std::wstring_view kLevelConstantSuffixes[] = {
    L"_customer_spawn_total_min", L"_customer_spawn_total_max", L"_employee_skill",
};
// The tutorial's steps: "show_tutorial<n>" for the number the content's "show_tutorial" action gives.
inline constexpr std::wstring_view kTutorialAction = L"show_tutorial";

consteval const wchar_t* Animation(std::wstring_view name) { return ListedName(kAnimations, name); }
consteval const wchar_t* ImageName(std::wstring_view name) { return ListedName(kImages, name); }
consteval const wchar_t* Sound(std::wstring_view name) { return ListedName(kSounds, name); }
consteval const wchar_t* Font(std::wstring_view name) { return ListedName(kFonts, name); }
consteval const wchar_t* Text(std::wstring_view name) { return ListedName(kTexts, name); }
consteval const wchar_t* Constant(std::wstring_view name) { return ListedName(kConstants, name); }
consteval const wchar_t* NoticeKey(std::wstring_view name) { return ListedName(kNoticeKeys, name); }
consteval const wchar_t* LevelConstant(std::wstring_view suffix) { return ListedName(kLevelConstantSuffixes, suffix); }

}  // namespace game_names
