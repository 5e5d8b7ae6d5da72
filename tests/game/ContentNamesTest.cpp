// The names the code and the content give each other, checked on the game as it loads the build's
// main.pak: a name that resolves to nothing shows up only when a player reaches it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GameRig.h"
#include "data/AssetManager.h"
#include "data/AssetSet.h"
#include "data/GlobalValues.h"
#include "data/LocalizedText.h"
#include "data/Parser.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "render/FontRegistry.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptOutput.h"
#include "world/Employee.h"

namespace {

// Named by the screens, popups and shop code of src/ui, src/world and src/game.
const wchar_t* const kPlayedAnimations[] = {
    L"confirm_menu",         L"credits_menu",          L"intro_menu",           L"main_menu",
    L"map_menu",             L"notice_menu",           L"options_menu",         L"outro_menu",
    L"profile_menu",         L"popup_intro",           L"popup_outro",          L"popup_background_intro",
    L"popup_background_outro", L"shelf_refresh_start", L"reminder",             L"alert",
};
// "notice_<kind>_menu", for every kind of notice the play screen shows.
const wchar_t* const kNoticeKinds[] = {L"customers", L"goal", L"loan", L"no_employees",
                                       L"outfit",    L"star", L"unreachable"};
const wchar_t* const kImages[] = {L"Ball",          L"Dialog",         L"KelvroTM",     L"Trail",
                                  L"enter_name",    L"loading_bar",    L"loading_base", L"loading_bg",
                                  L"tile_materials", L"tile_states",   L"wall_materials", L"wall_states",
                                  L"reminder_icon", L"reminder_arrow", L"alert"};
const wchar_t* const kSounds[] = {L"Button", L"Highlight", L"ding", L"whoosh", L"bounce", L"land"};
const wchar_t* const kFonts[] = {L"button"};
const wchar_t* const kTexts[] = {
    L"confirm_fire_employee_text", L"confirm_fire_employee_title", L"confirm_map_ok", L"confirm_map_text",
    L"confirm_map_title", L"confirm_sell_prop_text", L"confirm_sell_prop_title", L"confirm_unlock_clothing_text",
    L"confirm_unlock_clothing_text2", L"confirm_unlock_clothing_title", L"confirm_unlock_level_text",
    L"confirm_unlock_level_title", L"delete_confirm", L"delete_text", L"delete_title", L"elapsed_time",
    L"enter_name_menu", L"enter_your_name", L"goal_complete_text", L"lose_level_text", L"no_employees_text",
    L"no_name", L"paused", L"quit_cancel", L"quit_confirm", L"quit_text", L"quit_title", L"star_complete_text",
    L"unreachable_text", L"appeal_star", L"staff_star", L"perfect_star"};
// Read by the code and by the shop's scripts ("constant(...)").
const wchar_t* const kConstants[] = {
    L"dialog_fade_time", L"grid_tile_overlap_x", L"grid_tile_overlap_y", L"grid_origin_to_next_x",
    L"grid_prev_to_origin_x", L"grid_origin_to_next_y", L"grid_prev_to_origin_y", L"grid_push_width",
    L"grid_push_height", L"grid_push_speed", L"person_path_speed", L"person_foot_offset",
    L"reminder_bounds_x", L"reminder_bounds_y", L"reminder_bounds_width", L"reminder_bounds_height",
    L"clothing_unlock_cost_multiplier", L"employee_salary_cost_divisor", L"employee_max_skill",
    L"customer_frequency_min", L"customer_frequency_max", L"enter_name_cursor", L"shop_day_length",
    L"shop_spawn_interval", L"shop_patience"};
// The actions the shop's scripts give people ("set-action").
const wchar_t* const kPersonActions[] = {L"stand", L"walk"};

class ContentNamesTest : public testing::Test {
protected:
    void SetUp() override {
        run.tables.SetOutputSink([this](ScriptOutputKind kind, const std::wstring& text) {
            if (kind == ScriptOutputKind::kWarning) warnings.push_back(WideToNarrow(text));
        });
        ASSERT_TRUE(run.Start());
        for (int i = 0; i < 3000 && !AppTestAccess(*run.app).ResourcesLoaded(); ++i) run.Update();
        ASSERT_TRUE(AppTestAccess(*run.app).ResourcesLoaded());
        ASSERT_NE(gLevelStats, nullptr);
        ASSERT_NE(gItemStats, nullptr);
        ASSERT_FALSE(gLevelStats->GetLevels().empty());
    }

    // Defined in the asset list, or loaded from it already.
    static bool HasImage(const std::wstring& name) {
        return AssetManager::IsImageDefined(name, false) || AssetManager::GetImage(name) != nullptr;
    }
    static bool HasText(const std::wstring& key) { return gLocalizedText.IsDefined(key); }
    static bool HasConstant(const std::wstring& name) { return gGlobalValues.IsDefined(name); }

    GameRig run;
    std::vector<std::string> warnings;
};

TEST_F(ContentNamesTest, WhatTheCodeNamesIsDefined) {
    EXPECT_TRUE(warnings.empty()) << "loading: " << testing::PrintToString(warnings);
    for (const wchar_t* name : kPlayedAnimations) EXPECT_TRUE(AnimationStats::HasAnimation(name)) << WideToNarrow(name);
    for (const wchar_t* kind : kNoticeKinds) {
        const std::wstring name = std::wstring(L"notice_") + kind + L"_menu";
        EXPECT_TRUE(AnimationStats::HasAnimation(name)) << WideToNarrow(name);
    }
    for (const wchar_t* name : kImages) EXPECT_TRUE(HasImage(name)) << WideToNarrow(name);
    for (const wchar_t* name : kSounds) EXPECT_TRUE(AssetManager::GetSoundId(name) >= 0 || AssetManager::IsSoundDefined(name)) << WideToNarrow(name);
    for (const wchar_t* name : kFonts) EXPECT_TRUE(gFontRegistry.Contains(name)) << WideToNarrow(name);
    for (const wchar_t* key : kTexts) EXPECT_TRUE(HasText(key)) << WideToNarrow(key);
    for (const wchar_t* name : kConstants) EXPECT_TRUE(HasConstant(name)) << WideToNarrow(name);
}

// Names made at run time from the content's own words, checked for every word it gives them.
TEST_F(ContentNamesTest, NamesMadeFromTheContentAreDefined) {
    const int maxSkill = gGlobalValues.GetInt(L"employee_max_skill");
    EXPECT_GT(maxSkill, 0);
    EXPECT_NE(gGlobalValues.GetInt(L"employee_salary_cost_divisor"), 0);
    for (const auto& [levelName, record] : gLevelStats->GetLevels()) {
        SCOPED_TRACE(WideToNarrow(levelName));
        auto* level = dynamic_cast<CORVANE_LEVEL*>(record.get());
        ASSERT_NE(level, nullptr);
        // The level's task, and the assets it holds by name: its backdrop alone, as no other asset
        // path holds it.
        EXPECT_TRUE(AnimationStats::HasAnimation(levelName + L"_start") ||
                    AnimationStats::HasAnimation(levelName + L"_update"));
        AssetSet own;
        AssetManager::CollectAssetsMatching(own, levelName);
        EXPECT_EQ(own.m_images, std::set<std::wstring>{level->background});
        EXPECT_TRUE(own.m_sounds.empty() && own.m_tracks.empty());
        // Leaving a level releases its backdrop: only a backdrop loaded by name comes back the
        // next time the level is played.
        EXPECT_TRUE(AssetManager::IsImageDefined(level->background, false)) << WideToNarrow(level->background);
        for (int skill = 0; skill <= maxSkill; ++skill) {
            EXPECT_TRUE(HasConstant(levelName + L"_employee_hire_cost_skill" + std::to_wstring(skill))) << skill;
            if (skill < maxSkill) {
                EXPECT_TRUE(HasConstant(levelName + L"_employee_train_cost_skill" + std::to_wstring(skill))) << skill;
            }
        }
        for (const wchar_t* suffix : {L"_employee_skill", L"_customer_spawn_total_min", L"_customer_spawn_total_max"})
            EXPECT_TRUE(HasConstant(levelName + suffix)) << WideToNarrow(suffix);

        // Texts for what the questions and notices name.
        EXPECT_TRUE(HasText(levelName));
        for (const auto& clothing : level->clothing) EXPECT_TRUE(HasText(clothing->name)) << WideToNarrow(clothing->name);
        for (const auto& outfit : level->outfits) EXPECT_TRUE(HasText(outfit->name)) << WideToNarrow(outfit->name);
        for (const auto& goal : level->goals) EXPECT_TRUE(HasText(goal->name)) << WideToNarrow(goal->name);

        for (const auto& [group, types] : level->buildables) {
            for (const std::wstring& type : types) {
                auto* kind = gItemStats->GetItemType(type);
                if (!kind) continue;  // a style group's numbers
                SCOPED_TRACE(WideToNarrow(group + L": " + type));
                EXPECT_TRUE(HasImage(type));
                // Props are named in the questions; people are not.
                if (!dynamic_cast<PERSON_TYPE*>(kind)) {
                    EXPECT_TRUE(HasText(type));
                }
            }
        }
        for (const auto& item : level->items) EXPECT_TRUE(HasImage(item->type)) << WideToNarrow(item->type);

        // Employees: a look for each action the scripts give, and a picture for each of its
        // layers in every style the level may give.
        for (const auto& employee : level->employees) {
            auto* type = dynamic_cast<EMPLOYEE_TYPE*>(gItemStats->GetItemType(employee->type));
            ASSERT_NE(type, nullptr) << WideToNarrow(employee->type);
            for (const wchar_t* action : kPersonActions) {
                const std::wstring look = employee->type + L"_" + action;
                EXPECT_TRUE(AnimationStats::HasAnimation(look) || AnimationStats::HasAnimation(type->category + L"_" + action))
                    << WideToNarrow(look);
                for (const auto& layer : type->layers) {
                    std::vector<std::wstring> parts;
                    const auto style = type->style.find(layer);
                    if (style == type->style.end()) {
                        parts.push_back(layer);
                    } else {
                        for (const std::wstring& word : level->buildables[style->second])
                            parts.push_back(LayerPartName(layer, Parser::StringToInt(word)));
                    }
                    for (const std::wstring& part : parts)
                        EXPECT_TRUE(HasImage(look + L"_" + part)) << WideToNarrow(look + L"_" + part);
                }
            }
        }
    }
    for (const auto& [name, clothing] : gClothing) EXPECT_TRUE(HasText(name)) << WideToNarrow(name);
    for (const auto& [name, outfit] : gOutfits) EXPECT_TRUE(HasText(name)) << WideToNarrow(name);
}

}  // namespace
