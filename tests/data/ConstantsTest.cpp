/*
 * Loads constants files through the Constants constructor and checks what then stands in the
 * shared gGlobalValues table. One suite reads the fixture file once and looks up one key per case.
 * Single tests cover the default path, a second reading, a broken file and a missing one, and the
 * last suite reads the demo content from an archive and from loose files. The constructor does the
 * reading, so connected tables, error capture, mounted archive and working folder must be in place
 * before a Constants object is made.
 */
#include "data/Constants.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/ExpressionEvaluator.h"
#include "data/GlobalValues.h"
#include "data/PakInterface.h"
#include "DataTestFiles.h"
#include "support/DataTables.h"

namespace {

struct ConstantCase {
    const char* name;
    std::wstring key;
    PropertyValue::Tag tag;
    std::wstring text;  // the string view of the stored value
};
void PrintTo(const ConstantCase& c, std::ostream* os) { *os << c.name; }

// What tests/fixtures/data/properties/constants.xml defines.
const ConstantCase kFixtureCases[] = {
    {"LaterAttributeSortsFirst", L"b", PropertyValue::kInt, L"6"},
    {"EarlierAttributeSortsFirst", L"a", PropertyValue::kInt, L"3"},
    // p sorts before q: q is still undefined, stands for the text "q", whose int view is 0.
    {"UsesNameNotYetDefined", L"p", PropertyValue::kInt, L"0"},
    {"DefinedAfterItsUser", L"q", PropertyValue::kInt, L"3"},
    {"NamesItself", L"x", PropertyValue::kString, L"x"},
    {"UsesEarlierElements", L"sum", PropertyValue::kInt, L"9"},
    {"RealArithmetic", L"ratio", PropertyValue::kReal, L"1.5"},
    {"UndefinedNameJoinsAsText", L"label", PropertyValue::kString, L"3_items"},
    {"NestedDefine", L"nested", PropertyValue::kInt, L"8"},
    {"RedefinitionReplaces", L"redefined", PropertyValue::kInt, L"2"},
    {"ConstantBuiltinReadsTable", L"via_builtin", PropertyValue::kInt, L"3"},
    {"ConstantBuiltinCreatesMissing", L"never_defined", PropertyValue::kInt, L"0"},
};

// The file is read once for the whole suite, so a case may look values up but must not change the
// table the next case reads.
class ConstantsFixtureTest : public testing::TestWithParam<ConstantCase> {
protected:
    // A first reading: names a definition uses must not exist yet.
    static void SetUpTestSuite() {
        // Definitions may call the constant built-in, as via_builtin does, and that built-in asks
        // the installed global value service. The tables are therefore connected before the file
        // is read.
        ConnectScriptTables();
        saved.emplace();
        Constants constants(CORVANE_FIXTURES "/data/properties/constants.xml");
    }
    // Ends the saved state with the suite; as a static member it would otherwise live until the
    // program exits and reach into later suites.
    static void TearDownTestSuite() { saved.reset(); }
    static inline std::optional<SavedDataTables> saved;
};

TEST_P(ConstantsFixtureTest, StoresEvaluatedDefinition) {
    const ConstantCase& c = GetParam();
    // Asserted rather than expected, so a missing key ends the case here and the tag and text of a
    // value that was never defined are not compared.
    ASSERT_TRUE(gGlobalValues.IsDefined(c.key));
    PropertyValue value = gGlobalValues.Get(c.key);
    EXPECT_EQ(value.GetTag(), c.tag);
    EXPECT_EQ(value.ToString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstantsFixtureTest, testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConstantsTest, OnlyDefineAttributesBecomeValues) {
    Constants constants(CORVANE_FIXTURES "/data/properties/constants.xml");
    for (const wchar_t* name : {L"ignored", L"define", L"group", L"constants", L"other"})
        EXPECT_FALSE(gGlobalValues.IsDefined(name)) << name;
}

// The key a is set to 100 before each reading, so a 3 afterwards can come only from the file. The
// entry set_by_code is not in the file and must survive both readings.
TEST(ConstantsTest, DefaultReadsPropertiesFolderAndRereadingKeepsOtherEntries) {
    WorkingFolder here(CORVANE_FIXTURES "/data");
    gGlobalValues.Set(L"a", PropertyValue(100));
    gGlobalValues.Set(L"set_by_code", PropertyValue(L"kept"));
    Constants first;
    EXPECT_EQ(GetGlobalInt(L"a"), 3);
    gGlobalValues.Set(L"a", PropertyValue(100));
    Constants second;
    EXPECT_EQ(GetGlobalInt(L"a"), 3);
    EXPECT_EQ(GetGlobalInt(L"redefined"), 2);
    EXPECT_EQ(GetGlobalValue(L"set_by_code").ToString(), L"kept");
}

// A broken file keeps what was defined before the error and reports the error with its line.
TEST(ConstantsTest, MalformedFileKeepsEarlierDefinitions) {
    const std::string path = WriteScratchFile("constants.xml",
                                              "<constants>\n<define broken_first=\"5\"/>\n"
                                              "<define broken_second=\"6\">\n</other>\n"
                                              "<define broken_third=\"7\"/>\n</constants>\n");
    CapturedParserErrors shown;
    Constants constants(path);
    EXPECT_EQ(GetGlobalInt(L"broken_first"), 5);
    EXPECT_EQ(GetGlobalInt(L"broken_second"), 6);
    EXPECT_FALSE(gGlobalValues.IsDefined(L"broken_third"));
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], L"End 'other' Doesn't Match Start 'define' on Line 4 in File '" +
                                  std::wstring(path.begin(), path.end()) + L"'");
}

TEST(ConstantsTest, MissingFileDefinesNothingAndShowsNothing) {
    // The scratch folder belongs to this test and nothing is written to it, so the default path
    // finds no file there.
    WorkingFolder here(ScratchFolder());
    CapturedParserErrors shown;
    Constants constants;
    EXPECT_TRUE(shown.texts.empty());
}

// The demo content, from the packed main.pak of the build and from the loose content folder.
struct ContentCase {
    const char* name;
    std::wstring key;
    std::wstring text;
};
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

const ContentCase kContentCases[] = {
    {"Logging", L"logging", L"0"},
    {"FadeTime", L"dialog_fade_time", L"25"},
    {"AttributeOrder", L"tile_step_y", L"24"},
    {"EarlierElement", L"customer_frequency_max", L"5"},
};

enum class Source { kArchive, kLooseFiles };

class ConstantsContentTest : public testing::TestWithParam<std::tuple<Source, ContentCase>> {};

TEST_P(ConstantsContentTest, LoadsDemoConstants) {
    const auto& [source, c] = GetParam();
    // Declared outside the branch so that a mounted archive stays mounted until the constants have
    // been read. For loose files it stays empty.
    PakInterface pak;
    std::string folder = CORVANE_SOURCE_DIR "/content";
    if (source == Source::kArchive) {
        std::string error;
        ASSERT_TRUE(pak.MountArchive(CORVANE_BINARY_DIR "/main.pak", &error)) << error;
        folder = ScratchFolder();  // no loose properties/ here: only the archive can answer
    }
    WorkingFolder here(folder);
    SavedDataTables tables;
    CapturedParserErrors shown;
    Constants constants;
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(GetGlobalValue(c.key).ToString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstantsContentTest,
                         testing::Combine(testing::Values(Source::kArchive, Source::kLooseFiles),
                                          testing::ValuesIn(kContentCases)),
                         [](const auto& info) {
                             // The prefix keeps parameter names unique, which gtest requires:
                             // FadeTime runs once as Pak_FadeTime and once as Loose_FadeTime.
                             return std::string(std::get<0>(info.param) == Source::kArchive ? "Pak_" : "Loose_") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
