/*
 * Checks a tagged value type through tables of cases: its bool, int, real and text views, its
 * comparisons and its arithmetic. Each table feeds a parameterized test that applies the real
 * operators to a row and compares the results with the row's expectations. Separate tests cover
 * what a table can't show well: full-width addresses, ownership on copy and move, the lifetime of
 * C strings, and access to object payloads. Widget and image values get their text from a script
 * object service, which the conversion fixture installs before each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/ExtendedPropertyInterface.h"
#include "data/PropertyValue.h"
#include "data/ScriptServices.h"
#include "support/DataTables.h"

namespace {

// Two objects, so that the comparisons can tell the same address from a different one.
ExtendedPropertyInterface gObjectA, gObjectB;
// Stand-ins for a widget and an image: the value never looks inside them.
int gWidgetStorage, gImageStorage;
// Only the address matters here. The pointer is stored, compared and handed to a naming service
// that ignores it, and must never be dereferenced.
DynamicWidget* const kWidget = reinterpret_cast<DynamicWidget*>(&gWidgetStorage);
Image* const kImage = reinterpret_cast<Image*>(&gImageStorage);

// Gives fixed names whatever the pointer, so widget and image values can be turned into text
// without a real object behind them.
struct NamingObjects : ScriptObjectService {
    std::wstring GetWidgetName(DynamicWidget*) override { return L"button"; }
    std::wstring GetImageName(Image*) override { return L"logo"; }
};

// One value with the four views expected of it. The test skips asInt and asReal for tags from
// kWidget upwards, so in those rows they are placeholders.
struct ConversionCase {
    const char* name;
    PropertyValue value;
    int asInt;
    float asReal;
    bool asBool;
    const wchar_t* asString;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reals turn into ints by cutting towards zero (-2.7 gives -2) and stop at the int limits (1e20
// gives 2147483647); NaN gives 0. Text is read up to the first character that doesn't fit: "
// -1.5e2x" is -150 as a real, but -1 as an int, since the int view ends at the point. Text is true
// if it is exactly "true" or its real view isn't zero, so "1.0" is true and "True" is false. The
// smallest int is written as -2147483647 - 1 because 2147483648 doesn't fit an int.
const ConversionCase kConversions[] = {
    {"default_is_int_zero", PropertyValue(),            0,  0.0f, false, L"0"},
    {"bool_true",         PropertyValue(true),          1,  1.0f, true,  L"true"},
    {"bool_false",        PropertyValue(false),         0,  0.0f, false, L"false"},
    {"int",               PropertyValue(-42),         -42, -42.0f, true, L"-42"},
    {"real_truncates",    PropertyValue(-2.7f),        -2, -2.7f, true,  L"-2.7"},
    {"real_half",         PropertyValue(0.5f),          0,  0.5f, true,  L"0.5"},
    {"real_whole",        PropertyValue(3.0),           3,  3.0f, true,  L"3"},
    {"real_g_format",     PropertyValue(1234567.0f), 1234567, 1234567.0f, true, L"1.23457e+06"},
    {"real_nan_is_true",  PropertyValue(kNaN),          0,  kNaN, true,  L"nan"},
    {"real_huge_saturates", PropertyValue(1e20f), 2147483647, 1e20f, true, L"1e+20"},
    {"real_tiny_saturates", PropertyValue(-1e20f), -2147483647 - 1, -1e20f, true, L"-1e+20"},
    {"string_leading_int", PropertyValue(L"12abc"),    12, 12.0f, true,  L"12abc"},
    {"string_no_number",  PropertyValue(L"abc"),        0,  0.0f, false, L"abc"},
    {"string_true_exact", PropertyValue(L"true"),       0,  0.0f, true,  L"true"},
    {"string_True_is_real_view", PropertyValue(L"True"), 0, 0.0f, false, L"True"},
    {"string_one_point_zero", PropertyValue(L"1.0"),    1,  1.0f, true,  L"1.0"},
    {"string_zero",       PropertyValue(L"0"),          0,  0.0f, false, L"0"},
    {"string_empty",      PropertyValue(L""),           0,  0.0f, false, L""},
    {"string_blanks_sign_exponent", PropertyValue(L"  -1.5e2x"), -1, -150.0f, true, L"  -1.5e2x"},
    {"string_no_inf_or_hex", PropertyValue(L"inf"),     0,  0.0f, false, L"inf"},
    {"string_hex_is_zero", PropertyValue(L"0x10"),      0,  0.0f, false, L"0x10"},
    {"string_int_saturates", PropertyValue(L"99999999999"), 2147483647, 1e11f, true, L"99999999999"},
    {"char",              PropertyValue(L'x'),          0,  0.0f, false, L"x"},
    {"widget_name",       PropertyValue(kWidget),       0,  0.0f, true,  L"button"},
    {"image_name",        PropertyValue(kImage),        0,  0.0f, true,  L"logo"},
    {"null_widget",       PropertyValue(static_cast<DynamicWidget*>(nullptr)), 0, 0.0f, false, L""},
    {"null_image",        PropertyValue(static_cast<Image*>(nullptr)), 0, 0.0f, false, L""},
    {"null_object",       PropertyValue(static_cast<ExtendedPropertyInterface*>(nullptr)), 0, 0.0f, false, L""},
    {"object_is_true",    PropertyValue(&gObjectA),     0,  0.0f, true,  L""},
    {"colour_is_true",    PropertyValue(Color(1, 2, 3, 4)), 0, 0.0f, true, L""},
};

class ConversionTest : public testing::TestWithParam<ConversionCase> {
protected:
    // The service must be in place before ToString runs on a widget or image. Members are
    // destroyed in reverse order, so m_tables goes before the m_objects it was given.
    void SetUp() override { m_tables.SetScriptObjects(&m_objects); }
    NamingObjects m_objects;
    SavedDataTables m_tables;
};

TEST_P(ConversionTest, Views) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(c.value.ToBool(), c.asBool);
    EXPECT_EQ(c.value.ToString(), c.asString);
    // Object payloads are addresses: their int and real views carry no meaning.
    if (c.value.GetTag() >= PropertyValue::kWidget) return;
    // Reached only by tags ordered before kWidget, so the check depends on the order of the Tag
    // values.
    EXPECT_EQ(c.value.ToInt(), c.asInt);
    // NaN is unequal even to itself, so a plain comparison would fail on a correct result.
    if (std::isnan(c.asReal)) EXPECT_TRUE(std::isnan(c.value.ToReal()));
    else EXPECT_FLOAT_EQ(c.value.ToReal(), c.asReal);
}
// The row's name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConversionTest, testing::ValuesIn(kConversions),
                         [](const auto& tc) { return std::string(tc.param.name); });

// All four order results are spelled out because none can be derived from the others: with NaN, <,
// >, <= and >= are all false. The result of != is taken as the opposite of eq.
struct CompareCase {
    const char* name;
    PropertyValue a, b;
    bool eq, lt, gt, le, ge;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

// Two texts compare character by character, so "10" comes before "9" because '1' is less than '9'.
// Text against an int gives the result of comparing texts: "1" equals 1, while "1.0" is longer
// than "1" and therefore greater. A null object equals 0 and a real one is greater than 0. For two
// different objects the expected order is computed from their addresses, which aren't known in
// advance.
const CompareCase kComparisons[] = {
    //                                                         ==     <      >      <=     >=
    {"same_text",       PropertyValue(L"abc"), PropertyValue(L"abc"), true,  false, false, true,  true},
    {"case_sensitive",  PropertyValue(L"abc"), PropertyValue(L"ABC"), false, false, true,  false, true},
    {"text_order",      PropertyValue(L"10"),  PropertyValue(L"9"),   false, true,  false, true,  false},
    {"prefix_is_less",  PropertyValue(L"ab"),  PropertyValue(L"abc"), false, true,  false, true,  false},
    {"int_real",        PropertyValue(1),      PropertyValue(1.0f),   true,  false, false, true,  true},
    {"text_int",        PropertyValue(L"1"),   PropertyValue(1),      true,  false, false, true,  true},
    {"text_real_view",  PropertyValue(L"1.0"), PropertyValue(1),      false, false, true,  false, true},
    {"bool_int",        PropertyValue(true),   PropertyValue(1),      true,  false, false, true,  true},
    {"ints",            PropertyValue(-3),     PropertyValue(2),      false, true,  false, true,  false},
    {"nan",             PropertyValue(kNaN),   PropertyValue(kNaN),   false, false, false, false, false},
    {"same_object",     PropertyValue(&gObjectA), PropertyValue(&gObjectA), true, false, false, true, true},
    {"other_object",    PropertyValue(&gObjectA), PropertyValue(&gObjectB), false, &gObjectA < &gObjectB,
                         &gObjectA > &gObjectB, &gObjectA < &gObjectB, &gObjectA > &gObjectB},
    {"same_widget",     PropertyValue(kWidget), PropertyValue(kWidget), true, false, false, true, true},
    {"same_image",      PropertyValue(kImage),  PropertyValue(kImage),  true, false, false, true, true},
    {"null_object_is_zero", PropertyValue(static_cast<ExtendedPropertyInterface*>(nullptr)), PropertyValue(0),
                         true, false, false, true, true},
    {"object_is_not_zero", PropertyValue(&gObjectA), PropertyValue(0), false, false, true, false, true},
    {"same_colour",     PropertyValue(Color(1, 2, 3, 4)), PropertyValue(Color(1, 2, 3, 4)), true, false, false, true, true},
    {"colour_flag_differs", PropertyValue(Color(1, 2, 3, 4)),
                         PropertyValue(Color::FromRgbaFlagged(1, 2, 3, 4, true)), false, false, false, true, true},
};

class CompareTest : public testing::TestWithParam<CompareCase> {};
TEST_P(CompareTest, Operators) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(c.a == c.b, c.eq);
    // Holds for NaN too: == is false there, so != has to be true.
    EXPECT_EQ(c.a != c.b, !c.eq);
    // Equality has been checked by now; the order columns of the colour rows are not used.
    if (c.a.GetTag() == PropertyValue::kColor) return;  // colours have no order
    EXPECT_EQ(c.a < c.b, c.lt);
    EXPECT_EQ(c.a > c.b, c.gt);
    EXPECT_EQ(c.a <= c.b, c.le);
    EXPECT_EQ(c.a >= c.b, c.ge);
}
INSTANTIATE_TEST_SUITE_P(Cases, CompareTest, testing::ValuesIn(kComparisons),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(PropertyValueTest, ObjectsCompareByFullAddress) {
    // Two addresses 4 GiB apart share their low 32 bits; they must still differ.
    auto* low = reinterpret_cast<ExtendedPropertyInterface*>(uintptr_t{0x10000});
    // Differs from low only in bit 32: 0x100010000 - 0x10000 = 0x100000000. Neither address is
    // ever dereferenced.
    auto* high = reinterpret_cast<ExtendedPropertyInterface*>(uintptr_t{0x100010000});
    EXPECT_FALSE(PropertyValue(low) == PropertyValue(high));
    EXPECT_TRUE(PropertyValue(low) < PropertyValue(high));
    // The low 32 bits are all zero here, so a view cut to 32 bits would take this pointer for the
    // int 0 and for false.
    auto* aligned = reinterpret_cast<ExtendedPropertyInterface*>(uintptr_t{0x100000000});
    EXPECT_FALSE(PropertyValue(aligned) == PropertyValue(0));
    EXPECT_TRUE(PropertyValue(aligned).ToBool());
    EXPECT_EQ(PropertyValue(aligned).GetRawPayload(), 0x100000000u);
}

// kNeg takes one operand; its rows fill b with a default value that the test ignores.
enum class Op { kAdd, kSub, kMul, kDiv, kNeg };

// The tag is checked along with the text, because text alone can't tell an int 3 from a real 3:
// 1.5 * 2 must be a kReal that prints as "3".
struct ArithmeticCase {
    const char* name;
    PropertyValue a;
    Op op;
    PropertyValue b;
    PropertyValue::Tag tag;
    const wchar_t* result;
};
void PrintTo(const ArithmeticCase& c, std::ostream* os) { *os << c.name; }

// With text on either side, + joins: "1.5" + 1 is "1.51". The other operators use the int view of
// text, so "1.5" * 2 is 1 * 2 = 2. A real operand makes these numeric results real. Int overflow
// wraps modulo 2^32: 65536 * 65536 is exactly 2^32 and gives 0. Dividing an int by int zero gives
// 0, while a real zero gives infinity. The smallest int divided by -1, or negated, stays itself,
// since its positive counterpart doesn't fit.
const ArithmeticCase kArithmetic[] = {
    {"text_plus_int",   PropertyValue(L"a"),   Op::kAdd, PropertyValue(1),    PropertyValue::kString, L"a1"},
    {"int_plus_text",   PropertyValue(1),      Op::kAdd, PropertyValue(L"a"), PropertyValue::kString, L"1a"},
    {"real_text_joins", PropertyValue(L"1.5"), Op::kAdd, PropertyValue(1),    PropertyValue::kString, L"1.51"},
    {"ints",            PropertyValue(2),      Op::kAdd, PropertyValue(3),    PropertyValue::kInt,    L"5"},
    {"int_real",        PropertyValue(2),      Op::kAdd, PropertyValue(0.5f), PropertyValue::kReal,   L"2.5"},
    {"bool_plus_int",   PropertyValue(true),   Op::kAdd, PropertyValue(1),    PropertyValue::kInt,    L"2"},
    {"add_wraps",       PropertyValue(2147483647), Op::kAdd, PropertyValue(1), PropertyValue::kInt,   L"-2147483648"},
    {"text_minus_int",  PropertyValue(L"5"),   Op::kSub, PropertyValue(2),    PropertyValue::kInt,    L"3"},
    {"text_real_int_view", PropertyValue(L"1.5"), Op::kMul, PropertyValue(2), PropertyValue::kInt,    L"2"},
    {"sub_wraps",       PropertyValue(-2147483647 - 1), Op::kSub, PropertyValue(1), PropertyValue::kInt, L"2147483647"},
    {"mul_wraps",       PropertyValue(65536),  Op::kMul, PropertyValue(65536), PropertyValue::kInt,   L"0"},
    {"mul_real",        PropertyValue(1.5f),   Op::kMul, PropertyValue(2),    PropertyValue::kReal,   L"3"},
    {"div_truncates",   PropertyValue(7),      Op::kDiv, PropertyValue(2),    PropertyValue::kInt,    L"3"},
    {"div_negative",    PropertyValue(-7),     Op::kDiv, PropertyValue(2),    PropertyValue::kInt,    L"-3"},
    {"div_real",        PropertyValue(7),      Op::kDiv, PropertyValue(2.0f), PropertyValue::kReal,   L"3.5"},
    {"div_real_zero",   PropertyValue(1),      Op::kDiv, PropertyValue(0.0f), PropertyValue::kReal,   L"inf"},
    {"div_int_zero",    PropertyValue(7),      Op::kDiv, PropertyValue(0),    PropertyValue::kInt,    L"0"},
    {"div_int_min",     PropertyValue(-2147483647 - 1), Op::kDiv, PropertyValue(-1), PropertyValue::kInt, L"-2147483648"},
    {"neg_text",        PropertyValue(L"abc"), Op::kNeg, PropertyValue(),     PropertyValue::kInt,    L"0"},
    {"neg_true",        PropertyValue(true),   Op::kNeg, PropertyValue(),     PropertyValue::kInt,    L"-1"},
    {"neg_real",        PropertyValue(2.5f),   Op::kNeg, PropertyValue(),     PropertyValue::kReal,   L"-2.5"},
    {"neg_int_min",     PropertyValue(-2147483647 - 1), Op::kNeg, PropertyValue(), PropertyValue::kInt, L"-2147483648"},
};

class ArithmeticTest : public testing::TestWithParam<ArithmeticCase> {};
TEST_P(ArithmeticTest, Result) {
    const ArithmeticCase& c = GetParam();
    PropertyValue r;
    // Each case assigns over the default int zero in r, so every row also passes through
    // assignment from a temporary.
    switch (c.op) {
    case Op::kAdd: r = c.a + c.b; break;
    case Op::kSub: r = c.a - c.b; break;
    case Op::kMul: r = c.a * c.b; break;
    case Op::kDiv: r = c.a / c.b; break;
    case Op::kNeg: r = c.a.Negate(); break;
    }
    EXPECT_EQ(r.GetTag(), c.tag);
    EXPECT_EQ(r.ToString(), c.result);
}
INSTANTIATE_TEST_SUITE_P(Cases, ArithmeticTest, testing::ValuesIn(kArithmetic),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(PropertyValueTest, CopiesOwnTheirTextAndMovesLeaveIntZero) {
    PropertyValue original(L"shop");
    PropertyValue copy = original;
    // Changes the source after the copy; if the two shared their text, copy would now read
    // "changed".
    original = PropertyValue(L"changed");
    EXPECT_EQ(copy.ToString(), L"shop");
    {
        // Destroyed at the end of the block. If it shared the text with copy, the next check would
        // read freed memory.
        PropertyValue scoped = copy;
    }
    EXPECT_EQ(copy.ToString(), L"shop");
    copy = copy;  // self-assignment keeps the value
    EXPECT_EQ(copy.ToString(), L"shop");

    PropertyValue moved = std::move(copy);
    EXPECT_EQ(moved.ToString(), L"shop");
    // A move leaves a defined value behind, the same int zero that a default-constructed value
    // holds.
    EXPECT_EQ(copy.GetTag(), PropertyValue::kInt);
    EXPECT_EQ(copy.ToInt(), 0);
    // An ordinary move empties its source, so moving a value onto itself must be recognised or the
    // text would be lost.
    moved = std::move(moved);
    EXPECT_EQ(moved.ToString(), L"shop");

    PropertyValue colour(Color(9, 8, 7, 6));
    PropertyValue colourCopy = colour;
    // Replaces the colour with an int, which must leave the colour held by the copy alone.
    colour = PropertyValue(1);
    EXPECT_EQ(colourCopy.ToColor(), Color(9, 8, 7, 6));
    EXPECT_EQ(PropertyValue(L"xyz").ToChar(), L'x');
    EXPECT_TRUE(PropertyValue(L"abc") == L"abc");
    static_assert(sizeof(PropertyValue) == 16);
    // A narrow string must not compile as an argument: the built-in conversion from pointer to
    // bool could otherwise turn it into true without notice.
    static_assert(!std::is_constructible_v<PropertyValue, const char*>);
}

TEST(PropertyValueTest, CStringRingKeepsSixteenSlots) {
    PropertyValue first(L"first");
    const wchar_t* kept = first.ToCString();
    // The first call took one slot and these fifteen take the rest, which makes sixteen. The kept
    // pointer is therefore still intact, but must be read before the next ToCString call, which
    // may reuse its slot.
    for (int i = 0; i < 15; ++i) PropertyValue(i).ToCString();
    EXPECT_STREQ(kept, L"first");
    EXPECT_STREQ(PropertyValue(2.5f).ToCString(), L"2.5");
}

TEST(PropertyValueTest, PropertyInterfaceOfEachTag) {
    EXPECT_EQ(PropertyValue(&gObjectA).ToPropertyInterface(), &gObjectA);
    EXPECT_EQ(PropertyValue(L"x").ToPropertyInterface(), nullptr);
    EXPECT_EQ(PropertyValue(static_cast<Image*>(nullptr)).ToPropertyInterface(), nullptr);
    EXPECT_EQ(PropertyValue(kWidget).ToWidget(), kWidget);
    // Asking for the wrong kind of object gives null instead of the stored address under another
    // type.
    EXPECT_EQ(PropertyValue(kWidget).ToImage(), nullptr);
    EXPECT_EQ(gObjectA.GetProperty(L"anything"), PropertyValue(false));
    // The tag needs its own check because values of different tags can be equal, as true and 1 are
    // in the comparison table.
    EXPECT_EQ(gObjectA.GetProperty(L"anything").GetTag(), PropertyValue::kBool);
}

}  // namespace
