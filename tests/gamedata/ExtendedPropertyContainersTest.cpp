/*
 * Checks how scripts read C++ containers and the player state. Vectors, maps and records answer
 * property names through a common interface, and an expression such as goals[1].completed is
 * resolved along it from one object to the next. In the containers, a name without an answer gives
 * the bool false. The last test follows gPlayerState, the process-wide pointer behind global() and
 * globaldefined(), as states take it over and end.
 */
#include <gtest/gtest.h>

#include "data/ExpressionEvaluator.h"
#include "gamedata/BasicPlayerState.h"
#include "gamedata/ExtendedPropertyContainers.h"

namespace {

// A minimal record for the containers to hold. Returning false tells the caller that the name is
// unknown and leaves out untouched.
struct Goal : ExtendedPropertyInterface {
    bool completed = false;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override {
        if (name != L"completed") return false;
        out = PropertyValue(completed);
        return true;
    }
};

struct VectorCase {
    const char* name;
    const wchar_t* property;
    const wchar_t* text;  // string view of the answer
    PropertyValue::Tag tag;
};
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

// An index is read from the leading digits, hexadecimal included: 0x1 and 1st both give 1, and abc
// gives 0 as it has no digits. The empty name is not index 0; it has no answer, like -1 and 3,
// which lie outside the three elements.
const VectorCase kVectorCases[] = {
    {"length",        L"length", L"3",     PropertyValue::kInt},
    {"first",         L"0",      L"red",   PropertyValue::kString},
    {"last",          L"2",      L"blue",  PropertyValue::kString},
    {"hexadecimal",   L"0x1",    L"green", PropertyValue::kString},
    {"leading_digits", L"1st",   L"green", PropertyValue::kString},
    {"past_end",      L"3",      L"false", PropertyValue::kBool},
    {"negative",      L"-1",     L"false", PropertyValue::kBool},
    {"no_digits_is_index_0", L"abc", L"red", PropertyValue::kString},
    {"empty",         L"",       L"false", PropertyValue::kBool},
};

class VectorTest : public testing::TestWithParam<VectorCase> {};
TEST_P(VectorTest, AnswersLengthAndIndexes) {
    ExtendedPropertyVector<std::wstring> colours{L"red", L"green", L"blue"};
    PropertyValue v = colours.GetProperty(GetParam().property);
    EXPECT_EQ(v.GetTag(), GetParam().tag);
    EXPECT_EQ(v.ToString(), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Cases, VectorTest, testing::ValuesIn(kVectorCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(ContainersTest, RecordsAndTablesReachedFromExpressions) {
    Goal done, open;
    done.completed = true;
    // The vector holds plain pointers to goals on the stack and does not own them. The null at
    // index 2 stands for an empty record.
    ExtendedPropertyVector<Goal*> goals{&open, &done, nullptr};
    ExtendedPropertyMap<int> metric{{L"money", 250}};
    ExtendedPropertyMap<ExtendedPropertyVector<std::wstring>> buildables;
    buildables[L"shelves"] = {L"rack", L"table"};

    // A null record still has the object tag, unlike an index past the end, which gives a bool.
    EXPECT_EQ(goals.GetProperty(L"2").GetTag(), PropertyValue::kObject);
    EXPECT_EQ(goals.GetProperty(L"2").ToPropertyInterface(), nullptr);
    EXPECT_EQ(metric.GetProperty(L"money"), PropertyValue(250));
    EXPECT_EQ(metric.GetProperty(L"missing").GetTag(), PropertyValue::kBool);

    VariableMap variables;
    variables[L"goals"] = PropertyValue(&goals);
    variables[L"metric"] = PropertyValue(&metric);
    variables[L"build"] = PropertyValue(&buildables);
    ExpressionEvaluator evaluator(variables);
    EXPECT_EQ(evaluator.Evaluate(L"goals.length").ToInt(), 3);
    EXPECT_TRUE(evaluator.Evaluate(L"goals[1].completed").ToBool());
    EXPECT_FALSE(evaluator.Evaluate(L"goals.0.completed").ToBool());
    EXPECT_FALSE(evaluator.Evaluate(L"goals[2].completed").ToBool());  // a null record reads as false
    EXPECT_EQ(evaluator.Evaluate(L"metric.money + 1").ToInt(), 251);
    EXPECT_EQ(evaluator.Evaluate(L"build.shelves[1]").ToString(), L"table");
    EXPECT_EQ(evaluator.Evaluate(L"build.shelves.length").ToInt(), 2);
}

TEST(BasicPlayerStateTest, CurrentStateOwnsTheScriptGlobals) {
    VariableMap variables;
    ExpressionEvaluator evaluator(variables);
    {
        BasicPlayerState first;
        EXPECT_EQ(gPlayerState, nullptr);
        first.MakeCurrent();
        EXPECT_EQ(gPlayerState, &first);
        first.symbols[L"coins"] = PropertyValue(12);
        EXPECT_EQ(evaluator.Evaluate(L"global(coins) * 2").ToInt(), 24);
        EXPECT_TRUE(evaluator.Evaluate(L"globaldefined(coins)").ToBool());
        {
            BasicPlayerState second;
            second.MakeCurrent();
            // This must be asked before global(coins), because that call creates the symbol in the
            // current state.
            EXPECT_FALSE(evaluator.Evaluate(L"globaldefined(coins)").ToBool());
            EXPECT_EQ(evaluator.Evaluate(L"global(coins)").ToInt(), 0);
            EXPECT_EQ(second.symbols.count(L"coins"), 1u);  // created as int 0
            // Takes the place of second before its scope ends, so the check below shows that its
            // destructor leaves the pointer alone.
            first.MakeCurrent();
        }
        EXPECT_EQ(gPlayerState, &first);  // a state that is not current leaves the current one alone
        EXPECT_EQ(evaluator.Evaluate(L"global(coins)").ToInt(), 12);
    }
    EXPECT_EQ(gPlayerState, nullptr);
    EXPECT_FALSE(evaluator.Evaluate(L"globaldefined(coins)").ToBool());
    EXPECT_EQ(evaluator.Evaluate(L"global(coins)").ToInt(), 0);
}

}  // namespace
