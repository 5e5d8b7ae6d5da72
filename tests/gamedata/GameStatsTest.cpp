/*
 * Checks the reading of clothing and outfit records and the unlock cost derived from them. Parsing
 * fills tables owned by the GameStats object, while the static lookups go through gClothing and
 * gOutfits, so they find a record only once those pointers lead to the object's tables. Installed
 * sets the pointers for a scope, and the tables must outlive it.
 */
#include "gamedata/GameStats.h"

#include <gtest/gtest.h>

#include <string>

#include "data/ExpressionEvaluator.h"
#include "data/GlobalValues.h"
#include "GamedataTestFiles.h"
#include "support/Installed.h"

namespace {

const char kGame[] = R"(<game>
  <clothing name="shirt" cost="30"/>
  <clothing name="scarf" cost="10"/>
  <clothing name="hat"/>
  <shop><outfit name="casual" cost="80" profit="25" c1="shirt" c2="scarf"/></shop>
  <outfit name="single" c3="hat"/>
  <clothing name="shirt" cost="40"/>
</game>)";

struct UnlockCase {
    const char* name;
    int cost;
    float multiplier;
    int unlockCost;
};
void PrintTo(const UnlockCase& c, std::ostream* os) { *os << c.name; }

// The product is cut toward zero: 30 * 0.33 = 9.9 gives 9, and -10 * 0.33 = -3.3 gives -3, where
// rounding down would give -4. Twice 2000000000 exceeds the int range and stops at 2147483647.
const UnlockCase kUnlockCases[] = {
    {"exact", 30, 2.5f, 75},
    {"truncated", 30, 0.33f, 9},
    {"taken_in_float", 10, 0.7f, 7},  // in double the product is 6.9999999 and truncates to 6
    {"negative_truncates_to_zero", -10, 0.33f, -3},
    {"past_int_range_saturates", 2000000000, 2.0f, 2147483647},
};

class UnlockCostTest : public testing::TestWithParam<UnlockCase> {};

TEST_P(UnlockCostTest, CostTimesTheMultiplier) {
    ConnectScriptTables();
    gGlobalValues.Set(L"clothing_unlock_cost_multiplier", PropertyValue(GetParam().multiplier));
    CLOTHING clothing;
    clothing.cost = GetParam().cost;
    EXPECT_EQ(clothing.GetUnlockCost(), GetParam().unlockCost);
    EXPECT_EQ(clothing.GetProperty(L"unlock_cost").ToInt(), GetParam().unlockCost);
    gGlobalValues.Erase(L"clothing_unlock_cost_multiplier");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnlockCostTest, testing::ValuesIn(kUnlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The game reaches the tables of the store its start-up installed; another store's reading and
// its end leave them alone.
TEST(GameStatsTest, FillsTablesOfItsOwnWhichTheGameReachesOnceInstalled) {
    GameStats game;
    EXPECT_TRUE(ParseText(game, kGame));
    EXPECT_EQ(GameStats::GetClothing(L"shirt"), nullptr) << "nothing installed";
    {
        Installed<ClothingTable> clothing(gClothing, &game.GetClothingTable());
        Installed<OutfitTable> outfits(gOutfits, &game.GetOutfitTable());
        {
            GameStats other;
            ASSERT_TRUE(ParseText(other, R"(<game><clothing name="sock"/><outfit name="formal"/></game>)"));
        }
        ASSERT_NE(GameStats::GetClothing(L"shirt"), nullptr);
        EXPECT_EQ(GameStats::GetClothing(L"shirt")->cost, 40);  // the later record replaces
        EXPECT_EQ(GameStats::GetClothing(L"hat")->cost, 0);
        EXPECT_EQ(GameStats::GetClothing(L"sock"), nullptr);
        EXPECT_EQ(GameStats::GetOutfit(L"formal"), nullptr);

        VariableMap variables;
        variables[L"casual"] = PropertyValue(static_cast<ExtendedPropertyInterface*>(GameStats::GetOutfit(L"casual")));
        variables[L"single"] = PropertyValue(static_cast<ExtendedPropertyInterface*>(GameStats::GetOutfit(L"single")));
        ExpressionEvaluator evaluator(variables);
        // An outfit has three clothing slots, c1 to c3, and the length counts unfilled ones as
        // well. A slot keeps its place: with just c3 given, index 0 is empty and index 2 holds the
        // hat.
        EXPECT_EQ(evaluator.Evaluate(L"casual.clothing.length").ToInt(), 3);
        EXPECT_EQ(evaluator.Evaluate(L"casual.clothing[1]").ToString(), L"scarf");
        EXPECT_EQ(evaluator.Evaluate(L"casual.clothing[2]").ToString(), L"");
        EXPECT_EQ(evaluator.Evaluate(L"casual.profit - casual.cost").ToInt(), -55);
        EXPECT_EQ(evaluator.Evaluate(L"single.clothing[0]").ToString(), L"");
        EXPECT_EQ(evaluator.Evaluate(L"single.clothing[2]").ToString(), L"hat");
    }
    // The tables keep their records after the pointers are put back. Of the four clothing
    // elements, the second shirt replaced the first, which leaves three.
    EXPECT_EQ(game.GetClothingTable().size(), 3u);
    EXPECT_EQ(game.GetOutfitTable().size(), 2u);
}

}  // namespace
