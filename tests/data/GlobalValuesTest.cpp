/*
 * Checks the shared tables of global values and localized texts from two sides: by direct calls on
 * gGlobalValues and gLocalizedText, and by script expressions that an ExpressionEvaluator resolves
 * through constant(), localize() and global(). The tables outlive a single test and a read adds an
 * absent name, so the tests pick names of their own and ask IsDefined before the first read. Tests
 * that evaluate constant() or localize() call ConnectScriptTables first.
 */
#include "data/GlobalValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "data/AssetManager.h"
#include "data/Constants.h"
#include "data/DataServices.h"
#include "data/ExpressionEvaluator.h"
#include "data/ExtendedPropertyInterface.h"
#include "data/Localization.h"
#include "data/LocalizedText.h"
#include "data/ScriptServices.h"
#include "DataTestFiles.h"

namespace {

// Nothing connects itself: the program's start-up installs the tables the built-ins read.
TEST(GlobalValuesTest, InstallConnectsTheBuiltinsToTheTables) {
    // Null takes the services away first, so the equalities below can hold only through
    // InstallDataServices. The getters return references, so an object other than the table
    // service has to answer in between.
    SetGlobalValueService(nullptr);
    SetLocalizedTextService(nullptr);
    SetAssetService(nullptr);
    EXPECT_NE(&GetGlobalValueService(), &GetGlobalValueTableService());
    InstallDataServices();
    EXPECT_EQ(&GetGlobalValueService(), &GetGlobalValueTableService());
    EXPECT_EQ(&GetLocalizedTextService(), &GetLocalizedTextTableService());
    EXPECT_EQ(&GetAssetService(), &GetAssetRegistryService());
}

TEST(GlobalValuesTest, ReadersCreateAbsentNamesAsIntZero) {
    const std::wstring name = L"gv_absent_int";
    // The name has to be absent beforehand, and IsDefined is the way to ask, because a read would
    // create it.
    ASSERT_FALSE(gGlobalValues.IsDefined(name));
    EXPECT_EQ(GetGlobalInt(name), 0);
    ASSERT_TRUE(gGlobalValues.IsDefined(name));
    PropertyValue value = GetGlobalValue(name);
    EXPECT_EQ(value.GetTag(), PropertyValue::kInt);
    EXPECT_EQ(value.ToInt(), 0);

    EXPECT_EQ(GetGlobalValue(L"gv_absent_value").GetTag(), PropertyValue::kInt);
    EXPECT_TRUE(gGlobalValues.IsDefined(L"gv_absent_value"));
}

TEST(GlobalValuesTest, SetReplacesAndEraseRemoves) {
    // Text converts by its leading digits, so 12abc reads as 12. The second Set changes the type
    // as well as the value; 2.5 has an exact binary form, so plain equality holds.
    gGlobalValues.Set(L"gv_value", PropertyValue(L"12abc"));
    EXPECT_EQ(GetGlobalInt(L"gv_value"), 12);
    gGlobalValues.Set(L"gv_value", PropertyValue(2.5f));
    EXPECT_EQ(GetGlobalValue(L"gv_value").ToReal(), 2.5f);
    gGlobalValues.Erase(L"gv_value");
    EXPECT_FALSE(gGlobalValues.IsDefined(L"gv_value"));
}

// The built-ins reach the real tables with no set-up by the program.
TEST(GlobalValuesTest, BuiltinsReadTheTables) {
    ConnectScriptTables();
    VariableMap variables;
    ExpressionEvaluator evaluator(variables);
    gGlobalValues.Set(L"gv_speed", PropertyValue(4));
    gLocalizedText.Set(L"gv_hello", L"Hello");
    EXPECT_EQ(evaluator.Evaluate(L"constant(gv_speed) * 2").ToInt(), 8);
    EXPECT_EQ(evaluator.Evaluate(L"localize(gv_hello)").ToString(), L"Hello");

    EXPECT_EQ(evaluator.Evaluate(L"constant(gv_unset)").ToInt(), 0);
    EXPECT_TRUE(gGlobalValues.IsDefined(L"gv_unset"));
    EXPECT_EQ(evaluator.Evaluate(L"localize(gv_untranslated)").ToString(), L"");
    EXPECT_TRUE(gLocalizedText.IsDefined(L"gv_untranslated"));
    // The names that the built-ins had to create went into the shared tables, not into the
    // evaluator's own variables.
    EXPECT_TRUE(variables.empty());
}

TEST(GlobalValuesTest, GlobalBuiltinsReadTheCurrentPlayerSymbols) {
    VariableMap variables;
    ExpressionEvaluator evaluator(variables);
    EXPECT_EQ(evaluator.Evaluate(L"global(level)").ToInt(), 0);
    EXPECT_FALSE(evaluator.Evaluate(L"globaldefined(level)").ToBool());
    VariableMap symbols;
    symbols[L"level"] = PropertyValue(3);
    // The map is used in place: the read of stars below inserts into it. The pointer therefore has
    // to be reset before symbols goes out of scope.
    SetCurrentPlayerSymbols(&symbols);
    EXPECT_EQ(evaluator.Evaluate(L"global(level) + 1").ToInt(), 4);
    EXPECT_TRUE(evaluator.Evaluate(L"globaldefined(level)").ToBool());
    // Asked before global(stars), since that read defines the name.
    EXPECT_FALSE(evaluator.Evaluate(L"globaldefined(stars)").ToBool());
    EXPECT_EQ(evaluator.Evaluate(L"global(stars)").ToInt(), 0);
    EXPECT_EQ(symbols.count(L"stars"), 1u);
    SetCurrentPlayerSymbols(nullptr);
}

TEST(GlobalValuesTest, ObjectPublishingNothingAnswersFalse) {
    ExtendedPropertyInterface plain;
    VariableMap variables;
    variables[L"object"] = PropertyValue(&plain);
    ExpressionEvaluator evaluator(variables);
    for (const wchar_t* name : {L"", L"name", L"length", L"0"}) {
        PropertyValue value = plain.GetProperty(name);
        EXPECT_EQ(value.GetTag(), PropertyValue::kBool) << name;
        EXPECT_FALSE(value.ToBool()) << name;
    }
    // Member access and indexing both end in the object's bool answer, not in the int 0 that
    // absent globals get.
    EXPECT_EQ(evaluator.Evaluate(L"object.width").GetTag(), PropertyValue::kBool);
    EXPECT_EQ(evaluator.Evaluate(L"object[2]").GetTag(), PropertyValue::kBool);
}

// The loading thread reads constants and texts while the main thread evaluates scripts that read
// them; the tables' locks make that safe (run under ThreadSanitizer to see it).
TEST(GlobalValuesTest, LoadingThreadAndMainThreadShareTheTables) {
    ConnectScriptTables();
    std::atomic<bool> loading{true};
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i) {
            Constants constants(CORVANE_FIXTURES "/data/properties/constants.xml");
            Localization().ParseFile(CORVANE_FIXTURES "/data/properties/localization.xml");
        }
        loading = false;
    });
    VariableMap variables;
    ExpressionEvaluator evaluator(variables);
    int rounds = 0;
    // The second condition forces one round even if the loader finishes before the loop starts.
    while (loading || rounds == 0) {
        const int sum = evaluator.Evaluate(L"constant(a) + constant(b)").ToInt();
        // The two constants are read one after the other, so a sum may catch a load part of the
        // way: 0 before they are stored, 9 at the end, 6 in between.
        EXPECT_TRUE(sum == 0 || sum == 6 || sum == 9) << sum;
        const std::wstring text = evaluator.Evaluate(L"localize(greeting)").ToString();
        EXPECT_TRUE(text.empty() || text == L"Hello\nthere");
        gGlobalValues.Set(L"gv_main_thread", PropertyValue(rounds));
        (void)gGlobalValues.IsDefined(L"nested");
        ++rounds;
    }
    // The join comes before the exact checks, which hold once the last load is complete, and
    // before loading, which the lambda holds by reference, goes out of scope.
    loader.join();
    EXPECT_EQ(evaluator.Evaluate(L"constant(a) + constant(b)").ToInt(), 9);
    EXPECT_EQ(evaluator.Evaluate(L"localize(greeting)").ToString(), L"Hello\nthere");
}

}  // namespace
