/*
 * Feeds small XML catalogues to CorvaneItemStats and checks the records that come out: footprints
 * and doors read from an element's text, attribute values as a script expression sees them, and
 * the C++ class chosen for an element. Two tables drive the parameterised tests; a footprint row
 * brings its own document, while the field rows share one catalogue. The field tests need the
 * script tables connected and two global values set, which their fixture does before it parses.
 * The last test loads from a scratch working folder and watches that gItemStats keeps its value.
 */
#include "gamedata/ItemStats.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "data/ExpressionEvaluator.h"
#include "data/GlobalValues.h"
#include "GamedataTestFiles.h"
#include "support/Installed.h"

namespace {

// Door cells as "code@x,y" relative to the anchor, in file scan order.
std::string DoorText(const BUILDING_TYPE& building) {
    // Stays empty for a building without doors, which is what the table rows with "" compare
    // against.
    std::string text;
    for (const DOOR_CELL& door : building.doors) {
        if (!text.empty()) text += ' ';
        text += WideToNarrow(std::wstring(1, door.character)) + "@" + std::to_string(door.x) + "," +
                std::to_string(door.y);
    }
    return text;
}

// One record and what must come of it. A row with a logged reason also gives the size and doors
// expected after the refusal, since a refused footprint does not discard the record.
struct FootprintCase {
    const char* name;
    const char* record;  // the record element inside <props>
    int width, height;
    const char* doors;
    const wchar_t* logged;  // the reason in the log line, or nullptr
};
void PrintTo(const FootprintCase& c, std::ostream* os) { *os << c.name; }

// In the first row the letters fill columns 0-1 of both rows, so the size is 2 by 2 and the anchor
// is the far corner (1,1); the "1" at (2,1) is then 1,0 away. In the tie row the letters at (1,0)
// and (0,1) each make a 1 by 1 block; the "2" at (1,2) is expected at 1,1, so the anchor is (0,1).
// A refused text leaves the attributes in force, as with width 2 and height 3, and without
// attributes the size is 1 by 1.
const FootprintCase kFootprintCases[] = {
    {"door_from_far_corner", "<building type=\"t\">AB_\nAB1</building>", 2, 2, "1@1,0", nullptr},
    {"without_text_keeps_attributes", "<building type=\"t\" width=\"3\"/>", 3, 1, "", nullptr},
    {"unequal_rows_refused", "<building type=\"t\" width=\"2\" height=\"3\">AB A</building>", 2, 3, "",
     L"its rows differ in length"},
    {"no_letter_refused", "<building type=\"t\">_1 e_</building>", 1, 1, "", L"it holds no letter"},
    {"only_first_text", "<prop type=\"t\">_A\ne_<slot mask=\"m\"/>BBB BBB</prop>", 1, 1, "e@-1,1", nullptr},
    {"earliest_corner_wins_tie", "<building type=\"t\">_A A_ _2</building>", 1, 1, "2@1,1", nullptr},
};

class FootprintTest : public testing::TestWithParam<FootprintCase> {};

TEST_P(FootprintTest, SizeAndDoors) {
    const FootprintCase& c = GetParam();
    CapturedLog log;
    CorvaneItemStats items;
    ASSERT_TRUE(ParseText(items, std::string("<items><props>") + c.record + "</props></items>"));
    // The cast must also succeed for the row written as <prop>, so a prop record has to be a
    // BUILDING_TYPE as well.
    auto* building = dynamic_cast<BUILDING_TYPE*>(items.GetItemType(L"t"));
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(building->width, c.width);
    EXPECT_EQ(building->height, c.height);
    EXPECT_EQ(DoorText(*building), c.doors);
    if (c.logged) {
        EXPECT_TRUE(log.Contains(std::wstring(L"Item type 't': footprint refused, ") + c.logged)) << WideToNarrow(log.Text());
    } else {
        // An accepted footprint, or a record without text, must leave the log empty, so an extra
        // warning of whatever wording fails the row.
        EXPECT_EQ(log.Text(), L"");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FootprintTest, testing::ValuesIn(kFootprintCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One catalogue with a record of every kind, mostly without attributes.
const char kCatalogue[] = R"(<items>
  <customer>
    <person type="shopper"/>
    <ignored><person type="tourist" image="visitor" path_speed="2.5" auto_flip_x="false"/></ignored>
  </customer>
  <employee>
    <person type="clerk">
      <slot mask="m" x="1" y="1"/>
      <style name="tone" range="3"/>
      <layer template="clerk_body"/>
      <layer template="clerk_hair" style="tone"/>
    </person>
    <building type="kiosk" width="0x10" height="3x"/>
  </employee>
  <shelf>
    <prop type="rack" cost="120" delay="-2" orientations="4" auto_flip_x="0">
      <style name="tone" range="1"/>
      <slot mask="shirt" x="4" y="-20"/>
      <slot mask="hat" x="6" y="-28"/>
    </prop>
    <prop type="bare"/>
  </shelf>
  <wall>
    <building type="door"/>
    <building type="door" width="2"/>
  </wall>
</items>)";

// Type and property are joined to the expression "types.<type>.<property>", so a property may
// itself be a path or an index, such as "range.tone" or "layers[1]".
struct FieldCase {
    const char* name;
    const wchar_t* type;
    const wchar_t* property;
    const wchar_t* value;  // the answer's text
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// Number attributes are read up to the first character that does not fit: "0x10" gives 16 and "3x"
// gives 3. "false" is the answer both for a real false flag and for a name the record does not
// have, such as the rack's "range" or the style of a layer that names none. "door" occurs twice in
// the catalogue, and the width of 2 comes from the second record.
const FieldCase kFieldCases[] = {
    {"person_category", L"shopper", L"category", L"customer"},
    {"person_image_is_type", L"shopper", L"image", L"shopper"},
    {"person_size", L"shopper", L"width", L"1"},
    {"person_flips", L"shopper", L"auto_flip_x", L"true"},
    {"person_speed_constant", L"shopper", L"path_speed", L"1.5"},
    {"person_foot_constant", L"shopper", L"foot_offset", L"12"},
    {"inner_element_keeps_group", L"tourist", L"category", L"customer"},
    {"person_attributes", L"tourist", L"path_speed", L"2.5"},
    {"person_image", L"tourist", L"image", L"visitor"},
    {"person_no_flip", L"tourist", L"auto_flip_x", L"false"},
    {"employee_speed_constant", L"clerk", L"path_speed", L"1.5"},
    {"employee_range", L"clerk", L"range.tone", L"3"},
    {"employee_layers", L"clerk", L"layers.length", L"2"},
    {"employee_layer_order", L"clerk", L"layers[1]", L"clerk_hair"},
    {"employee_layer_style", L"clerk", L"style.clerk_hair", L"tone"},
    {"employee_plain_layer_no_style", L"clerk", L"style.clerk_body", L"false"},
    {"building_in_employee_group", L"kiosk", L"category", L"employee"},
    {"hex_width", L"kiosk", L"width", L"16"},
    {"digits_before_bad_character", L"kiosk", L"height", L"3"},
    {"building_no_flip", L"kiosk", L"auto_flip_x", L"false"},
    {"building_no_doors", L"kiosk", L"doors", L"0"},
    {"prop_cost", L"rack", L"cost", L"120"},
    {"prop_signed", L"rack", L"delay", L"-2"},
    {"prop_orientations", L"rack", L"orientations", L"4"},
    {"prop_flip_attribute", L"rack", L"auto_flip_x", L"false"},
    {"prop_ignores_style", L"rack", L"range", L"false"},
    {"prop_default_orientations", L"bare", L"orientations", L"2"},
    {"prop_default_flips", L"bare", L"auto_flip_x", L"true"},
    {"prop_default_cost", L"bare", L"stars_needed", L"0"},
    {"later_record_replaces", L"door", L"width", L"2"},
};

class ItemFieldTest : public testing::TestWithParam<FieldCase> {
protected:
    void SetUp() override {
        ConnectScriptTables();
        // The catalogue gives "shopper" and "clerk" no speed, so the 1.5 their rows expect comes
        // from this value, and the 12 for the foot offset from the next one. Both are in place
        // before the catalogue is parsed.
        gGlobalValues.Set(L"person_path_speed", PropertyValue(1.5f));
        gGlobalValues.Set(L"person_foot_offset", PropertyValue(12));
        ParseText(items, kCatalogue);
    }
    void TearDown() override {
        // gGlobalValues outlives the fixture, so the two values are taken out again; otherwise a
        // later test would find them set.
        gGlobalValues.Erase(L"person_path_speed");
        gGlobalValues.Erase(L"person_foot_offset");
    }
    CorvaneItemStats items;
};

TEST_P(ItemFieldTest, AnswersByName) {
    VariableMap variables;
    // The variable is given a pointer to the table inside the fixture's items, which therefore has
    // to outlive the evaluator. It does, being a member of the fixture.
    variables[L"types"] = PropertyValue(&items.GetTypes());
    ExpressionEvaluator evaluator(variables);
    const FieldCase& c = GetParam();
    // Every answer is compared as text, so integers, floats, flags and strings share one table
    // column: "types.rack.cost" has to read "120" and "types.tourist.path_speed" "2.5".
    EXPECT_EQ(evaluator.Evaluate(std::wstring(L"types.") + c.type + L"." + c.property).ToString(), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemFieldTest, testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ItemStatsTest, RecordKindFollowsElementAndGroup) {
    CorvaneItemStats items;
    ParseText(items, kCatalogue);
    // typeid of the dereferenced pointer names the exact class, where a dynamic_cast would also
    // accept a derived one. It shows that a <person> under <employee> becomes an EMPLOYEE_TYPE,
    // while a <building> in that same group stays a BUILDING_TYPE.
    EXPECT_EQ(typeid(*items.GetItemType(L"shopper")), typeid(PERSON_TYPE));
    EXPECT_EQ(typeid(*items.GetItemType(L"clerk")), typeid(EMPLOYEE_TYPE));
    EXPECT_EQ(typeid(*items.GetItemType(L"kiosk")), typeid(BUILDING_TYPE));
    EXPECT_EQ(typeid(*items.GetItemType(L"rack")), typeid(PROP_TYPE));
    EXPECT_EQ(items.GetItemType(L"missing"), nullptr);
    EXPECT_EQ(items.GetTypes().GetProperty(L"missing").GetTag(), PropertyValue::kBool);

    auto* rack = dynamic_cast<PROP_TYPE*>(items.GetItemType(L"rack"));
    // An ASSERT, because the lines below index slots[1]. The slots keep the order of the file, so
    // "hat" comes second.
    ASSERT_EQ(rack->slots.size(), 2u);
    EXPECT_EQ(rack->slots[1].mask, L"hat");
    EXPECT_EQ(rack->slots[1].x, 6);
    EXPECT_EQ(rack->slots[1].y, -28);
    EXPECT_TRUE(dynamic_cast<EMPLOYEE_TYPE*>(items.GetItemType(L"clerk"))->range.count(L"tone"));

    // The generic catalogue knows neither employees nor props.
    ItemStats plain;
    ParseText(plain, kCatalogue);
    EXPECT_EQ(typeid(*plain.GetItemType(L"clerk")), typeid(PERSON_TYPE));
    EXPECT_EQ(plain.GetItemType(L"rack"), nullptr);
}

// Only the start-up decides which catalogue the game reaches: one loaded later neither takes its
// place nor, when it goes, leaves the game without one.
TEST(ItemStatsTest, LoadReadsThePropertiesFolderAndLeavesTheInstalledCatalogue) {
    // Load takes no path and finds properties/items.xml through the working folder, so the scratch
    // folder has to be current before the load.
    ScratchWorkingFolder here;
    WriteFile(here.Path() / "properties/items.xml", "<items><things><building type=\"b\"/></things></items>");
    CorvaneItemStats game;
    Installed<ItemStats> installed(gItemStats, &game);
    {
        // Lives only in this inner block, so the check after the block sees gItemStats once this
        // catalogue's destructor has run.
        CorvaneItemStats items;
        EXPECT_FALSE(items.IsLoaded());
        EXPECT_TRUE(items.Load());
        EXPECT_TRUE(items.IsLoaded());
        // The category is the name of the enclosing group element, even for a group such as
        // "things" that the main catalogue does not use.
        EXPECT_EQ(items.GetItemType(L"b")->category, L"things");
        EXPECT_EQ(gItemStats, &game);
    }
    EXPECT_EQ(gItemStats, &game);
}

}  // namespace
