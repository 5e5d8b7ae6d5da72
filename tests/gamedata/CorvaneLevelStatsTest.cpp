/*
 * Checks that level data survives the way from XML to records, back to text and into records
 * again, and that names which cannot be written are left out with a log line. Tests parse a short
 * text, then look at the records, at the output of Written or at messages caught by CapturedLog.
 * The log, the item catalogue, the global constants and the installed level data are process-wide,
 * so helpers set them up before the code under test runs and undo that when their scope ends.
 */
#include "gamedata/CorvaneLevelStats.h"

#include <gtest/gtest.h>

#include <string>

#include "data/ExpressionEvaluator.h"
#include "data/GlobalValues.h"
#include "data/HandleTable.h"
#include "GamedataTestFiles.h"
#include "support/Installed.h"

namespace {

// Every child kind, values that need escaping, style rows of the wrong size, a group named twice,
// a goal with two comparisons and one with none, and a second level without style text.
const char kLevels[] = R"(<?xml version="1.0"?>
<levels>
  <level name="b&lt;&amp;&quot;&gt;" day="3" money="2500" unlocked="1" grid_x="-4">
    <clothing name="shirt" unlocked="true"/>
    <clothing name="scarf"/>
    <outfit name="casual" unlocked="false">
      <hint clothing="shirt"/>
      <hint clothing="trousers"/>
    </outfit>
    <expected_customer type="shopper" frequency="3" changing_room="true">
      <desire name="casual"/>
    </expected_customer>
    <employee type="clerk" name="Ada &quot;A&quot; &lt;&amp;&gt;" sales="2" tone="1" service="1"/>
    <employee hired="false" type="stranger" name="Bo" tone="4"/>
    <customer>
      <buildable type="shopper"/>
    </customer>
    <shelf>
      <buildable type="rack"/>
    </shelf>
    <customer>
      <buildable type="tourist"/>
    </customer>
    <metric name="served" value="12"/>
    <goal name="earn" metric="money_earned" above="2500000" completed="true"/>
    <goal name="half" metric="ratio" exactly="0.5"/>
    <goal name="both" metric="m" below="7" above="3"/>
    <goal name="none" metric="m"/>
    <item type="rack" col="-1" row="2" orientation="1" action="idle &amp; ready"/>
    <tiles>
      ooxx
      oLHx
    </tiles>
    <styles>
      01a
      0Z000
    </styles>
  </level>
  <level name="a" background="street">
    <tiles>oo</tiles>
  </level>
</levels>
)";

// The exact text expected from kLevels. Levels come out sorted by name, so "a" stands before the
// level that was first in the input. Absent attributes get defaults, the background taking the
// level's own name, and the two customer groups become one. Style rows are fitted to the four tile
// columns: 01a becomes 01a0 and 0Z000 becomes 0Z00.
const wchar_t kWritten[] =
    L"\t<level name=\"a\" background=\"street\" grid_x=\"0\" grid_y=\"0\" camera_x=\"0\" camera_y=\"0\""
    L" unlocked=\"false\" day=\"1\" money=\"0\" hints=\"1\" rent=\"0\" shelf_limit=\"1\" employee_limit=\"1\""
    L" stars_needed=\"0\" appeal_needed=\"1\" perfect_days_needed=\"1\">\n"
    L"\t\t<tiles>\n"
    L"\t\t\too\n"
    L"\t\t</tiles>\n"
    L"\t\t<styles>\n"
    L"\t\t\t00\n"
    L"\t\t</styles>\n"
    L"\t</level>\n"
    L"\n"
    L"\t<level name=\"b&lt;&amp;&quot;&gt;\" background=\"b&lt;&amp;&quot;&gt;\" grid_x=\"-4\" grid_y=\"0\""
    L" camera_x=\"0\" camera_y=\"0\" unlocked=\"true\" day=\"3\" money=\"2500\" hints=\"1\" rent=\"0\""
    L" shelf_limit=\"1\" employee_limit=\"1\" stars_needed=\"0\" appeal_needed=\"1\" perfect_days_needed=\"1\">\n"
    L"\t\t<clothing name=\"shirt\" unlocked=\"true\"/>\n"
    L"\t\t<clothing name=\"scarf\" unlocked=\"false\"/>\n"
    L"\t\t<outfit name=\"casual\" unlocked=\"false\">\n"
    L"\t\t\t<hint clothing=\"shirt\"/>\n"
    L"\t\t\t<hint clothing=\"trousers\"/>\n"
    L"\t\t</outfit>\n"
    L"\t\t<expected_customer type=\"shopper\" frequency=\"3\" changing_room=\"true\">\n"
    L"\t\t\t<desire name=\"casual\"/>\n"
    L"\t\t</expected_customer>\n"
    L"\t\t<employee hired=\"true\" type=\"clerk\" name=\"Ada &quot;A&quot; &lt;&amp;&gt;\" tone=\"1\" sales=\"2\""
    L" service=\"1\"/>\n"
    L"\t\t<employee hired=\"false\" type=\"stranger\" name=\"Bo\" tone=\"4\"/>\n"
    L"\t\t<customer>\n"
    L"\t\t\t<buildable type=\"shopper\"/>\n"
    L"\t\t\t<buildable type=\"tourist\"/>\n"
    L"\t\t</customer>\n"
    L"\t\t<shelf>\n"
    L"\t\t\t<buildable type=\"rack\"/>\n"
    L"\t\t</shelf>\n"
    L"\t\t<metric name=\"served\" value=\"12\"/>\n"
    L"\t\t<goal name=\"earn\" metric=\"money_earned\" above=\"2500000\" completed=\"true\"/>\n"
    L"\t\t<goal name=\"half\" metric=\"ratio\" exactly=\"0.5\" completed=\"false\"/>\n"
    L"\t\t<goal name=\"both\" metric=\"m\" above=\"3\" completed=\"false\"/>\n"
    L"\t\t<goal name=\"none\" metric=\"m\" completed=\"false\"/>\n"
    L"\t\t<item type=\"rack\" col=\"-1\" row=\"2\" orientation=\"1\" action=\"idle &amp; ready\"/>\n"
    L"\t\t<tiles>\n"
    L"\t\t\tooxx\n"
    L"\t\t\toLHx\n"
    L"\t\t</tiles>\n"
    L"\t\t<styles>\n"
    L"\t\t\t01a0\n"
    L"\t\t\t0Z00\n"
    L"\t\t</styles>\n"
    L"\t</level>\n"
    L"\n";

std::string Written(LevelStats& levels) {
    std::string out;
    levels.WriteLevels(out, "\t");
    return out;
}

// Written as a saved file is: UTF-8 with a signature, inside a root element.
std::string AsFile(const std::string& levels) { return "\xEF\xBB\xBF<levels>\n" + levels + "</levels>\n"; }

// The first pass is compared with a fixed text, the second with the first pass's output. Input
// that gets adjusted, such as the uneven style rows, may change once but must then stay stable, or
// a file would drift with repeated saves.
TEST(LevelRoundTripTest, WritesWhatItReadAndReadsWhatItWrote) {
    TestCatalogue catalogue;
    CapturedLog log;
    CorvaneLevelStats first;
    ASSERT_TRUE(ParseText(first, kLevels));
    const std::string written = Written(first);
    EXPECT_EQ(written, WideToNarrow(kWritten));
    EXPECT_TRUE(log.Contains(L"Level 'b<&\">': style rows cut or filled with '0' to the tiles' 4 x 2"));

    CorvaneLevelStats second;
    ASSERT_TRUE(ParseText(second, AsFile(written)));
    EXPECT_EQ(Written(second), written);
}

TEST(LevelRoundTripTest, RecordsHoldWhatWasRead) {
    TestCatalogue catalogue;
    CorvaneLevelStats levels;
    ParseText(levels, kLevels);
    auto* level = dynamic_cast<CORVANE_LEVEL*>(levels.GetLevel(L"b<&\">"));
    ASSERT_NE(level, nullptr);
    // First means first in the input, not in the table, where "a" sorts ahead of this level.
    EXPECT_EQ(levels.GetFirstLevel(), level);
    EXPECT_EQ(level->background, level->name);
    ASSERT_EQ(level->goals.size(), 4u);
    EXPECT_EQ(level->goals[0]->comparison, LEVEL_GOAL::kAbove);
    EXPECT_EQ(level->goals[0]->requirement, 2500000.0f);
    EXPECT_EQ(level->goals[1]->comparison, LEVEL_GOAL::kExactly);
    EXPECT_EQ(level->goals[1]->requirement, 0.5f);
    // The input gives this goal below 7 and above 3. One comparison is kept, and above wins
    // although it comes second.
    EXPECT_EQ(level->goals[2]->comparison, LEVEL_GOAL::kAbove);
    EXPECT_EQ(level->goals[2]->requirement, 3.0f);
    EXPECT_EQ(level->goals[3]->comparison, LEVEL_GOAL::kNever);
    EXPECT_EQ(level->items[0]->col, -1);
    EXPECT_EQ(level->cols, 4);
    EXPECT_EQ(level->rows, 2);
    // Strings hold columns from top to bottom: the rows ooxx and oLHx give oo, oL, xH and xx.
    // Styles are stored after fitting, so the rows 01a0 and 0Z00 give a0 for column 2.
    EXPECT_EQ(level->tiles[1], L"oL");  // column-major
    EXPECT_EQ(level->styles[2], L"a0");
    EXPECT_EQ(level->buildables[L"customer"].size(), 2u);
    EXPECT_EQ(level->employees[0]->level_name, level->name);
    // For a clerk, tone goes to the style map because the catalogue lists it as a style of that
    // type; otherwise it counts as a skill. The result therefore depends on TestCatalogue being in
    // place while parsing.
    EXPECT_TRUE(level->employees[0]->style.count(L"tone"));
    EXPECT_TRUE(level->employees[1]->skill.count(L"tone"));  // a type the catalogue does not know

    VariableMap variables;
    variables[L"level"] = PropertyValue(static_cast<ExtendedPropertyInterface*>(level));
    ExpressionEvaluator evaluator(variables);
    EXPECT_EQ(evaluator.Evaluate(L"level.outfits[0].hints[1]").ToString(), L"trousers");
    EXPECT_EQ(evaluator.Evaluate(L"level.customers[0].desires.length").ToInt(), 1);
    EXPECT_TRUE(evaluator.Evaluate(L"level.customers[0].changing_room").ToBool());
    EXPECT_EQ(evaluator.Evaluate(L"level.buildables.shelf[0]").ToString(), L"rack");
    EXPECT_EQ(evaluator.Evaluate(L"level.goals[1].requirement").ToString(), L"0.5");
    EXPECT_EQ(evaluator.Evaluate(L"level.items[0].action").ToString(), L"idle & ready");
    EXPECT_EQ(evaluator.Evaluate(L"level.metric.served + level.day").ToInt(), 15);
    EXPECT_EQ(evaluator.Evaluate(L"level.grid_x").ToInt(), -4);
}

// Three elements make two records. Since x came first, replacing its record must also move the
// first-level pointer to the new one, with day 5 and not 2; left on the old record, it would be
// stale.
TEST(LevelStatsTest, LaterLevelOfANameReplacesTheEarlierOneAlsoAsFirst) {
    CorvaneLevelStats levels;
    ParseText(levels, "<levels><level name=\"x\" day=\"2\"/><level name=\"y\"/><level name=\"x\" day=\"5\"/></levels>");
    EXPECT_EQ(levels.GetLevels().size(), 2u);
    ASSERT_NE(levels.GetFirstLevel(), nullptr);
    EXPECT_EQ(dynamic_cast<CORVANE_LEVEL*>(levels.GetFirstLevel())->day, 5);
}

// Read back, such a group would become other records: a clothing more at every save.
TEST(LevelStatsTest, GroupsNamedLikeLevelElementsAreLeftOutAndLogged) {
    // A buildable outside a group element joins the element before it, here clothing, so the
    // groups are "a&b" and "clothing". The first is not a valid XML name, and the second would be
    // read back as a clothing record. The log is opened after parsing, so the messages come from
    // writing.
    CorvaneLevelStats levels;
    ParseText(levels, "<levels><level name=\"g\"><a&amp;b><buildable type=\"rack\"/></a&amp;b>"
                      "<clothing name=\"c\"/><buildable type=\"rack\"/></level></levels>");
    CapturedLog log;
    const std::string written = Written(levels);
    EXPECT_EQ(written.find("buildable"), std::string::npos) << written;
    EXPECT_TRUE(log.Contains(L"Level 'g': the buildable group 'clothing' cannot be saved under that name and is left out"));
    EXPECT_TRUE(log.Contains(L"the buildable group 'a&b' cannot be saved"));
}

// A NUL is written as U+FFFD, which sorts after every letter: read as it will be written, a saved
// table keeps its order, and two names that write alike are one level from the start.
TEST(LevelStatsTest, NamesAreKeptAsTheyWillReadBack) {
    CorvaneLevelStats levels;
    using namespace std::string_literals;
    // The s suffix keeps the NUL characters, where a plain C string would end at the first one.
    // The signature marks the bytes as UTF-8, in which EF BF BD is U+FFFD.
    ParseText(levels, "\xEF\xBB\xBF<levels><level name=\"a\0\"/><level name=\"ab\"/><level name=\"a\xEF\xBF\xBD\">"
                      "<metric name=\"m\0\" value=\"1\"/></level></levels>"s);
    ASSERT_EQ(levels.GetLevels().size(), 2u);
    // With its NUL kept, the first level would sort before "ab"; as U+FFFD it sorts after, and it
    // shares its name with the third.
    EXPECT_EQ(levels.GetLevels().begin()->first, L"ab");
    EXPECT_EQ(levels.GetLevel(L"a\uFFFD")->metric.count(L"m\uFFFD"), 1u);
}

// One input and the grid expected from it. Expected rows are joined with '|' and stand in their
// escaped form, so a cell can take several characters: the last case has three cells, written as
// three character references.
struct GridCase {
    const char* name;
    const char* text;  // the level's texts
    int cols, rows;
    const wchar_t* tileRows;
    const wchar_t* styleRows;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

// Grids as written, one row per line; nothing reads past a grid however the rows were cut.
const GridCase kGridCases[] = {
    {"short_tile_row_filled", "<tiles>abc ab</tiles><styles>123 456</styles>", 3, 2, L"abc|abX", L"123|456"},
    {"long_tile_row_cut", "<tiles>ab abc</tiles>", 2, 2, L"ab|ab", L"00|00"},
    {"missing_style_row", "<tiles>ab ab ab</tiles><styles>zz</styles>", 2, 3, L"ab|ab|ab", L"zz|00|00"},
    {"surplus_style_rows", "<tiles>ab</tiles><styles>12 34</styles>", 2, 1, L"ab", L"12"},
    {"order_not_names", "<styles>ab</styles><tiles>cd</tiles>", 2, 1, L"ab", L"cd"},
    {"third_text_restyles", "<tiles>ab</tiles><styles>12</styles><styles>34</styles>", 2, 1, L"ab", L"34"},
    {"escaped_cells", "<tiles>&lt;&#9;&quot;</tiles>", 3, 1, L"&lt;&#9;&quot;", L"000"},
};

class LevelGridTest : public testing::TestWithParam<GridCase> {};

// The first tile row sets the width: "abc ab" gives 3 columns and fills the second row to abX,
// while "ab abc" gives 2 and cuts the second to ab. Texts count by position, not by element name:
// the first is the tiles, the second the styles, and a third replaces the styles. Style rows
// beyond the tiles are dropped, absent ones filled with '0'.
TEST_P(LevelGridTest, CutOrFilledToTheTiles) {
    const GridCase& c = GetParam();
    CorvaneLevelStats levels;
    ParseText(levels, std::string("<levels><level name=\"g\">") + c.text + "</level></levels>");
    LEVEL* level = levels.GetLevel(L"g");
    EXPECT_EQ(level->cols, c.cols);
    EXPECT_EQ(level->rows, c.rows);
    const std::wstring written = NarrowToWide(Written(levels));
    auto gridRows = [&](const std::wstring& element) {
        // Skips the name and three more characters, '<', '>' and the line break. For tiles that is
        // 5 + 3 = 8, which lands on the first row.
        const size_t from = written.find(L"<" + element + L">\n") + element.size() + 3;
        const size_t to = written.find(L"\t\t</" + element + L">");
        std::wstring rows;
        // Goes from line start to line start. The three tabs of indent are taken off both the
        // start and the length: with abX the break is at offset 6, which leaves 3 characters.
        for (size_t at = from; at < to; at = written.find(L'\n', at) + 1) {
            if (!rows.empty()) rows += L'|';
            rows += written.substr(at + 3, written.find(L'\n', at) - at - 3);
        }
        return rows;
    };
    EXPECT_EQ(gridRows(L"tiles"), c.tileRows);
    EXPECT_EQ(gridRows(L"styles"), c.styleRows);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelGridTest, testing::ValuesIn(kGridCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelStatsTest, TileRowsOfUnequalLengthAreLogged) {
    CapturedLog log;
    CorvaneLevelStats levels;
    ParseText(levels, "<levels><level name=\"g\"><tiles>abc ab</tiles></level></levels>");
    EXPECT_TRUE(log.Contains(L"Level 'g': tile rows cut or filled with 'X' to 3 x 2"));
}

class EmployeeTest : public testing::Test {
protected:
    // The constants' names begin with the level's name, so "shop" must match level_name below.
    // Levels 0 to 3 cost 0, 100, 200 and 300 to hire and 10 to 13 to train.
    void SetUp() override {
        ConnectScriptTables();
        for (int n = 0; n <= 3; ++n) {
            gGlobalValues.Set(L"shop_employee_hire_cost_skill" + std::to_wstring(n), PropertyValue(100 * n));
            gGlobalValues.Set(L"shop_employee_train_cost_skill" + std::to_wstring(n), PropertyValue(10 + n));
        }
        employee.level_name = L"shop";
        employee.skill[L"sales"] = 2;
        employee.skill[L"service"] = 3;
        employee.style[L"tone"] = 1;
    }
    // gGlobalValues outlives the fixture, so constants left in it would reach later tests. The
    // divisor set by the cost test is erased here too.
    void TearDown() override {
        for (int n = 0; n <= 3; ++n) {
            gGlobalValues.Erase(L"shop_employee_hire_cost_skill" + std::to_wstring(n));
            gGlobalValues.Erase(L"shop_employee_train_cost_skill" + std::to_wstring(n));
        }
        gGlobalValues.Erase(L"employee_salary_cost_divisor");
    }
    LEVEL_EMPLOYEE employee;
};

// Hiring is 200 + 300 = 500; counting the style as well would make it 600. The salary is that cost
// over the divisor with the fraction dropped, so 7 gives 71 and -2 gives -250. A divisor of 0 must
// give a salary of 0, not a division by zero.
TEST_F(EmployeeTest, CostsFromTheLevelsConstants) {
    struct {
        int divisor;
        int salary;
    } const kDivisors[] = {{7, 71}, {-2, -250}, {0, 0}};
    for (const auto& c : kDivisors) {
        gGlobalValues.Set(L"employee_salary_cost_divisor", PropertyValue(c.divisor));
        EXPECT_EQ(employee.GetHiringCost(), 500);  // skills only: levels 2 and 3
        EXPECT_EQ(employee.GetSalary(), c.salary) << "divisor " << c.divisor;
        EXPECT_EQ(employee.GetProperty(L"salary").ToInt(), c.salary);
    }
    EXPECT_EQ(employee.GetTrainingCost(L"service"), 13);
    EXPECT_EQ(employee.GetTrainingCost(L"juggling"), 10);  // from level 0
    // Asking for the cost of an unknown skill must not create it, as operator[] on the map would,
    // or it would be saved with the employee.
    EXPECT_EQ(employee.skill.count(L"juggling"), 0u);
}

TEST_F(EmployeeTest, KeysThatCannotBeAttributesAreLeftOutAndLogged) {
    CorvaneLevelStats levels;
    ParseText(levels, "<levels><level name=\"shop\"><employee type=\"clerk\" name=\"Ann\"/></level></levels>");
    auto* level = dynamic_cast<CORVANE_LEVEL*>(levels.GetLevel(L"shop"));
    LEVEL_EMPLOYEE& ann = *level->employees[0];
    ann.style = employee.style;
    ann.skill = employee.skill;
    // A space, quote, equals sign or '<' spoils the attribute syntax, and an XML name can neither
    // be empty nor start with a digit. The keys hired, type and name would repeat attributes that
    // the writer puts out itself.
    for (const wchar_t* bad : {L"a b", L"say\"hi\"", L"x=1", L"<", L"hired", L"type", L"name", L"1st", L""})
        ann.skill[bad] = 9;
    CapturedLog log;
    const std::string written = Written(levels);
    EXPECT_NE(written.find("<employee hired=\"true\" type=\"clerk\" name=\"Ann\" tone=\"1\" sales=\"2\" service=\"3\"/>"),
              std::string::npos)
        << written;
    EXPECT_TRUE(log.Contains(L"Level 'shop': employee 'Ann' (clerk): the key 'a b' cannot be saved and is left out"));
    EXPECT_TRUE(log.Contains(L"the key 'hired' cannot be saved"));
    EXPECT_TRUE(IsSavableKey(L"skill_2.b-c"));
    EXPECT_TRUE(IsSavableKey(L"\u00e9clat"));
    EXPECT_FALSE(IsSavableKey(L"name"));
}

TEST(LiveCounterTest, HandlesFollowTheirOwnLevelAndDieWithIt) {
    const HandleTable& handles = GetHandleTable();
    CorvaneLevelStats levels;
    ParseText(levels, "<levels><level name=\"x\" day=\"4\" money=\"50\" hints=\"2\"/></levels>");
    auto* level = dynamic_cast<CORVANE_LEVEL*>(levels.GetLevel(L"x"));
    // The property gives a handle, not the day itself. The table reads the level's field through
    // it, so the later change to 9 is seen with the same handle.
    const int day = level->GetProperty(L"day_ptr").ToInt();
    EXPECT_EQ(handles.ReadInt(day), 4);
    level->day = 9;
    EXPECT_EQ(handles.ReadInt(day), 9);
    EXPECT_EQ(handles.ReadInt(level->GetProperty(L"money_ptr").ToInt()), 50);
    EXPECT_EQ(handles.ReadInt(level->GetProperty(L"hints_ptr").ToInt()), 2);

    CorvaneLevelStats copy;
    copy.CopyFrom(levels);
    auto* copied = dynamic_cast<CORVANE_LEVEL*>(copy.GetLevel(L"x"));
    const int copiedDay = copied->GetProperty(L"day_ptr").ToInt();
    EXPECT_NE(copiedDay, day);
    copied->day = 1;
    EXPECT_EQ(handles.ReadInt(copiedDay), 1);
    EXPECT_EQ(handles.ReadInt(day), 9);

    levels.ClearLevels();
    // A handle whose level is gone reads 0, while the copy's handle, being its own, keeps working.
    EXPECT_EQ(handles.ReadInt(day), 0);
    EXPECT_EQ(handles.ReadInt(copiedDay), 1);
}

TEST(LevelStatsTest, CopyIsDeepAndKeepsTheFirstLevel) {
    TestCatalogue catalogue;
    CorvaneLevelStats levels;
    ParseText(levels, kLevels);
    CorvaneLevelStats copy;
    ParseText(copy, "<levels><level name=\"stale\"/></levels>");
    copy.CopyFrom(levels);
    copy.CopyFrom(copy);  // a copy of itself changes nothing
    EXPECT_EQ(Written(copy), Written(levels));
    EXPECT_EQ(copy.GetFirstLevel()->name, L"b<&\">");
    EXPECT_NE(copy.GetFirstLevel(), levels.GetFirstLevel());
    // Clearing the source proves the copy deep: records shared by the two would be gone from the
    // text compared last.
    levels.ClearLevels();
    EXPECT_EQ(levels.GetFirstLevel(), nullptr);
    EXPECT_EQ(Written(copy), WideToNarrow(kWritten));
}

// Only the start-up decides which level data the game reaches, as with the catalogue.
TEST(LevelStatsTest, LoadReadsThePropertiesFolderAndLeavesTheInstalledLevelData) {
    ScratchWorkingFolder here;
    WriteFile(here.Path() / "properties/levels.xml", "<levels><level name=\"one\"/></levels>");
    CorvaneLevelStats game;
    // Plays the part of the game's own store. Loading and destroying another store in the inner
    // block must leave this pointer in place.
    Installed<LevelStats> installed(gLevelStats, &game);
    {
        CorvaneLevelStats levels;
        EXPECT_TRUE(levels.Load());
        EXPECT_TRUE(levels.IsLoaded());
        EXPECT_NE(levels.GetLevel(L"one"), nullptr);
        EXPECT_EQ(gLevelStats, &game);
    }
    EXPECT_EQ(gLevelStats, &game);
}

}  // namespace
