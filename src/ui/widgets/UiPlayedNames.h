#pragma once
#include <cstddef>
#include <span>
#include <string_view>

// The content names this layer's code plays, each listed once. The code takes a name through its
// list at compile time, so a name the list lacks does not compile, and the content check, which
// reads the lists, sees every name a player can reach.

// The list's own entry for `name`; a name not in the list is not a constant expression.
template <size_t N>
consteval const wchar_t* ListedName(const std::wstring_view (&list)[N], std::wstring_view name) {
    for (std::wstring_view entry : list)
        if (entry == name) return entry.data();
    throw "a played name is missing from its layer's list";
}

// One layer's lists, as the content check reads them.
struct PlayedNameLists {
    std::span<const std::wstring_view> animations, images, sounds, fonts, texts, constants;
};

namespace ui_names {

inline constexpr std::wstring_view kAnimations[] = {
    L"popup_intro", L"popup_outro", L"popup_background_intro", L"popup_background_outro",
    L"confirm_menu", L"notice_menu",
};
inline constexpr std::wstring_view kImages[] = {
    L"Dialog", L"Ball", L"Trail", L"KelvroTM", L"K", L"E", L"L", L"V", L"R", L"E_Tilt", L"V_Tilt",
    L"custom_pointer", L"custom_hand", L"custom_dragging", L"custom_text",
};
inline constexpr std::wstring_view kSounds[] = {L"Button", L"Highlight", L"whoosh", L"bounce", L"land"};
inline constexpr std::wstring_view kFonts[] = {L"button", L"large", L"menu"};
// Keys looked up as they stand; the dialogs' button keys are looked up by the dialog's script.
inline constexpr std::wstring_view kTexts[] = {L"paused", L"quit_title", L"quit_text", L"quit_confirm", L"quit_cancel"};
inline constexpr std::wstring_view kConstants[] = {L"dialog_fade_time", L"logging"};

inline constexpr PlayedNameLists kLists{kAnimations, kImages, kSounds, kFonts, kTexts, kConstants};

consteval const wchar_t* Animation(std::wstring_view name) { return ListedName(kAnimations, name); }
consteval const wchar_t* ImageName(std::wstring_view name) { return ListedName(kImages, name); }
consteval const wchar_t* Sound(std::wstring_view name) { return ListedName(kSounds, name); }
consteval const wchar_t* Font(std::wstring_view name) { return ListedName(kFonts, name); }
consteval const wchar_t* Text(std::wstring_view name) { return ListedName(kTexts, name); }
consteval const wchar_t* Constant(std::wstring_view name) { return ListedName(kConstants, name); }

}  // namespace ui_names
