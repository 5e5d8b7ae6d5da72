/*
 * Evaluates expression texts in each form the evaluator offers and checks that they agree: the
 * first one-pass evaluation, the cached form used on later runs, and an ExpressionProgram that a
 * caller compiles and holds. Fake objects, widgets, images and services stand in for the game, and
 * the fixture binds evaluators to one variable table that tests change between runs. Results are
 * compared as "tag:text" strings, so a change of type shows as well as a change of value. Where a
 * test builds a fresh evaluator for an expected value, its first run serves as the reference.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Random.h"
#include "core/StringUtil.h"
#include "data/ExpressionEvaluator.h"
#include "data/ExpressionProgram.h"
#include "data/ExtendedPropertyInterface.h"
#include "data/HandleTable.h"
#include "data/ScriptServices.h"
#include "data/XMLParser.h"
#include "support/DataTables.h"

namespace {

// A record publishing fixed properties.
class FakeObject : public ExtendedPropertyInterface {
public:
    std::map<std::wstring, PropertyValue> properties;
    // An unknown name returns false and leaves out untouched. The member cases show what the
    // evaluator makes of that: the value false, with the name noted as unknown.
    bool FindProperty(const std::wstring& name, PropertyValue& out) override {
        auto it = properties.find(name);
        if (it == properties.end()) return false;
        out = it->second;
        return true;
    }
};

// Only the addresses of these variables matter: they give distinct, non-null pointers that the
// fakes compare and never read through. Two widgets are needed so that a script variable can hold
// a widget other than its owner.
int gWidgetStorage[2], gImageStorage;
DynamicWidget* const kWidget = reinterpret_cast<DynamicWidget*>(&gWidgetStorage[0]);
DynamicWidget* const kOtherWidget = reinterpret_cast<DynamicWidget*>(&gWidgetStorage[1]);
Image* const kImage = reinterpret_cast<Image*>(&gImageStorage);

// One animation widget "btn" with properties and script variables, one image "pic".
class FakeObjects : public ScriptObjectService {
public:
    FakeObject widgetProperties, imageProperties;
    VariableMap scriptVariables;
    std::wstring GetWidgetName(DynamicWidget* w) override { return w == kWidget ? L"btn" : L"other"; }
    // Both widgets share one property record, so w[kid].width is 100 although kid is the other
    // widget. With v.child.v at 7 that makes the 107 of index_then_property.
    ExtendedPropertyInterface* GetWidgetProperties(DynamicWidget*) override { return &widgetProperties; }
    // Script variables belong to kWidget alone; another widget gets null, as does a name that is
    // not there. The pointer leads into the map, so it holds only while the entry exists.
    const PropertyValue* FindScriptVariable(DynamicWidget* w, const std::wstring& name) override {
        auto it = scriptVariables.find(name);
        return w == kWidget && it != scriptVariables.end() ? &it->second : nullptr;
    }
    std::wstring GetImageName(Image*) override { return L"pic"; }
    ExtendedPropertyInterface* GetImageProperties(Image*) override { return &imageProperties; }
};

// Records every lookup so that tests see the order and number of effects.
class RecordingGlobals : public GlobalValueService {
public:
    std::vector<std::wstring> asked;
    // The value is the number of this lookup, counted from 1, so the result of an expression shows
    // which lookup supplied which operand.
    PropertyValue GetGlobalValue(const std::wstring& name) override {
        asked.push_back(name);
        return PropertyValue(static_cast<int>(asked.size()));
    }
};

class ExpressionTest : public testing::Test {
protected:
    void SetUp() override {
        // Some tests install services or symbols that are locals of the test body. The earlier
        // pointers are noted here and put back in TearDown, so that no later test calls into an
        // object that is gone.
        m_previousGlobals = &GetGlobalValueService();
        m_previousAssets = &GetAssetService();
        m_previousSymbols = GetCurrentPlayerSymbols();
        tables.SetScriptObjects(&objects);
        child.properties[L"v"] = PropertyValue(7);
        object.properties[L"name"] = PropertyValue(L"box");
        object.properties[L"child"] = PropertyValue(&child);
        // A property whose name is a digit: an index is turned into text before the lookup, so
        // obj[2] and obj[1 + 1] both find it.
        object.properties[L"2"] = PropertyValue(L"two");
        // The cast picks the object form of PropertyValue. The value is then a null object, which
        // is false, equals 0 and yields false for any member asked of it.
        object.properties[L"nul"] = PropertyValue(static_cast<ExtendedPropertyInterface*>(nullptr));
        objects.widgetProperties.properties[L"width"] = PropertyValue(100);
        objects.imageProperties.properties[L"width"] = PropertyValue(64);
        objects.scriptVariables[L"label"] = PropertyValue(L"hi");
        // Holds a widget, unlike label, so that exists(w, kid) is true while exists(w, label) is
        // false.
        objects.scriptVariables[L"kid"] = PropertyValue(kOtherWidget);
        variables[L"x"] = PropertyValue(5);
        variables[L"r"] = PropertyValue(2.5f);
        variables[L"s"] = PropertyValue(L"hello");
        variables[L"obj"] = PropertyValue(&object);
        variables[L"nul"] = PropertyValue(static_cast<ExtendedPropertyInterface*>(nullptr));
        variables[L"w"] = PropertyValue(kWidget);
        variables[L"img"] = PropertyValue(kImage);
        // Format texts come from variables: a blank ends a bare word.
        variables[L"f1"] = PropertyValue(L"%d of %d");
        variables[L"f3"] = PropertyValue(L"%s!");
        variables[L"f4"] = PropertyValue(L"%d-%d");
        // A %n in a printf format writes through a pointer argument. The format built-in leaves it
        // out, so this text gives ab.
        variables[L"f5"] = PropertyValue(L"a%nb");
    }
    // Put back what was installed before, so the real tables stay connected for other suites.
    void TearDown() override {
        SetGlobalValueService(m_previousGlobals);
        SetAssetService(m_previousAssets);
        SetCurrentPlayerSymbols(m_previousSymbols);
    }

    GlobalValueService* m_previousGlobals = nullptr;
    AssetService* m_previousAssets = nullptr;
    VariableMap* m_previousSymbols = nullptr;

    // Declared before tables and therefore destroyed after it, since tables is handed the address
    // of objects in SetUp.
    FakeObjects objects;
    SavedDataTables tables;
    FakeObject object, child;
    VariableMap variables;
};

// "tag:text" with a colour as its components: one string shows what a result is.
std::string Describe(const PropertyValue& v) {
    // Indexed by the tag itself, so the order of the words must follow the order of
    // PropertyValue::Tag. A tag added in the middle of that enum would shift the names here.
    static const char* const kTags[] = {"bool", "int", "real", "string", "color", "widget", "image", "object"};
    std::wstring text = v.ToString();
    if (v.GetTag() == PropertyValue::kColor) {
        Color c = v.ToColor();
        text = std::to_wstring(c.red) + L"," + std::to_wstring(c.green) + L"," + std::to_wstring(c.blue) + L"," +
               std::to_wstring(c.alpha);
    }
    return std::string(kTags[v.GetTag()]) + ":" + WideToNarrow(text);
}

struct EvalCase {
    const char* name;
    const wchar_t* text;
    const char* result;  // as Describe gives it
};
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.name; }

// An undefined word stands for its own text, so a + 1 gives a1. Whole numbers wrap at 32 bits:
// 4294967297 is 2^32 + 1 and gives 1. A division is skipped when the int view of the divisor is 0,
// so 7 / 0.5 stays 7. With x at 5 and r at 2.5, compare_to_constants adds 2 + 8 + 16 + 32 = 58,
// and small_math_of_variables adds 3 - 1 + 25 + 45 and zeros for 72.
const EvalCase kEvalCases[] = {
    // Texts and names
    {"empty",              L"",                      "string:"},
    {"blanks",             L"   ",                   "string:"},
    {"bare_word",          L"a",                     "string:a"},
    {"bare_word_joins",    L"a + 1",                 "string:a1"},
    {"variable",           L"x",                     "int:5"},
    {"variable_blanks",    L"  x  ",                 "int:5"},
    {"true_word",          L"true",                  "bool:true"},
    {"true_not_a_call",    L"true(1)",               "bool:true"},
    {"single_equals",      L"a = 1",                 "string:a"},
    {"trailing_ignored",   L"1 + 2 )junk",           "int:3"},
    {"two_numbers",        L"2 3",                   "int:2"},
    {"name_with_percent",  L"50%",                   "int:50"},
    {"word_with_percent",  L"a%b",                   "string:a%b"},
    {"letters_beyond_ascii", L"caf\u00e9 + 1",       "string:caf\u00e9" "1"},
    {"quote_is_empty_name", L"\"a\"",                "string:"},
    // Numbers
    {"real_suffix",        L"1.5f + 1",              "real:2.5"},
    {"leading_dot",        L".5",                    "real:0.5"},
    {"trailing_dot",       L"5.",                    "real:5"},
    {"leading_zero",       L"08",                    "int:8"},
    {"two_dots",           L"1.2.3",                 "real:0"},
    {"lone_dot",           L".",                     "real:0"},
    {"int_wraps",          L"4294967297",            "int:1"},
    {"no_exponent",        L"1e5",                   "int:1"},
    {"long_real",          L"0.30000000000000000000001", "real:0.3"},
    // Operators and precedence
    {"ternary_true",       L"1 ? 2 : 3",             "int:2"},
    {"ternary_false",      L"0 ? 2 : 3",             "int:3"},
    {"ternary_no_else_true", L"x ? 2",               "int:2"},
    {"ternary_no_else_false", L"0 ? 2",              "string:"},
    {"ternary_nested_right", L"0 ? 1 : 0 ? 2 : 3",   "int:3"},
    {"ternary_copies_object", L"1 ? obj : 0",        "object:"},
    {"or",                 L"true || false",         "bool:true"},
    {"or_false",           L"0 || 0",                "bool:false"},
    {"and",                L"1 && 0",                "bool:false"},
    {"xor_same",           L"1 ^^ 1",                "int:0"},
    {"xor_differs",        L"1 ^^ 0",                "int:1"},
    {"single_bar_stops",   L"1 | 0",                 "int:1"},
    {"div_ints",           L"7 / 2",                 "int:3"},
    {"div_real",           L"7.0 / 2",               "real:3.5"},
    {"div_zero_skipped",   L"7 / 0",                 "int:7"},
    {"div_half_skipped",   L"7 / 0.5",               "int:7"},
    {"div_text_skipped",   L"7 / abc",               "int:7"},
    {"div_negative",       L"-7 / 2",                "int:-3"},
    {"div_int_min",        L"-2147483648 / -1",      "int:-2147483648"},
    {"negate_times",       L"-2 * 3",                "int:-6"},
    {"not_zero",           L"!0",                    "bool:true"},
    {"not_not",            L"!!5",                   "bool:true"},
    {"unary_plus",         L"+5",                    "int:5"},
    {"double_plus_is_empty_name", L"++5",           "string:5"},
    {"precedence",         L"2 + 3 * 4",             "int:14"},
    {"brackets",           L"(2 + 3) * 4",           "int:20"},
    {"left_assoc",         L"10 - 2 - 3",            "int:5"},
    {"missing_bracket",    L"(2 + 3",                "int:5"},
    {"chained_compare",    L"1 < 2 < 3",             "bool:true"},
    {"less_equal",         L"2<=2",                  "bool:true"},
    {"greater_equal",      L"1>=2",                  "bool:false"},
    {"not_equal",          L"x != 5",                "bool:false"},
    {"blank_splits_op",    L"2 < = 2",               "bool:false"},
    {"text_equal",         L"s == hello",            "bool:true"},
    {"text_order",         L"literal(10) < literal(9)", "bool:true"},
    {"real_plus_int",      L"r + 1",                 "real:3.5"},
    // Operators on variables: the held form computes these without the general path.
    {"div_power_of_two",   L"x * 7 / 8",             "int:4"},
    {"div_power_of_two_negative", L"-x * 7 / 8",     "int:-4"},
    {"div_by_one",         L"-x / 1",                "int:-5"},
    {"div_int_min_by_two", L"(x - x - 2147483647 - 1) / 2", "int:-1073741824"},
    {"div_int_min_by_minus_one", L"(x - x - 2147483647 - 1) / -1", "int:-2147483648"},
    {"div_variable_by_three", L"-x / 3",             "int:-1"},
    {"div_real_variable",  L"r / 2",                 "real:1.25"},
    {"div_real_variable_by_real", L"r / 0.5",        "real:2.5"},
    {"div_by_zero_constant", L"x / 0",               "int:5"},
    {"compare_to_constants", L"(x < 5 ? 1 : 0) + (x <= 5 ? 2 : 0) + (r > 2.5 ? 4 : 0) + (r >= 2.5 ? 8 : 0) + (x == 5.0 ? 16 : 0) + (r != 2 ? 32 : 0)", "int:58"},
    {"div_by_small_real_variable", L"x / (r - 2)",   "int:5"},
    {"and_of_comparisons", L"x > 1 && r < 3",        "bool:true"},
    {"or_of_real",         L"r || 0",                "bool:true"},
    {"xor_of_bool_and_real", L"(x > 1) ^^ r",        "int:0"},
    {"negate_bool",        L"-(x > 1)",              "int:-1"},
    {"negate_real_variable", L"-r",                  "real:-2.5"},
    {"not_real_variable",  L"!r",                    "bool:false"},
    {"ternary_on_real",    L"r ? x : 0",             "int:5"},
    {"ternary_on_bool",    L"x < 1 ? 1 : x * 2",     "int:10"},
    {"number_code_meets_text", L"x * 2 + s",         "string:10hello"},
    {"number_code_meets_bool", L"(x > 1) + 1",       "int:2"},
    {"abs_real_variable",  L"abs(-r)",               "real:2.5"},
    {"sign_of_variables",  L"sign(r - x)",           "int:-1"},
    {"mod_of_variable",    L"mod(x, 3)",             "int:2"},
    {"mod_of_real_variable", L"mod(r, 2)",           "int:0"},
    {"min_of_text",        L"min(x, s)",             "int:0"},
    {"sqrt_of_negative_variable", L"sqrt(-x)",       "real:-nan"},
    // A value kept for the next step, stored for a later one, or met by a constant on the left
    {"constant_left_int",  L"5 - x",                 "int:0"},
    {"constant_left_divides", L"7 / x",              "int:1"},
    {"constant_left_real", L"2.5 - x",               "real:-2.5"},
    {"constant_left_by_real", L"100 / r",            "real:40"},
    {"constant_left_int_by_real", L"1 / r",          "real:0.4"},
    {"constant_left_compares", L"3 < x",             "bool:true"},
    {"constant_left_real_compares", L"2.5 >= r",     "bool:true"},
    {"both_sides_made",    L"(x + 1) * (x - 1)",     "int:24"},
    {"both_sides_made_real", L"r * 2 - x * r",       "real:-7.5"},
    {"branches_meet_int",  L"(x > 1 ? x : r) * 2",   "int:10"},
    {"branches_meet_real", L"(x < 1 ? x : r) * 2",   "real:5"},
    {"branch_made_or_constant", L"(x > 1 ? x * 2 : 3) + 1", "int:11"},
    {"nested_branches",    L"x > 1 ? (r > 2 ? x - r : r) : 0", "real:2.5"},
    {"negate_made",        L"-(x * 2) + 1",          "int:-9"},
    {"not_made",           L"!(x - 5)",              "bool:true"},
    {"negate_made_real",   L"-(x - r)",              "real:-2.5"},
    {"condition_made",     L"(x - 5) ? 1 : 2",       "int:2"},
    {"math_of_made",       L"min(x * 2, r) + 1",     "real:3.5"},
    {"math_of_made_second", L"max(r, x * 2)",        "real:10"},
    {"mod_of_made",        L"mod(x * 3, 4)",         "int:3"},
    {"sqrt_of_made",       L"sqrt(x * 5) * 2",       "real:10"},
    {"abs_of_made",        L"abs(r - x) * 2",        "real:5"},
    {"sign_of_made",       L"sign(x - 10) * 3",      "int:-3"},
    {"made_by_power_of_two", L"x * 3 / 4",           "int:3"},
    {"negative_made_by_power_of_two", L"(0 - x * 3) / 4", "int:-3"},
    {"real_made_by_power_of_two", L"r * 3 / 4",      "real:1.875"},
    {"made_real_by_int_zero", L"r * 0.5 / 0",        "real:1.25"},
    {"int_min_by_power_of_two", L"x / 4 - -2147483648 / 4", "int:536870913"},
    {"made_text_meets_number", L"(x > 1 ? s : x) * 2", "int:0"},
    {"made_bool_meets_number", L"(x * 2 > 3) + 1",   "int:2"},
    {"made_bools_joined",  L"x * 2 > 3 && r < 3",    "bool:true"},
    {"made_bool_by_real_constant", L"0.5 - (x < 3)", "real:0.5"},
    // Built-ins
    {"int_of",             L"int(2.7)",              "int:2"},
    {"int_of_nothing",     L"int()",                 "int:0"},
    {"real_of",            L"real(3)",               "real:3"},
    {"bool_of",            L"bool(true)",            "bool:true"},
    {"string_of",          L"string(5)",             "string:5"},
    {"color_three",        L"color(1, 2, 3)",        "color:1,2,3,255"},
    {"color_four",         L"color(1, 2, 3, 4)",     "color:1,2,3,4"},
    {"color_missing",      L"color(1, 2)",           "color:1,2,0,0"},
    {"color_number_views", L"color(1, 2, 3) + 1",    "int:1"},
    {"sqrt",               L"sqrt(16)",              "real:4"},
    {"dist",               L"dist(0, 0, 3, 4)",      "real:5"},
    {"dist_missing",       L"dist(3)",               "real:3"},
    {"mod_negative",       L"mod(-7, 3)",            "int:-1"},
    {"mod_zero",           L"mod(5, 0)",             "int:0"},
    {"mod_int_min",        L"mod(-2147483648, -1)",  "int:0"},
    {"mod_missing",        L"mod(5)",                "int:0"},
    {"pow",                L"pow(2, 10)",            "real:1024"},
    {"pow_missing",        L"pow(2)",                "real:1"},
    {"ln",                 L"ln(1)",                 "real:0"},
    {"log10",              L"log(100)",              "real:2"},
    {"log_base",           L"log(8, 2)",             "real:3"},
    {"log_three_args",     L"log(1, 2, 3)",          "string:log"},
    {"abs_int",            L"abs(-3)",               "int:3"},
    {"abs_int_min",        L"abs(-2147483648)",      "int:-2147483648"},
    {"abs_real",           L"abs(-2.5)",             "real:2.5"},
    {"abs_text",           L"abs(literal(-4))",      "real:4"},
    {"sign",               L"sign(-0.1)",            "int:-1"},
    {"sign_zero",          L"sign(0)",               "int:0"},
    {"min_mixed",          L"min(3, 2.5)",           "real:2.5"},
    {"max_ints",           L"max(2, 7)",             "int:7"},
    {"min_extra_ignored",  L"min(5, 6, 1)",          "int:5"},
    {"min_missing",        L"min(4)",                "int:0"},
    {"sin",                L"sin(90)",               "real:1"},
    {"math_of_variables",  L"min(x, r) + max(s, x) + abs(-x) + sqrt(x * 5)", "real:17.5"},
    {"math_of_text",       L"sin(x * 18) + cos(s) * min(r)", "real:1"},
    {"math_extra_variable", L"max(x, r, s)",         "real:5"},
    {"small_math_of_variables", L"mod(x * 3, 4) + sign(-r) + pow(x, 2) + atan(x, x) + ln(x - 4) + mod(x) + sign(s)", "real:72"},
    {"cos",                L"cos(180)",              "real:-1"},
    {"atan",               L"atan(1, 1)",            "real:45"},
    {"atan_missing",       L"atan(1)",               "real:90"},
    {"rand_zero",          L"rand(0)",               "int:0"},
    {"noise_at_integer",   L"noise(3)",              "real:0"},
    {"substring",          L"substring(abcdef, 2, 3)", "string:cde"},
    {"substring_to_end",   L"substring(abcdef, 2)",  "string:cdef"},
    {"substring_past_end", L"substring(abc, 5)",     "string:"},
    {"substring_negative", L"substring(abc, -1)",    "string:"},
    {"substring_long",     L"substring(abc, 1, 99)", "string:bc"},
    {"strlen",             L"strlen(abc)",           "int:3"},
    {"literal",            L"literal(a,b)",          "string:a,b"},
    {"literal_blanks",     L"literal(a, (b))",       "string:a, (b)"},
    {"literal_unclosed",   L"literal(abc",           "string:ab"},
    {"unknown_function",   L"foo(1, 2)",             "string:foo"},
    {"unknown_then_op",    L"foo(1) + 1",            "string:foo1"},
    {"defined",            L"defined(x)",            "bool:true"},
    {"defined_missing",    L"defined(nosuch)",       "bool:false"},
    {"defined_raw_blanks", L"defined( x )",          "bool:false"},
    {"format_percent",     L"format(%d%%, 50)",      "string:50%"},
    {"format_plain",       L"format(abc)",           "string:abc"},
    {"format_two",         L"format(f1, 3, 10)",    "string:3 of 10"},
    {"format_real",        L"format(literal(%.1f%%), 12.26)", "string:12.3%"},
    {"format_string_arg",  L"format(f3, s)",        "string:hello!"},
    {"format_missing_arg", L"format(f4, 1)",        "string:1-0"},
    {"format_refuses_n",   L"format(f5, 1)",        "string:ab"},
    {"format_double_percent_text", L"format(%%d)",   "string:%d"},
    {"constant_default",   L"constant(foo)",         "int:0"},
    {"localize_default",   L"localize(key)",         "string:"},
    {"sysvalue_default",   L"sysvalue(width)",       "bool:false"},
    {"sound_default",      L"sound(click)",          "int:-1"},
    {"track_default",      L"track(song)",           "int:-1"},
    {"image_missing",      L"image(nothing)",        "image:"},
    {"image_of_image",     L"image(img)",            "image:pic"},
    {"global_no_player",   L"global(g)",             "int:0"},
    {"globaldefined_no_player", L"globaldefined(g) || 0", "bool:false"},
    {"eval",               L"eval(x)",               "int:5"},
    {"eval_text",          L"eval(literal(1 + 2))",  "int:3"},
    {"intptr_unknown",     L"intptr(123456)",        "int:0"},
    {"realptr_text",       L"realptr(abc)",          "real:0"},
    {"exists_widget",      L"exists(w)",             "bool:true"},
    {"exists_not_widget",  L"exists(x)",             "bool:false"},
    {"exists_variable",    L"exists(w, kid)",        "bool:true"},
    {"exists_variable_not_widget", L"exists(w, label)", "bool:false"},
    {"exists_three",       L"exists(1, 2, 3)",       "string:exists"},
    // Member access
    {"member",             L"obj.name",              "string:box"},
    {"member_chain",       L"obj.child.v + 1",       "int:8"},
    {"member_index",       L"obj[2]",                "string:two"},
    {"member_index_expr",  L"obj[1 + 1]",            "string:two"},
    {"member_missing",     L"obj.missing",           "bool:false"},
    {"member_blank_before_dot", L"obj .name",        "string:box"},
    {"member_blank_after_dot", L"obj. name",         "bool:false"},
    {"member_on_null",     L"nul.name",              "bool:false"},
    {"member_null_chain",  L"obj.nul.x",             "bool:false"},
    {"member_on_int_stops", L"x.y + 1",              "int:5"},
    {"index_on_int_stops", L"x[1] + 2",              "int:5"},
    {"member_in_ternary",  L"1 ? x.y : 3",           "int:5"},
    {"member_in_argument", L"max(x.y, 9)",           "int:5"},
    {"member_of_quotient", L"(obj / 0).name",        "string:box"},
    {"widget_property",    L"w.width",               "int:100"},
    {"widget_variable",    L"w[label]",              "string:hi"},
    {"widget_property_by_index", L"w[width]",        "int:100"},
    {"widget_name",        L"string(w)",             "string:btn"},
    {"image_property",     L"img.width",             "int:64"},
    {"object_equals_itself", L"obj == obj",          "bool:true"},
    {"null_equals_zero",   L"nul == 0",              "bool:true"},
    {"object_not_zero",    L"obj == 0",              "bool:false"},
    {"null_is_false",      L"bool(nul)",             "bool:false"},
    {"object_is_true",     L"!obj",                  "bool:false"},
    {"null_to_text",       L"nul + 1",               "int:1"},
};

// ExpressionTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in Test a second time.
class EvaluateTest : public ExpressionTest, public testing::WithParamInterface<EvalCase> {};

TEST_P(EvaluateTest, GivesTagAndValue) {
    const EvalCase& c = GetParam();
    // One evaluator serves all the runs below, because the cached form it may build belongs to it.
    ExpressionEvaluator evaluator(variables);
    // Taken before the first run: looking up an undefined name must not insert it, as operator[]
    // on the map would.
    size_t variableCount = variables.size();
    std::wstring text = c.text;
    // The first run is the one-pass evaluation, later runs use the cached form when there is one.
    for (int run = 0; run < 3; ++run) EXPECT_EQ(Describe(evaluator.Evaluate(text)), c.result) << "run " << run;
    std::wstring copy = c.text;  // another buffer with the same text
    EXPECT_EQ(Describe(evaluator.Evaluate(copy)), c.result);
    EXPECT_EQ(variables.size(), variableCount);  // names are only read
    // The compiled form a caller holds gives the same on a fresh evaluator, from its first run on.
    if (std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text)) {
        // Reached only when Compile returned a program. A text it gives null for is checked
        // through Evaluate alone.
        ExpressionEvaluator holder(variables);
        for (int run = 0; run < 2; ++run) EXPECT_EQ(Describe(holder.Run(*program, text)), c.result) << "held " << run;
        // A program may report that its value is constant. That value must be the one the runs
        // give, type included.
        if (const PropertyValue* constant = program->Constant()) {
            EXPECT_EQ(Describe(*constant), c.result);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, EvaluateTest, testing::ValuesIn(kEvalCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(ExpressionTest, EffectsRunInTextOrderWithBothBranches) {
    RecordingGlobals globals;
    SetGlobalValueService(&globals);
    ExpressionEvaluator evaluator(variables);
    // Lookups are numbered 1 to 5 in text order, so the value is 2 from constant(b), plus 4 * 0,
    // plus 5 from constant(e). Both branches of a conditional run for their effects; constant(c)
    // is asked although its value is dropped.
    const std::wstring text = L"(constant(a) ? constant(b) : constant(c)) + constant(d) * 0 + (0 ? 1 : constant(e))";
    for (int run = 0; run < 3; ++run) {
        // Restarts the numbering, so each run must give the same values as well as the same order.
        globals.asked.clear();
        PropertyValue result = evaluator.Evaluate(text);
        EXPECT_EQ(globals.asked, (std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"e"})) << "run " << run;
        EXPECT_EQ(result.ToInt(), 2 + 5);
    }
}

TEST_F(ExpressionTest, VariableReadBeforeABuiltinThatCreatesIt) {
    // The constants loader binds its evaluator to the very table "constant" inserts into.
    struct Inserting : GlobalValueService {
        VariableMap* table = nullptr;
        // Inserts the name into the table the evaluator is reading from, or overwrites it there,
        // and returns a copy of the entry.
        PropertyValue GetGlobalValue(const std::wstring& name) override { return (*table)[name] = PropertyValue(7); }
    } globals;
    VariableMap table;
    globals.table = &table;
    SetGlobalValueService(&globals);
    // With y missing, the first y is read as the text "y". Then constant(y) stores 7, and the last
    // y finds that 7, which joins to y77. Reading all the variables up front would miss the new
    // entry, and reading them late would give the number 21.
    const struct {
        const wchar_t* text;
        const char* result;
    } cases[] = {
        {L"y + constant(y) + y", "string:y77"},
        {L"min(y, constant(y))", "int:0"},  // a built-in's argument is read in text order too
    };
    for (const auto& c : cases) {
        ExpressionEvaluator evaluator(table);
        const std::wstring text = c.text;
        for (int run = 0; run < 3; ++run) {
            // Without this, the entry made by the previous run would still be there and the first
            // y would no longer be text.
            table.erase(L"y");
            EXPECT_EQ(Describe(evaluator.Evaluate(text)), c.result) << WideToNarrow(text) << " run " << run;
        }
    }
}

TEST_F(ExpressionTest, RandomDrawsMatchTheOnePassEvaluation) {
    ExpressionEvaluator evaluator(variables);
    // Each run draws three times: rand(10) in the branch not taken, rand(5, 9), and rand(1.0),
    // whose product with 0 leaves the value as it is. Skipping or swapping a draw would shift the
    // numbers of the runs after it.
    const std::wstring text = L"0 ? rand(10) : rand(5, 9) + rand(1.0) * 0";
    RandomReseed(77);
    std::vector<int> values;
    // All values are collected before the generator is seeded again; mixing in the comparison
    // draws would disturb the sequence being tested.
    for (int run = 0; run < 4; ++run) values.push_back(evaluator.Evaluate(text).ToInt());
    RandomReseed(77);
    for (int run = 0; run < 4; ++run) {
        // The result is not needed, but the draw moves the generator on just as the branch not
        // taken does.
        RandomInt(10);
        int expected = RandomIntRange(5, 9);
        RandomFloat(1.0f);
        EXPECT_EQ(values[static_cast<size_t>(run)], expected) << "run " << run;
    }
}

TEST_F(ExpressionTest, CachedFormSeesVariableChanges) {
    ExpressionEvaluator evaluator(variables);
    // First x is 5 and y is missing, so the value is 10 + 0. With x at 7 and y at 1 it is 14 + 1 =
    // 15. The cached form must also notice names that appear or vanish, not just new values.
    const std::wstring text = L"x * 2 + (defined(y) ? y : 0)";
    EXPECT_EQ(evaluator.Evaluate(text).ToInt(), 10);
    // The second run lets the evaluator use its cached form before the variables change.
    EXPECT_EQ(evaluator.Evaluate(text).ToInt(), 10);
    variables[L"x"] = PropertyValue(7);
    variables[L"y"] = PropertyValue(1);
    EXPECT_EQ(evaluator.Evaluate(text).ToInt(), 15);
    variables.erase(L"x");
    variables[L"y"] = PropertyValue(L"7");
    EXPECT_EQ(Describe(evaluator.Evaluate(text)), "string:07");  // "x" * 2 is 0, joined with the text
}

// One program held by a script command runs on every widget's evaluator, each over its own
// variables; a name added or removed on one side is seen there only, and a program freed and made
// again (perhaps at the same address) is never run through a binding of the old one.
TEST_F(ExpressionTest, HeldProgramRunsOnManyEvaluatorsOverTheirOwnVariables) {
    const std::wstring text = L"x * 2 + (defined(y) ? y : 0)";
    std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text);
    ASSERT_NE(program, nullptr);
    // This table has no y and its own x, so the same program gives 1 * 2 + 0 = 2 here and 10 on
    // the first evaluator.
    VariableMap other{{L"x", PropertyValue(1)}};
    ExpressionEvaluator first(variables), second(other);
    EXPECT_EQ(first.Run(*program, text).ToInt(), 10);
    EXPECT_EQ(second.Run(*program, text).ToInt(), 2);
    // Each table changes in a different way, so a binding shared between the two evaluators would
    // show up as a wrong value on one side.
    other[L"y"] = PropertyValue(3);
    variables.erase(L"x");
    EXPECT_EQ(second.Run(*program, text).ToInt(), 5);
    EXPECT_EQ(Describe(first.Run(*program, text)), "int:0") << "x is text once it is gone, and text times 2 is 0";
    for (int round = 0; round < 50; ++round) {
        // Even rounds compile x + 100 and odd ones the original text, while Run is handed the
        // original text each time, so the value follows the program: 1 + 100 = 101 or 2 + 3 = 5.
        // The assignment frees the old program, whose address a later one may take, and a binding
        // found by address alone would give the other round's value.
        program = ExpressionProgram::Compile(round % 2 ? text : std::wstring(L"x + 100"));
        EXPECT_EQ(second.Run(*program, text).ToInt(), round % 2 ? 5 : 101) << "round " << round;
    }
}

// An evaluator that runs more held programs than its table of bindings keeps, in turn, so that
// each binding is dropped and made again, some of them in a set shared with others.
TEST_F(ExpressionTest, OneEvaluatorRunsMoreHeldProgramsThanItKeepsBound) {
    std::vector<std::wstring> texts;
    std::vector<std::unique_ptr<ExpressionProgram>> programs;
    // Each program adds its own index, so a run through another program's binding gives a wrong
    // sum.
    for (int i = 0; i < 300; ++i) {
        texts.push_back(L"x * 2 + " + std::to_wstring(i));
        programs.push_back(ExpressionProgram::Compile(texts.back()));
        ASSERT_NE(programs.back(), nullptr);
    }
    ExpressionEvaluator evaluator(variables);
    for (int round = 0; round < 3; ++round) {
        int x = round < 2 ? 5 : 6;
        // The step grows with the round: every program, then every second, then every third. The
        // bindings are thus asked for in a different pattern each time.
        for (size_t i = 0; i < programs.size(); i += round + 1) {
            EXPECT_EQ(evaluator.Run(*programs[i], texts[i]).ToInt(), x * 2 + static_cast<int>(i)) << "round " << round;
        }
        if (round == 1) variables[L"x"] = PropertyValue(6);  // same names: bindings stay resolved
    }
    variables[L"x"] = PropertyValue(5);
}

// The branch that ends a held program hands its value back directly; a run that takes the
// other branch, or one whose value changed type, must not see what the last run left behind.
TEST_F(ExpressionTest, HeldBranchesEndingTheCodeAlternate) {
    // The variable name is not defined, so it reads as its own text: with c at 0 the sum (c ? x :
    // name) + (c ? 1 : 2) is name2, and with c at 1 it is 5 + 1 = 6. The two columns often differ
    // in type, which shows a slot left over from the run before.
    const struct {
        const wchar_t* text;
        const char* whenTrue;
        const char* whenFalse;
    } cases[] = {
        {L"c ? name + 1 : x * 2", "string:name1", "int:10"},
        {L"c ? x * 2 : name + 1", "int:10", "string:name1"},
        {L"c ? x / 2.0 : sqrt(x * 5)", "real:2.5", "real:5"},
        {L"c ? name : x", "string:name", "int:5"},
        {L"c > 0 ? min(x, 3) : (c ? 1 : -x)", "int:3", "int:-5"},
        // The other branch has an effect (a draw), so it runs on both paths and its value is dropped.
        {L"c ? x * 2 : rand(1) + 100", "int:10", "int:100"},
        {L"c ? rand(1) - 1 : x * 2", "int:-1", "int:10"},
        // A number run after one that left text in a slot of the code's own.
        {L"(c ? x : name) + (c ? 1 : 2)", "int:6", "string:name2"},
        {L"(c ? x : name) + x * 2", "int:15", "string:name10"},
    };
    for (const auto& c : cases) {
        const std::wstring text = c.text;
        std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text);
        ASSERT_NE(program, nullptr) << WideToNarrow(text);
        // One evaluator runs the held program and the other goes from text to its cached form,
        // both over the same variables.
        ExpressionEvaluator held(variables), cached(variables);
        for (int run = 0; run < 6; ++run) {
            // Over six runs c is 1, 0, 1, 1, 0, 1, so the code switches branch in both directions
            // and also repeats one.
            variables[L"c"] = PropertyValue(run % 3 == 1 ? 0 : 1);
            const char* expected = run % 3 == 1 ? c.whenFalse : c.whenTrue;
            EXPECT_EQ(Describe(held.Run(*program, text)), expected) << WideToNarrow(text) << " run " << run;
            EXPECT_EQ(Describe(cached.Evaluate(text)), expected) << WideToNarrow(text) << " run " << run;
        }
        variables.erase(L"c");
    }
}

// A held program stores its value into a variable, one the code may read itself, and one that
// may hold text before.
TEST_F(ExpressionTest, HeldProgramRunsIntoAVariableItReads) {
    // The last column is worked out by hand. For min(t, x) - t / 2 with t at -3 and x at 5, the
    // minimum is -3 and -3 / 2 is cut to -1, so -3 + 1 gives -2. A bool counts as a number: true *
    // 5 is 5.
    const struct {
        const wchar_t* text;
        PropertyValue before;
        const char* after;
    } cases[] = {
        {L"x * 2 + 1", PropertyValue(L"text"), "int:11"},
        {L"t + 1", PropertyValue(4), "int:5"},
        {L"t * 2 - t", PropertyValue(2.5f), "real:2.5"},
        {L"(t > 1 ? t : x) * 2", PropertyValue(3), "int:6"},
        {L"min(t, x) - t / 2", PropertyValue(-3), "int:-2"},
        {L"t + 1", PropertyValue(L"ab"), "string:ab1"},
        {L"t * x", PropertyValue(true), "int:5"},
    };
    const std::wstring target = L"t";
    for (const auto& c : cases) {
        const std::wstring text = c.text;
        std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text);
        ASSERT_NE(program, nullptr) << WideToNarrow(text);
        ExpressionEvaluator evaluator(variables);
        for (int run = 0; run < 3; ++run) {
            // Each run overwrites t, so the start value is put back; otherwise t + 1 would climb
            // from 5 to 6 on the second run.
            variables[target] = c.before;
            ExpressionEvaluator oracle(variables);
            // Worked out before RunInto, which replaces the very variable the text may read.
            const std::string expected = Describe(oracle.Evaluate(text));
            evaluator.RunInto(*program, text, target);
            EXPECT_EQ(Describe(variables[target]), expected) << WideToNarrow(text) << " run " << run;
        }
        // The fixed value guards against both forms agreeing on a wrong one.
        EXPECT_EQ(Describe(variables[target]), c.after) << WideToNarrow(text);
        variables.erase(target);
    }
}

// An evaluator keeps the bindings of its held programs together and moves them as they grow in
// number: programs whose serials are near or far apart, more of them than it keeps, texts whose
// code jumps and keeps text on its stack, each run and run into a variable, with names added and
// removed between rounds; every value as the one-pass evaluation gives it.
TEST_F(ExpressionTest, ManyHeldProgramsOnOneEvaluator) {
    // The last pair keeps 300 programs compiled in a row; the pair with 1024 keeps just 12 but
    // spaces them far apart.
    const struct {
        size_t programs;
        size_t serialStep;  // programs compiled and dropped between two kept
    } cases[] = {{6, 1}, {40, 1}, {40, 8}, {12, 1024}, {300, 1}};
    for (const auto& c : cases) {
        std::vector<std::wstring> texts;
        std::vector<std::unique_ptr<ExpressionProgram>> programs;
        for (size_t i = 0; i < c.programs; ++i) {
            const std::wstring n = std::to_wstring(i);
            // The four forms cover plain arithmetic, a jump whose branches differ in type, a name
            // that is normally undefined, and a math built-in with a real factor. The index in
            // each text makes its value its own.
            const std::wstring forms[] = {L"x * 2 + " + n, L"x > 3 ? s + " + n + L" : x - " + n, L"t" + n + L" + x", L"min(x, " + n + L") * r"};
            texts.push_back(forms[i % 4]);
            // Compiles and drops serialStep - 1 programs before each one that is kept: none for a
            // step of 1, and 7 for a step of 8.
            for (size_t skip = 1; skip < c.serialStep; ++skip) ExpressionProgram::Compile(texts.back());
            programs.push_back(ExpressionProgram::Compile(texts.back()));
            ASSERT_NE(programs.back(), nullptr);
        }
        ExpressionEvaluator evaluator(variables);
        for (int round = 0; round < 4; ++round) {
            // Gives x the values 5, 6, 2 and 8 over the rounds. Round 2 falls below the limit in x
            // > 3, so the second form switches from text to a number and back again in round 3.
            variables[L"x"] = PropertyValue(round == 2 ? 2 : 5 + round);
            if (round == 1) variables[L"t3"] = PropertyValue(L"made");
            if (round == 3) variables.erase(L"t3");
            for (size_t i = 0; i < programs.size(); ++i) {
                const std::string context = std::to_string(c.programs) + "/" + std::to_string(c.serialStep) + " " +
                                            WideToNarrow(texts[i]) + " round " + std::to_string(round);
                // A new evaluator for each value, so that the expected one comes from a first run.
                ExpressionEvaluator oracle(variables);
                const std::string expected = Describe(oracle.Evaluate(texts[i]));
                if (i % 3 == 2) {
                    // Five target names are shared by many programs, so a target often holds a
                    // value of another type from the program before.
                    const std::wstring target = L"into" + std::to_wstring(i % 5);
                    evaluator.RunInto(*programs[i], texts[i], target);
                    EXPECT_EQ(Describe(variables[target]), expected) << context;
                } else {
                    EXPECT_EQ(Describe(evaluator.Run(*programs[i], texts[i])), expected) << context;
                }
            }
        }
        // The targets must not carry over into the next case, which should start with the names
        // missing again.
        for (size_t i = 0; i < 5; ++i) variables.erase(L"into" + std::to_wstring(i));
    }
    variables[L"x"] = PropertyValue(5);
}

// A built-in that runs held programs on the very evaluator whose held program called it: the
// nested runs must leave the running one's binding where it is, and the bindings made after
// (which grow the evaluator's block) must leave it valid.
TEST_F(ExpressionTest, HeldProgramsRunFromABuiltinOfARunningOne) {
    struct Nesting : GlobalValueService {
        ExpressionEvaluator* evaluator = nullptr;
        std::vector<std::unique_ptr<ExpressionProgram>> programs;
        std::vector<std::wstring> texts;
        int sum = 0;
        // Called in the middle of the outer program, on the same evaluator. It runs all 30 inner
        // programs and stores one more result through RunInto, so new bindings and a new variable
        // appear while the outer code still has work left.
        PropertyValue GetGlobalValue(const std::wstring&) override {
            // The sum starts afresh on each call, since the outer program runs many times.
            sum = 0;
            for (size_t i = 0; i < programs.size(); ++i) sum += evaluator->Run(*programs[i], texts[i]).ToInt();
            evaluator->RunInto(*programs[0], texts[0], L"inner");
            return PropertyValue(sum);
        }
    } nesting;
    for (int i = 0; i < 30; ++i) {
        nesting.texts.push_back(L"x + " + std::to_wstring(i) + L" + s");
        nesting.programs.push_back(ExpressionProgram::Compile(nesting.texts.back()));
    }
    SetGlobalValueService(&nesting);
    ExpressionEvaluator evaluator(variables);
    // Set only now because the service exists before the evaluator it runs on; nothing may call
    // the built-in earlier.
    nesting.evaluator = &evaluator;
    // Replaces the fixture's text hello, so that the inner sums are numbers.
    variables[L"s"] = PropertyValue(1);
    // The outer code reads x again after the built-in returns. A moved or dropped binding would
    // show in that last term: the expected value is 5000 + 615 + 5 = 5620.
    const std::wstring text = L"x > 1 ? x * 1000 + constant(any) + x : 0";
    std::unique_ptr<ExpressionProgram> outer = ExpressionProgram::Compile(text);
    ASSERT_NE(outer, nullptr);
    // With x at 5 and s at 1, each of the 30 programs gives 6 plus its index: 180 + 435 = 615.
    const int inner = 30 * 6 + 29 * 30 / 2;  // the sum of x + i + s
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(evaluator.Run(*outer, text).ToInt(), 5000 + inner + 5) << "round " << round;
        evaluator.RunInto(*outer, text, L"out");
        EXPECT_EQ(variables[L"out"].ToInt(), 5000 + inner + 5) << "round " << round;
        // Written by the nested RunInto of the first inner program: 5 + 0 + 1.
        EXPECT_EQ(variables[L"inner"].ToInt(), 6);
        // Now on the evaluator itself: its block grows while the outer program's binding is kept.
        for (size_t i = 0; i < nesting.programs.size(); ++i)
            EXPECT_EQ(evaluator.Run(*nesting.programs[i], nesting.texts[i]).ToInt(), 6 + static_cast<int>(i));
    }
    variables.erase(L"s");
    variables.erase(L"out");
    variables.erase(L"inner");
}

TEST_F(ExpressionTest, ReusedBufferWithNewTextIsNotTheCachedOne) {
    ExpressionEvaluator evaluator(variables);
    // Texts of 1 to 40 characters: every length the text comparison treats apart.
    for (size_t length = 1; length <= 40; ++length) {
        // Blanks followed by a 1, so the value is 1 at every length and a single changed character
        // is enough to alter it.
        const std::wstring original = std::wstring(length - 1, L' ') + L'1';
        std::wstring text = original;
        // Repeated so that the evaluator holds a cached form for this buffer before its text
        // changes.
        for (int run = 0; run < 3; ++run) EXPECT_EQ(Describe(evaluator.Evaluate(text)), "int:1");
        const wchar_t* buffer = text.data();
        // The first, middle and last characters; at length 1 all three are the same position. A
        // comparison that skips part of the text would miss one of them.
        for (size_t at : {size_t{0}, length / 2, length - 1}) {
            text[at] = at == length - 1 ? L'2' : L'-';  // the same buffer, one character changed
            // If the string had moved, the new address alone could explain a fresh evaluation and
            // the case would prove nothing.
            ASSERT_EQ(text.data(), buffer);
            std::string expected = Describe(ExpressionEvaluator(variables).Evaluate(text));
            EXPECT_NE(expected, "int:1");
            EXPECT_EQ(Describe(evaluator.Evaluate(text)), expected) << length << " " << at;
            // Puts the old text back so that the next position differs from it in one character
            // only.
            text = original;
        }
    }
}

TEST_F(ExpressionTest, ObjectValuedVariableChangesTheParse) {
    ExpressionEvaluator evaluator(variables);
    // With an object in v, the dot reads its name and the sum is box1. With the number 3, the
    // evaluation stops at the dot and the + 1 is never reached, so the value is 3. The variable's
    // type thus decides how much of the text counts.
    const std::wstring text = L"v.name + 1";
    variables[L"v"] = PropertyValue(&object);
    EXPECT_EQ(Describe(evaluator.Evaluate(text)), "string:box1");
    EXPECT_EQ(Describe(evaluator.Evaluate(text)), "string:box1");
    variables[L"v"] = PropertyValue(3);
    EXPECT_EQ(Describe(evaluator.Evaluate(text)), "int:3");
    variables[L"v"] = PropertyValue(&object);
    EXPECT_EQ(Describe(evaluator.Evaluate(text)), "string:box1");
}

// Member reads in compiled programs, held to the one-pass evaluation as the reference model: the
// value and the unknown names noted, at the first sight, the cached runs and a held program's,
// with `v` an object, a number, a text and missing. The result and the names are v's as object.
struct MemberCase {
    const char* name;
    const wchar_t* text;
    // False where Compile must return null; such a text is then checked through Evaluate alone.
    bool compiles;
    const char* result;
    const char* unknown;  // the names noted, each in quotes
};
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

// Names are noted in text order, once each, and in branches not taken too: nested_conditional
// gives box from its first branch yet notes both bogus and other. A null object yields false, so
// nul.name + v.name joins to falsebox. In in_argument, max(7, 9) plus the length of box gives 9 +
// 3 = 12.
const MemberCase kMemberCases[] = {
    {"member",                L"v.name",                          true,  "string:box",      ""},
    {"chain",                 L"v.child.v + 1",                   true,  "int:8",           ""},
    {"negated_chain",         L"-v.child.v",                      true,  "int:-7",          ""},
    {"times_real",            L"v.child.v * 1.5",                 true,  "real:10.5",       ""},
    {"real_then_member",      L"0.5 + v.name",                    true,  "string:0.5box",   ""},
    {"digits_name",           L"v.2 + 1.5",                       true,  "string:two1.5",   ""},
    {"dot_at_end",            L"v.",                              true,  "bool:false",      "''"},
    {"blank_after_dot",       L"v. name",                         true,  "bool:false",      "''"},
    {"blank_before_dot",      L"v .name",                         true,  "string:box",      ""},
    {"of_a_number",           L"x.name + 1",                      true,  "int:5",           ""},
    {"of_a_text",             L"s.name",                          true,  "string:hello",    ""},
    {"of_null",               L"nul.name + v.name",               true,  "string:falsebox", ""},
    {"of_a_quotient",         L"(v / 0).name",                    true,  "string:box",      ""},
    {"of_a_branch",           L"(x > 1 ? v : obj).child.v",       true,  "int:7",           ""},
    {"unknown",               L"v.bogus",                         true,  "bool:false",      "'bogus'"},
    {"unknown_once",          L"v.bogus + v.bogus + obj.other",   true,  "int:0",           "'bogus','other'"},
    {"text_member",           L"v.name + obj.child.v",            true,  "string:box7",     ""},
    {"nested_conditional",    L"v.child.v > 5 ? (w.width > 50 ? v.name : v.bogus) : obj.other", true, "string:box", "'bogus','other'"},
    {"in_untaken_branch",     L"0 ? v.name : 2",                  true,  "int:2",           ""},
    {"in_argument",           L"max(v.child.v, 9) + strlen(v.name)", true, "int:12",        ""},
    {"index",                 L"v[1 + 1]",                        true,  "string:two",      ""},
    {"index_then_member",     L"v[1 + 1].name",                   true,  "string:two",      ""},
    {"index_by_variable",     L"w[label] + v.name",               true,  "string:hibox",    ""},
    {"index_then_property",   L"w[kid].width + v.child.v",        true,  "int:107",         ""},
    {"index_of_member",       L"v.child[v] + 1",                  true,  "int:1",           ""},
    {"call_after_member",     L"v.name + constant(a)",            true,  "string:box0",     ""},
    // A draw or a look-up before a member read would run twice if the read handed the text back.
    {"effect_before_member",  L"constant(a) * 0 + v.name",        false, "string:0box",     ""},
};

class MemberReadTest : public ExpressionTest, public testing::WithParamInterface<MemberCase> {};

// The value, then the names noted while it was made, each in quotes.
std::string Seen(ExpressionEvaluator& evaluator, const std::function<PropertyValue()>& run) {
    // The run must finish before the names are taken, since it is what notes them. The blank at
    // the end tells the loop that no name has been added yet, so that commas go between names:
    // bool:false 'bogus','other'.
    std::string seen = Describe(run()) + " ";
    for (const std::wstring& name : evaluator.TakeUnknownProperties()) seen += (seen.back() == ' ' ? "'" : ",'") + WideToNarrow(name) + "'";
    return seen;
}

// Compares the value and noted names of the cached and held forms with a reference that evaluates
// once. The outer loop changes what v holds, because a member read on something that is not an
// object ends the evaluation differently.
TEST_P(MemberReadTest, CompiledReadsAsTheOnePassEvaluation) {
    const MemberCase& c = GetParam();
    const std::wstring text = c.text;
    std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text);
    EXPECT_EQ(program != nullptr, c.compiles);
    const PropertyValue kinds[] = {PropertyValue(&object), PropertyValue(3), PropertyValue(L"text")};
    // Runs one step past the array on purpose: the extra pass removes v, so the name stands for
    // its own text.
    for (size_t kind = 0; kind <= std::size(kinds); ++kind) {
        if (kind < std::size(kinds)) {
            variables[L"v"] = kinds[kind];
        } else {
            variables.erase(L"v");
        }
        // New evaluators for each kind of v, so that the reference is a first run and nothing
        // noted or cached earlier plays a part.
        ExpressionEvaluator reference(variables), cached(variables), held(variables);
        const std::string expected = Seen(reference, [&] { return reference.Evaluate(text); });
        // The table gives the result for v as an object; the other kinds are compared with the
        // reference alone.
        if (kind == 0) {
            EXPECT_EQ(expected, std::string(c.result) + " " + c.unknown);
        }
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(Seen(cached, [&] { return cached.Evaluate(text); }), expected) << "v " << kind << " run " << run;
        for (int run = 0; run < 2 && program; ++run)
            EXPECT_EQ(Seen(held, [&] { return held.Run(*program, text); }), expected) << "v " << kind << " held " << run;
    }
    variables.erase(L"v");
}
INSTANTIATE_TEST_SUITE_P(Cases, MemberReadTest, testing::ValuesIn(kMemberCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A getter that adds a variable the rest of the code reads and removes the one the value goes
// into: the code finds and stores as the one-pass evaluation does, run after run.
TEST_F(ExpressionTest, MemberReadThatChangesTheVariables) {
    struct Changing : ExtendedPropertyInterface {
        VariableMap* variables = nullptr;
        // Runs in the middle of an evaluation and changes the table under it: the entry into is
        // erased, and an entry named after the property asked for is added with 4.
        bool FindProperty(const std::wstring& name, PropertyValue& out) override {
            variables->erase(L"into");
            (*variables)[name] = PropertyValue(4);
            out = PropertyValue(1);
            return true;
        }
    } changing;
    changing.variables = &variables;
    variables[L"a"] = PropertyValue(&changing);
    // The read of a.fresh gives 1 and creates fresh as 4, so the value is 1 + 4 * 10 = 41. Had
    // fresh been looked up beforehand, it would have been text, whose product with 10 is 0, and
    // the value 1.
    const std::wstring text = L"a.fresh + fresh * 10", target = L"into";
    std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text);
    ASSERT_NE(program, nullptr);
    ExpressionEvaluator held(variables);
    EXPECT_EQ(Describe(held.Run(*program, text)), "int:41");
    for (int run = 0; run < 3; ++run) {
        // From the second run on, the target exists at the start and is erased by the getter
        // halfway, so the value must go into an entry found or made after that.
        held.RunInto(*program, text, target);
        EXPECT_EQ(Describe(variables[target]), "int:41") << "run " << run;
    }
    variables.erase(L"fresh");
    variables.erase(target);
    // The entry points at a local of this test, so it is removed while that object still exists.
    variables.erase(L"a");
}

// The play screen's money label runs from its compiled form on every wake.
TEST_F(ExpressionTest, MoneyLabelCompiles) {
    XMLParser reader;
    ASSERT_TRUE(reader.OpenFile(CORVANE_SOURCE_DIR "/content/properties/animations_play.xml"));
    std::wstring text;
    XMLElement element;
    // Walks the elements until one with the id money supplies a text that is not empty. The
    // expression comes from the shipped content, so an edit there that no longer compiles makes
    // this test fail.
    while (text.empty() && reader.NextElement(element)) {
        auto id = element.attributes.find(L"id");
        if (id != element.attributes.end() && id->second == L"money") text = element.attributes[L"expression"];
    }
    ASSERT_NE(text, L"");
    std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text);
    ASSERT_NE(program, nullptr) << WideToNarrow(text);
    FakeObject level;
    // The variable holds a pointer to the record, so a changed money property is seen on the next
    // run without setting level again.
    variables[L"level"] = PropertyValue(&level);
    ExpressionEvaluator held(variables);
    for (int money : {1250, -40}) {
        level.properties[L"money"] = PropertyValue(money);
        EXPECT_EQ(Describe(held.Run(*program, text)), Describe(ExpressionEvaluator(variables).Evaluate(text)));
    }
    // The last amount was -40: the minus sign goes before the dollar sign.
    EXPECT_EQ(Describe(held.Run(*program, text)), "string:Money: -$40");
    variables.erase(L"level");
}

TEST_F(ExpressionTest, HostileTextsEndWithoutCrashing) {
    ExpressionEvaluator evaluator(variables);
    // Brackets, signs, conditionals, indexes and calls repeated tens of thousands of times; a
    // parser that recursed once per level without a limit would exhaust the stack.
    const std::wstring deep[] = {
        std::wstring(100000, L'('), std::wstring(100000, L'-') + L"1", std::wstring(100000, L'!'),
        std::wstring(50000, L'f') + std::wstring(50000, L'('), L"1" + std::wstring(100000, L'?'),
        [] { std::wstring s; for (int i = 0; i < 30000; ++i) s += L"1+"; return s + L"1"; }(),
        [] { std::wstring s; for (int i = 0; i < 30000; ++i) s += L"obj["; return s; }(),
        [] { std::wstring s; for (int i = 0; i < 30000; ++i) s += L"max(1,"; return s; }(),
    };
    // Values are not compared here, as coming back is the whole check. The second call takes the
    // path for a text seen before.
    for (const std::wstring& text : deep) {
        evaluator.Evaluate(text);
        evaluator.Evaluate(text);
    }
    std::wstring sum;
    for (int i = 0; i < 30000; ++i) sum += L"1+";
    // This text is long but not nested, so no depth limit may cut it short: 30000 times 1 plus the
    // last 1 is 30001.
    EXPECT_EQ(evaluator.Evaluate(sum + L"1").ToInt(), 30001);
    EXPECT_EQ(evaluator.Evaluate(sum + L"1").ToInt(), 30001);

    // A variable that evaluates itself stops at a nesting limit.
    variables[L"loop"] = PropertyValue(L"eval(loop)");
    EXPECT_EQ(Describe(evaluator.Evaluate(L"eval(loop)")), "string:");
}

TEST_F(ExpressionTest, HandlesReadPublishedAddressesOnly) {
    int32_t counter = 41;
    float time = 1.25f;
    ExpressionEvaluator evaluator(variables);
    {
        // Publishing lasts as long as these objects. The handles stored in the variables outlive
        // them, which the checks after the block rely on.
        PublishedAddress counterHandle(&counter);
        PublishedAddress timeHandle(&time);
        variables[L"counter_ptr"] = PropertyValue(counterHandle.Handle());
        variables[L"time_ptr"] = PropertyValue(timeHandle.Handle());
        EXPECT_EQ(Describe(evaluator.Evaluate(L"intptr(counter_ptr) + 1")), "int:42");
        // The handle leads to the live variable, so the next evaluation gives 9 + 1 and not a
        // value copied when it was published.
        counter = 9;
        EXPECT_EQ(Describe(evaluator.Evaluate(L"intptr(counter_ptr) + 1")), "int:10");
        EXPECT_EQ(Describe(evaluator.Evaluate(L"realptr(time_ptr)")), "real:1.25");
        // A handle is not an address: the object's own payload reads nothing.
        EXPECT_EQ(Describe(evaluator.Evaluate(L"intptr(obj)")), "int:0");
    }
    // The number is still alive, but its publication ended with the block, so the old handle reads
    // as 0.
    EXPECT_EQ(Describe(evaluator.Evaluate(L"intptr(counter_ptr)")), "int:0");
    EXPECT_EQ(Describe(evaluator.Evaluate(L"realptr(time_ptr)")), "real:0");
}

TEST_F(ExpressionTest, PlayerSymbolsAndServices) {
    VariableMap symbols;
    symbols[L"level"] = PropertyValue(3);
    SetCurrentPlayerSymbols(&symbols);
    ExpressionEvaluator evaluator(variables);
    EXPECT_EQ(Describe(evaluator.Evaluate(L"global(level) + 1")), "int:4");
    // The order of these three checks matters: globaldefined only looks, whereas global creates a
    // missing name with 0, after which the same question is answered with true.
    EXPECT_EQ(Describe(evaluator.Evaluate(L"globaldefined(fresh)")), "bool:false");
    EXPECT_EQ(Describe(evaluator.Evaluate(L"global(fresh)")), "int:0");
    EXPECT_EQ(Describe(evaluator.Evaluate(L"globaldefined(fresh)")), "bool:true");

    struct Assets : AssetService {
        Image* GetImage(const std::wstring& name) override { return name == L"pic" ? kImage : nullptr; }
        int GetSoundId(const std::wstring& name) override { return name == L"click" ? 4 : -1; }
    } assets;
    SetAssetService(&assets);
    EXPECT_EQ(Describe(evaluator.Evaluate(L"image(pic)")), "image:pic");
    EXPECT_EQ(Describe(evaluator.Evaluate(L"image(none)")), "image:");
    EXPECT_EQ(Describe(evaluator.Evaluate(L"sound(click)")), "int:4");
    // While collecting, an image that cannot be found gives its name as text instead of an empty
    // image, on the first run and on a repeated one. An image that is found is not affected.
    evaluator.SetCollecting(true);
    EXPECT_EQ(Describe(evaluator.Evaluate(L"image(none)")), "string:none");
    EXPECT_EQ(Describe(evaluator.Evaluate(L"image(none)")), "string:none");
    EXPECT_EQ(Describe(evaluator.Evaluate(L"image(pic)")), "image:pic");
}

TEST_F(ExpressionTest, ReEnteredThroughAPropertyGetter) {
    // A property whose getter evaluates through the very evaluator that asked for it.
    struct Reentrant : ExtendedPropertyInterface {
        ExpressionEvaluator* evaluator = nullptr;
        // The nested text is the property's name plus 1, so a read of re.x evaluates x + 1 on the
        // evaluator that is still working on the outer text.
        bool FindProperty(const std::wstring& name, PropertyValue& out) override {
            out = evaluator->Evaluate(name + L" + 1");
            return true;
        }
    } reentrant;
    ExpressionEvaluator evaluator(variables);
    reentrant.evaluator = &evaluator;
    variables[L"re"] = PropertyValue(&reentrant);
    // The getter gives 5 + 1 = 6 and the outer text doubles it. Three runs make the nested
    // evaluation happen inside the first pass as well as inside later ones.
    for (int run = 0; run < 3; ++run) EXPECT_EQ(Describe(evaluator.Evaluate(L"re.x * 2")), "int:12");
}

struct ListCase {
    const char* name;
    const wchar_t* text;
    std::vector<std::string> evaluated;  // EvaluateList
    std::vector<std::wstring> split;     // SplitArgumentList
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// Commas inside brackets do not split, so f(a, b) is one item; evaluated, it gives the text f
// because no such function exists. An empty text is one empty item rather than none, and a comma
// at the end adds an empty item too.
const ListCase kListCases[] = {
    {"simple",   L"1, x, a + 1",    {"int:1", "int:5", "string:a1"},   {L"1", L"x", L"a + 1"}},
    {"empty",    L"",               {"string:"},                       {L""}},
    {"nested",   L" f(a, b) ,c ",   {"string:f", "string:c"},          {L"f(a, b)", L"c"}},
    {"trailing_comma", L"1,",       {"int:1", "string:"},              {L"1", L""}},
    {"unbalanced", L"a(b",          {"string:a"},                      {L"a(b"}},
};

class ListTest : public ExpressionTest, public testing::WithParamInterface<ListCase> {};
TEST_P(ListTest, EvaluateAndSplit) {
    const ListCase& c = GetParam();
    ExpressionEvaluator evaluator(variables);
    std::vector<std::string> evaluated;
    for (const PropertyValue& v : evaluator.EvaluateList(c.text)) evaluated.push_back(Describe(v));
    EXPECT_EQ(evaluated, c.evaluated);
    std::vector<std::wstring> split;
    for (const PropertyValue& v : evaluator.SplitArgumentList(c.text)) {
        // Splitting does not evaluate: even the item 1 comes back as text.
        EXPECT_EQ(v.GetTag(), PropertyValue::kString);
        split.push_back(v.ToString());
    }
    EXPECT_EQ(split, c.split);
}
INSTANTIATE_TEST_SUITE_P(Cases, ListTest, testing::ValuesIn(kListCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(ReadRawArgumentTest, DepthCommasAndEnd) {
    struct Case {
        const wchar_t* text;
        bool split;
        const wchar_t* raw;
        size_t end;
    } cases[] = {
        {L"abc)rest", false, L"abc", 4},
        {L"a(b)c) ", false, L"a(b)c", 6},
        {L"a,b)", true, L"a", 2},
        {L"a,b)", false, L"a,b", 4},
        {L"(a,b),c)", true, L"(a,b)", 6},
        {L"abc", false, L"ab", 3},
        {L"", false, L"", 0},
    };
    // The position goes in as the start and comes back just behind the bracket or comma that ended
    // the argument: abc)rest gives 4. With splitting, a,b) stops behind the comma at 2, and
    // without it behind the bracket at 4. In (a,b),c) the first comma lies inside brackets, so the
    // split comes at the second and the position is 6.
    for (const Case& c : cases) {
        size_t pos = 0;
        EXPECT_EQ(ExpressionEvaluator::ReadRawArgument(c.text, pos, c.split), c.raw) << "text " << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(pos, c.end);
    }
}

}  // namespace
