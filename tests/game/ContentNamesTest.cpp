// The names the code and the content give each other, checked on the game as it loads the build's
// main.pak: a name that resolves to nothing shows up only when a player reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GameRig.h"
#include "data/AssetManager.h"
#include "data/AssetSet.h"
#include "data/GlobalValues.h"
#include "data/LocalizedText.h"
#include "data/Parser.h"
#include "game/GamePlayedNames.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "render/FontRegistry.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/UiPlayedNames.h"
#include "world/grid/WorldPlayedNames.h"
#include "world/shop/Employee.h"
#include "world/shop/ShopPlayedNames.h"

namespace {

// The layers' lists of the names their code plays.
const PlayedNameLists kLayers[] = {ui_names::kLists, world_names::kLists, shop_names::kLists, game_names::kLists};
// Read by the game data as it loads, which has no screen to list them with.
const wchar_t* const kGameDataConstants[] = {L"person_path_speed", L"person_foot_offset",
                                             L"clothing_unlock_cost_multiplier", L"employee_salary_cost_divisor"};

std::wstring Wide(std::wstring_view name) { return std::wstring(name); }
std::vector<std::wstring> Names(std::span<const std::wstring_view> list) { return {list.begin(), list.end()}; }

bool IsWordChar(wchar_t c) { return iswalnum(c) || c == L'_'; }

// The word that starts at `at`; empty when none does.
std::wstring_view WordAt(std::wstring_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    return text.substr(at, end - at);
}

// The word a script attribute gives whatever the state: "literal(word)", or a plain number or word.
std::optional<std::wstring> FixedWord(std::wstring_view text) {
    constexpr std::wstring_view kLiteral = L"literal(";
    if (text.starts_with(kLiteral) && text.ends_with(L")"))
        text = text.substr(kLiteral.size(), text.size() - kLiteral.size() - 1);
    if (text.empty() || WordAt(text, 0).size() != text.size()) return std::nullopt;
    return std::wstring(text);
}

// The names an expression reads with "constant(name)" or "constant(literal(name))".
void AddConstantsNamed(std::wstring_view text, std::set<std::wstring>& names) {
    constexpr std::wstring_view kCall = L"constant(", kLiteral = L"literal(";
    for (size_t at = text.find(kCall); at != std::wstring_view::npos; at = text.find(kCall, at + 1)) {
        size_t start = at + kCall.size();
        if (text.substr(start).starts_with(kLiteral)) start += kLiteral.size();
        const std::wstring_view name = WordAt(text, start);
        if (!name.empty() && start + name.size() < text.size() && text[start + name.size()] == L')')
            names.emplace(name);
    }
}

const std::wstring* AttributeText(const ScriptCommand& command, std::wstring_view name) {
    for (const auto& [key, expression] : command.GetAttributes())
        if (key == name) return &expression.text;
    return nullptr;
}

// Every command of every animation in the library, nested ones included, with its animation's name.
void ForEachCommand(const std::function<void(const std::wstring&, const ScriptCommand&)>& visit) {
    std::function<void(const std::wstring&, const std::vector<ScriptCommand>&)> walk =
        [&](const std::wstring& animation, const std::vector<ScriptCommand>& commands) {
            for (const ScriptCommand& command : commands) {
                visit(animation, command);
                walk(animation, command.GetChildren());
            }
        };
    for (const std::wstring& name : gAnimationRegistry.GetNames())
        if (const auto record = gAnimationRegistry.Find(name)) walk(name, record->commands);
}

// The task an animation is a step of ("customer_task_update" -> "customer_task"), or empty.
std::wstring TaskOf(const std::wstring& animation) {
    for (std::wstring_view step : world_names::kTaskSteps)
        if (animation.size() > step.size() && animation.ends_with(step))
            return animation.substr(0, animation.size() - step.size());
    return {};
}

bool TaskExists(const std::wstring& task) {
    return AnimationStats::HasAnimation(task + world_names::TaskStep(L"_start")) ||
           AnimationStats::HasAnimation(task + world_names::TaskStep(L"_update"));
}

class ContentNamesTest : public testing::Test {
protected:
    void SetUp() override {
        run.tables.SetOutputSink([this](ScriptOutputKind kind, const std::wstring& text) {
            if (kind == ScriptOutputKind::kWarning) warnings.push_back(WideToNarrow(text));
        });
        ASSERT_TRUE(run.Start());
        for (int i = 0; i < 3000 && !run.app->AreResourcesLoaded(); ++i) run.Update();
        ASSERT_TRUE(run.app->AreResourcesLoaded());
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
    for (const PlayedNameLists& layer : kLayers) {
        for (const std::wstring& name : Names(layer.animations))
            EXPECT_TRUE(AnimationStats::HasAnimation(name)) << WideToNarrow(name);
        for (const std::wstring& name : Names(layer.images)) EXPECT_TRUE(HasImage(name)) << WideToNarrow(name);
        for (const std::wstring& name : Names(layer.sounds))
            EXPECT_TRUE(AssetManager::GetSoundId(name) >= 0 || AssetManager::IsSoundDefined(name)) << WideToNarrow(name);
        for (const std::wstring& name : Names(layer.fonts)) EXPECT_TRUE(gFontRegistry.Contains(name)) << WideToNarrow(name);
        for (const std::wstring& key : Names(layer.texts)) EXPECT_TRUE(HasText(key)) << WideToNarrow(key);
        for (const std::wstring& name : Names(layer.constants)) EXPECT_TRUE(HasConstant(name)) << WideToNarrow(name);
    }
    for (const wchar_t* name : kGameDataConstants) EXPECT_TRUE(HasConstant(name)) << WideToNarrow(name);
    for (const std::wstring& task : Names(shop_names::kTasks)) EXPECT_TRUE(TaskExists(task)) << WideToNarrow(task);
    for (const std::wstring& key : Names(game_names::kNoticeKeys)) {
        EXPECT_TRUE(HasText(key + L"_title")) << WideToNarrow(key);
        EXPECT_TRUE(HasText(key + L"_text")) << WideToNarrow(key);
    }
}

// What the scripts name for the code to look up: constants, and the tutorial's steps.
TEST_F(ContentNamesTest, WhatTheScriptsNameIsDefined) {
    const std::wstring tutorial = Wide(game_names::kTutorialAction);
    std::set<std::wstring> named, setByScripts, fixedSteps;
    ForEachCommand([&](const std::wstring&, const ScriptCommand& command) {
        std::vector<const std::wstring*> texts{&command.GetIf().text, &command.GetUnless().text};
        for (const auto& [key, expression] : command.GetAttributes()) {
            texts.push_back(&expression.text);
            if (command.GetName() == L"define-global") setByScripts.insert(key);
        }
        for (const std::wstring* text : texts) AddConstantsNamed(*text, named);
        // A button or a "do" that asks for a tutorial step by its number.
        const std::wstring* action = AttributeText(command, L"action");
        const std::wstring* step = AttributeText(command, L"parameter");
        if (action && step && FixedWord(*action) == tutorial)
            if (const auto word = FixedWord(*step)) fixedSteps.insert(*word);
    });
    EXPECT_FALSE(named.empty());
    for (const std::wstring& name : named) EXPECT_TRUE(HasConstant(name) || setByScripts.count(name)) << WideToNarrow(name);

    // Steps a script works out as it runs ("step + 1") are only known to be among the numbered
    // ones, so the numbers run from 1 without a gap, and every fixed step is one of them.
    std::set<int> steps;
    for (const std::wstring& name : gAnimationRegistry.GetNames()) {
        const std::wstring rest = name.starts_with(tutorial) ? name.substr(tutorial.size()) : L"";
        const bool numbered = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](wchar_t c) { return iswdigit(c); });
        if (numbered) steps.insert(Parser::StringToInt(rest));
    }
    for (int n = 1; n <= int(steps.size()); ++n) EXPECT_TRUE(steps.count(n)) << "no tutorial step " << n;
    for (const std::wstring& step : fixedSteps)
        EXPECT_TRUE(AnimationStats::HasAnimation(tutorial + step)) << WideToNarrow(tutorial + step);
}

// Names made at run time from the content's own words, checked for every word it gives them.
TEST_F(ContentNamesTest, NamesMadeFromTheContentAreDefined) {
    // The actions each task gives its person ("set-action"), by task.
    std::map<std::wstring, std::set<std::wstring>> taskActions;
    ForEachCommand([&](const std::wstring& animation, const ScriptCommand& command) {
        const std::wstring* action = AttributeText(command, L"action");
        const std::wstring task = TaskOf(animation);
        // No action is the plain look: the type's own picture.
        if (command.GetName() != L"set-action" || !action || action->empty() || task.empty()) return;
        const auto word = FixedWord(*action);
        EXPECT_TRUE(word) << WideToNarrow(animation) << ": an action that is not a fixed word";
        if (word) taskActions[task].insert(*word);
    });
    // A person runs "<type>_task", else "<category>_task"; its looks are "<type|category>_<action>".
    const auto personTask = [](const ITEM_TYPE& type) {
        const std::wstring byType = type.type + world_names::kPersonTaskSuffix;
        return TaskExists(byType) ? byType : type.category + world_names::kPersonTaskSuffix;
    };
    const auto hasLook = [](const ITEM_TYPE& type, const std::wstring& action) {
        return AnimationStats::HasAnimation(type.type + L"_" + action) ||
               AnimationStats::HasAnimation(type.category + L"_" + action) || AnimationStats::HasAnimation(action);
    };

    const int maxSkill = gGlobalValues.GetInt(L"employee_max_skill");
    EXPECT_GT(maxSkill, 0);
    EXPECT_NE(gGlobalValues.GetInt(L"employee_salary_cost_divisor"), 0);
    for (const auto& [levelName, record] : gLevelStats->GetLevels()) {
        SCOPED_TRACE(WideToNarrow(levelName));
        auto* level = dynamic_cast<CORVANE_LEVEL*>(record.get());
        ASSERT_NE(level, nullptr);
        // The level's task, and the assets it holds by name: its backdrop alone, as no other asset
        // path holds it.
        EXPECT_TRUE(TaskExists(levelName));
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
        for (const std::wstring& suffix : Names(game_names::kLevelConstantSuffixes))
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

        // Customers: their task, and a picture and a look for each action it gives.
        for (const auto& customer : level->customers) {
            const ITEM_TYPE* type = gItemStats->GetItemType(customer->type);
            ASSERT_NE(type, nullptr) << WideToNarrow(customer->type);
            const std::wstring task = personTask(*type);
            EXPECT_TRUE(TaskExists(task)) << WideToNarrow(task);
            for (const std::wstring& action : taskActions[task]) {
                EXPECT_TRUE(hasLook(*type, action)) << WideToNarrow(type->type + L"_" + action);
                EXPECT_TRUE(HasImage(type->type + L"_" + action)) << WideToNarrow(type->type + L"_" + action);
            }
        }

        // Employees: a look for each action the scripts give, and a picture for each of its
        // layers in every style the level may give.
        for (const auto& employee : level->employees) {
            auto* type = dynamic_cast<EMPLOYEE_TYPE*>(gItemStats->GetItemType(employee->type));
            ASSERT_NE(type, nullptr) << WideToNarrow(employee->type);
            const std::wstring task = personTask(*type);
            EXPECT_TRUE(TaskExists(task)) << WideToNarrow(task);
            EXPECT_FALSE(taskActions[task].empty()) << WideToNarrow(task);
            for (const std::wstring& action : taskActions[task]) {
                const std::wstring look = employee->type + L"_" + action;
                EXPECT_TRUE(hasLook(*type, action)) << WideToNarrow(look);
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
    for (const auto& [name, clothing] : *gClothing) EXPECT_TRUE(HasText(name)) << WideToNarrow(name);
    for (const auto& [name, outfit] : *gOutfits) EXPECT_TRUE(HasText(name)) << WideToNarrow(name);
}

// The build panel builds every prop the catalogue offers, and every level offers each of them: a
// prop no button builds, or one a level does not list, cannot be had in the demo.
TEST_F(ContentNamesTest, TheBuildPanelBuildsEveryPropTheLevelsOffer) {
    std::set<std::wstring> built;
    ForEachCommand([&](const std::wstring&, const ScriptCommand& command) {
        const std::wstring* action = AttributeText(command, L"action");
        const std::wstring* type = AttributeText(command, L"parameter");
        if (!action || !type || FixedWord(*action) != L"build_prop") return;
        const auto word = FixedWord(*type);
        EXPECT_TRUE(word) << "a build button names its prop";
        if (word) built.insert(*word);
    });
    std::set<std::wstring> props;
    for (const auto& [type, record] : gItemStats->GetTypes())
        if (dynamic_cast<const PROP_TYPE*>(record.get())) props.insert(type);
    EXPECT_FALSE(props.empty());
    EXPECT_EQ(built, props);
    for (const auto& [levelName, record] : gLevelStats->GetLevels()) {
        auto* level = dynamic_cast<CORVANE_LEVEL*>(record.get());
        ASSERT_NE(level, nullptr);
        std::set<std::wstring> offered;
        for (const auto& [group, types] : level->buildables)
            for (const std::wstring& type : types)
                if (dynamic_cast<const PROP_TYPE*>(gItemStats->GetItemType(type))) offered.insert(type);
        EXPECT_EQ(offered, props) << WideToNarrow(levelName);
    }
}

}  // namespace
