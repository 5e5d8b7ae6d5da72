// The demo content as the game reads it, from the build's main.pak: the data files name each
// other's records, and a name that does not resolve breaks the game only when it is reached.
#include <gtest/gtest.h>

#include <string>

#include "data/PakInterface.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/CorvaneLocalization.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "GamedataTestFiles.h"

namespace {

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

    PERSON_TYPE* Person(const std::wstring& type) { return dynamic_cast<PERSON_TYPE*>(items.GetItemType(type)); }

    PakInterface pak;
    ScratchWorkingFolder here;  // no loose properties/: only the archive answers
    CapturedParserErrors shown;
    CapturedLog log;  // grid rows cut or filled would be logged
    CorvaneItemStats items;
    GameStats game;
    CorvaneLevelStats levels;
    CorvaneLocalization texts;
};

TEST_F(ContentCouplingTest, PeopleNamesAreForEmployeeTypes) {
    ASSERT_FALSE(texts.GetPeople().empty());
    for (const auto& [type, names] : texts.GetPeople()) {
        EXPECT_NE(dynamic_cast<EMPLOYEE_TYPE*>(items.GetItemType(type)), nullptr) << WideToNarrow(type);
        EXPECT_FALSE(names.empty()) << WideToNarrow(type);
    }
}

TEST_F(ContentCouplingTest, OutfitsAreMadeOfKnownClothing) {
    ASSERT_FALSE(gOutfits.empty());
    for (const auto& [name, outfit] : gOutfits) {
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
            for (const std::wstring& desire : customer->desires)
                EXPECT_NE(GameStats::GetOutfit(desire), nullptr) << WideToNarrow(desire);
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

}  // namespace
