// The demo content as the game reads it, from the build's main.pak: the data files name each
// other's records, and a name that does not resolve breaks the game only when it is reached.
#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <set>
#include <string>

#include "data/LocalizedText.h"
#include "data/PakInterface.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/CorvaneLocalization.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "GamedataTestFiles.h"
#include "core/StringUtil.h"
#include "support/ScriptTables.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptCommand.h"
#include "support/Installed.h"

namespace {

// The conversions of a format, in order ("%%" is none): "sd" for "%s owes $%d".
std::string Conversions(const std::wstring& format) {
    std::string found;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') continue;
        size_t j = i + 1;
        while (j < format.size() && std::wcschr(L"-+ #0123456789.lh", format[j]) && format[j] != 0) ++j;
        if (j >= format.size()) {
            found += '?';
            break;
        }
        if (format[j] != L'%') found += static_cast<char>(format[j]);
        i = j;
    }
    return found;
}

bool IsBase62Digit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

class ContentCouplingTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(pak.MountArchive(CORVANE_BINARY_DIR "/main.pak", &error)) << error;
        EXPECT_TRUE(items.Load());
        EXPECT_TRUE(game.Load());
        EXPECT_TRUE(levels.Load());
        EXPECT_TRUE(texts.Load());
        EXPECT_TRUE(shown.texts.empty());
        ASSERT_FALSE(levels.GetLevels().empty());
    }

    // A style some employee type has: a level's group of that name lists style numbers.
    bool IsStyleName(const std::wstring& group) {
        for (const auto& [type, record] : items.GetTypes()) {
            auto* employee = dynamic_cast<EMPLOYEE_TYPE*>(record.get());
            if (employee && employee->range.count(group)) return true;
        }
        return false;
    }

    PERSON_TYPE* Person(const std::wstring& type) { return dynamic_cast<PERSON_TYPE*>(items.GetItemType(type)); }

    PakInterface pak;
    ScratchWorkingFolder here;  // no loose properties/: only the archive answers
    CapturedParserErrors shown;
    CapturedLog log;  // grid rows cut or filled would be logged
    CorvaneItemStats items;
    GameStats game;
    CorvaneLevelStats levels;
    CorvaneLocalization texts;
    // As the game's start-up installs them: the levels read their staff against the items.
    Installed<ItemStats> installedItems{gItemStats, &items};
    Installed<LevelStats> installedLevels{gLevelStats, &levels};
    Installed<ClothingTable> installedClothing{gClothing, &game.GetClothingTable()};
    Installed<OutfitTable> installedOutfits{gOutfits, &game.GetOutfitTable()};
};

TEST_F(ContentCouplingTest, PeopleNamesAreForEmployeeTypes) {
    ASSERT_FALSE(texts.GetPeople().empty());
    for (const auto& [type, names] : texts.GetPeople()) {
        EXPECT_NE(dynamic_cast<EMPLOYEE_TYPE*>(items.GetItemType(type)), nullptr) << WideToNarrow(type);
        EXPECT_FALSE(names.empty()) << WideToNarrow(type);
    }
}

TEST_F(ContentCouplingTest, OutfitsAreMadeOfKnownClothing) {
    ASSERT_FALSE(game.GetOutfitTable().empty());
    for (const auto& [name, outfit] : game.GetOutfitTable()) {
        ASSERT_EQ(outfit->clothing.size(), 3u);
        for (const std::wstring& piece : outfit->clothing) {
            if (!piece.empty()) {
                EXPECT_NE(GameStats::GetClothing(piece), nullptr) << WideToNarrow(name + L": " + piece);
            }
        }
    }
}

TEST_F(ContentCouplingTest, LevelsNameKnownRecords) {
    for (const auto& [levelName, record] : levels.GetLevels()) {
        SCOPED_TRACE(WideToNarrow(levelName));
        auto* level = dynamic_cast<CORVANE_LEVEL*>(record.get());
        ASSERT_NE(level, nullptr);
        for (const auto& item : level->items) EXPECT_NE(items.GetItemType(item->type), nullptr) << WideToNarrow(item->type);
        for (const auto& [group, types] : level->buildables) {
            if (IsStyleName(group)) continue;  // numbers, checked below
            for (const std::wstring& type : types) {
                EXPECT_NE(items.GetItemType(type), nullptr) << WideToNarrow(group + L": " + type);
                if (group != L"customer") continue;
                PERSON_TYPE* person = Person(type);
                EXPECT_TRUE(person && person->category == L"customer") << WideToNarrow(type);
            }
        }
        for (const auto& customer : level->customers) {
            PERSON_TYPE* person = Person(customer->type);
            EXPECT_TRUE(person && person->category == L"customer") << WideToNarrow(customer->type);
            // A customer desires clothing, as the day's setup gives it, and buys an outfit of it.
            for (const std::wstring& desire : customer->desires)
                EXPECT_NE(GameStats::GetClothing(desire), nullptr) << WideToNarrow(desire);
        }
        for (const auto& employee : level->employees)
            EXPECT_NE(dynamic_cast<EMPLOYEE_TYPE*>(items.GetItemType(employee->type)), nullptr) << WideToNarrow(employee->type);
        for (const auto& clothing : level->clothing) EXPECT_NE(GameStats::GetClothing(clothing->name), nullptr);
        for (const auto& outfit : level->outfits) {
            EXPECT_NE(GameStats::GetOutfit(outfit->name), nullptr) << WideToNarrow(outfit->name);
            for (const std::wstring& hint : outfit->hints) EXPECT_NE(GameStats::GetClothing(hint), nullptr);
        }
    }
}

TEST_F(ContentCouplingTest, StyleGridsMatchTheirTilesInBase62) {
    for (const auto& [levelName, record] : levels.GetLevels()) {
        auto* level = dynamic_cast<CORVANE_LEVEL*>(record.get());
        EXPECT_GT(level->cols, 0) << WideToNarrow(levelName);
        ASSERT_EQ(level->styles.size(), static_cast<size_t>(level->cols));
        for (const std::wstring& column : level->styles) {
            ASSERT_EQ(column.size(), static_cast<size_t>(level->rows));
            for (wchar_t c : column) EXPECT_TRUE(IsBase62Digit(c)) << WideToNarrow(levelName);
        }
    }
    // Rows as written: none was cut or filled to fit.
    EXPECT_EQ(log.Text(), L"");
}

// The elements a level reads as its own: a buildable group of one of these names would be read
// as that element instead.
TEST_F(ContentCouplingTest, LevelsHaveCustomersAndStyleGroupsAndNoGroupNamedLikeTheirChildren) {
    const std::set<std::wstring> children = {L"clothing", L"outfit", L"employee", L"metric", L"goal",
                                             L"item",     L"hint",   L"desire",   L"level"};
    for (const auto& [levelName, record] : levels.GetLevels()) {
        SCOPED_TRACE(WideToNarrow(levelName));
        auto* level = dynamic_cast<CORVANE_LEVEL*>(record.get());
        ASSERT_NE(level, nullptr);
        for (const auto& [group, types] : level->buildables) EXPECT_EQ(children.count(group), 0u) << WideToNarrow(group);
        ASSERT_EQ(level->buildables.count(L"customer"), 1u) << "the day's customer types are drawn from it";
        EXPECT_FALSE(level->buildables[L"customer"].empty());
        EXPECT_FALSE(level->customers.empty());
        // A new employee's style comes from the group of the style's name, as a number.
        for (const auto& [type, record2] : items.GetTypes()) {
            auto* employee = dynamic_cast<EMPLOYEE_TYPE*>(record2.get());
            if (!employee) continue;
            for (const auto& [style, range] : employee->range) {
                SCOPED_TRACE(WideToNarrow(type + L"." + style));
                ASSERT_EQ(level->buildables.count(style), 1u);
                EXPECT_FALSE(level->buildables[style].empty());
                for (const std::wstring& word : level->buildables[style]) {
                    int value = -1;
                    EXPECT_TRUE(ParseIntWide(word, value) && value >= 0 && value <= range) << WideToNarrow(word);
                }
            }
        }
    }
}

// Each text a screen formats carries exactly the conversions the screen passes, in order; every
// other text carries none, since it is shown as it stands.
TEST_F(ContentCouplingTest, LocalizedFormatsCarryTheirCallersConversions) {
    const std::map<std::wstring, std::string> formats = {
        {L"delete_text", "s"},
        {L"confirm_unlock_level_text", "s"},
        {L"confirm_unlock_clothing_title", "s"},
        {L"confirm_unlock_clothing_text", "d"},
        {L"confirm_unlock_clothing_text2", "d"},
        {L"confirm_sell_prop_title", "s"},
        {L"confirm_sell_prop_text", "d"},
        {L"confirm_fire_employee_title", "s"},
        {L"confirm_fire_employee_text", "s"},
        {L"notice_outfit_text", "s"},
        {L"appeal_star", "d"},
        {L"staff_star", "d"},
        {L"perfect_star", "d"},
        {L"lose_level_text", "d"},
        {L"elapsed_time", "dd"},
        {L"map_stars_needed", "d"},
        // The play screen's staff panel.
        {L"staff_fire", "s"},
        {L"staff_hire", "sd"},
        // The notice of a failed save: the folder and the reason.
        {L"save_failed_text", "ss"},
    };
    LocalizedText::Texts all = gLocalizedText.Exchange({});
    for (const auto& [key, conversions] : formats) EXPECT_EQ(all.count(key), 1u) << WideToNarrow(key);
    for (const auto& [key, text] : all) {
        const auto it = formats.find(key);
        EXPECT_EQ(Conversions(text), it == formats.end() ? std::string() : it->second) << WideToNarrow(key);
    }
    gLocalizedText.Exchange(std::move(all));
}

bool Persists(const std::vector<ScriptCommand>& commands) {
    for (const ScriptCommand& command : commands)
        if (command.GetName() == L"persist" || command.GetName() == L"loop" || Persists(command.GetChildren())) return true;
    return false;
}

// A shelf's refresh task that never finished would hold the shelf's task sequence for good; an
// outro that never ended would keep its popup on the screen.
TEST_F(ContentCouplingTest, TheShelfRefreshFinishesAndOutrosEnd) {
    SavedScriptTables tables;
    AnimationStats library(false);
    const auto refresh = gAnimationRegistry.Find(L"shelf_refresh_start");
    ASSERT_TRUE(refresh);
    ASSERT_FALSE(refresh->commands.empty());
    EXPECT_EQ(refresh->commands.back().GetName(), L"finish-task");
    int outros = 0;
    for (const std::wstring& name : gAnimationRegistry.GetNames()) {
        if (name.size() < 6 || name.compare(name.size() - 6, 6, L"_outro") != 0) continue;
        ++outros;
        EXPECT_FALSE(Persists(gAnimationRegistry.Find(name)->commands)) << WideToNarrow(name);
    }
    EXPECT_GE(outros, 2) << "popup_outro and popup_background_outro";
}

}  // namespace
