/*
 * Checks how localization XML becomes entries of the shared gLocalizedText table: the [br]
 * replacement on its own, the keys and texts that each element form yields, the effect of repeated
 * keys, and loading from loose files or a mounted archive. The table is global, so a
 * SavedDataTables object is created before each load and stays alive until the checks are done.
 */
#include "data/Localization.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/LocalizedText.h"
#include "data/PakInterface.h"
#include "DataTestFiles.h"
#include "support/DataTables.h"

namespace {

struct BreakCase {
    const char* name;
    std::wstring in;
    std::wstring out;
};
// GoogleTest finds this overload through the namespace of BreakCase and prints the case name in
// failure messages instead of raw bytes.
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

// In ScanResumesAfterInsertion the inner marker at index 2 becomes a line feed and the scan goes
// on behind it, so the outer brackets stay as plain text. The match is exact: other case or a
// lacking bracket leaves the text alone.
const BreakCase kBreakCases[] = {
    {"Middle", L"Hello[br]there", L"Hello\nthere"},
    {"Adjacent", L"[br][br]", L"\n\n"},
    {"ScanResumesAfterInsertion", L"[b[br]r]", L"[b\nr]"},
    {"CaseMatters", L"a[BR]b", L"a[BR]b"},
    {"Unclosed", L"a[br", L"a[br"},
    {"Empty", L"", L""},
};

class ReplaceLineBreaksTest : public testing::TestWithParam<BreakCase> {};

TEST_P(ReplaceLineBreaksTest, Replaces) {
    EXPECT_EQ(Localization::ReplaceLineBreaks(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceLineBreaksTest, testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    std::wstring key;
    std::wstring text;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// What tests/fixtures/data/properties/localization.xml stores.
const TextCase kFixtureTexts[] = {
    {"ElementText", L"greeting", L"Hello\nthere"},
    {"IdElement", L"menu", L"Main\n\nmenu"},
    {"PairTitle", L"intro_title", L"A"},
    {"PairText", L"intro_text", L"B\n"},
    {"FoldedWhiteSpace", L"spaced", L"several words here"},
    {"TextWithoutElement", L"", L"stray"},
};

class LocalizationFixtureTest : public testing::TestWithParam<TextCase> {
protected:
    // Runs once for the whole suite, so the cases share one load. The tables are saved before the
    // load changes them. LoadPropertiesFile gets a bare file name and finds it in the properties
    // folder below the working folder, which is why the folder is switched first.
    static void SetUpTestSuite() {
        saved.emplace();
        WorkingFolder here(CORVANE_FIXTURES "/data");
        Localization().LoadPropertiesFile("localization.xml");
    }
    static void TearDownTestSuite() { saved.reset(); }
    // Optional, so that the object is created and destroyed by the suite's set-up and tear-down
    // and not at program start and exit.
    static inline std::optional<SavedDataTables> saved;
};

TEST_P(LocalizationFixtureTest, StoresText) {
    // Get would add a lacking key with an empty text, so its presence is checked first.
    ASSERT_TRUE(gLocalizedText.IsDefined(GetParam().key));
    EXPECT_EQ(gLocalizedText.Get(GetParam().key), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalizationFixtureTest, testing::ValuesIn(kFixtureTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalizationTest, StoresNothingElse) {
    // The exact count below needs a table that starts out empty, whatever other tests have stored.
    SavedDataTables tables;
    Localization().ParseFile(CORVANE_FIXTURES "/data/properties/localization.xml");
    // greeting, menu, intro_title, intro_text, spaced, first, and the stray text's empty key
    EXPECT_EQ(gLocalizedText.Size(), 7u);
    EXPECT_FALSE(gLocalizedText.IsDefined(L"pair"));
    EXPECT_FALSE(gLocalizedText.IsDefined(L"texts"));
}

TEST(LocalizationTest, MissingKeyReadsEmptyAndIsAdded) {
    SavedDataTables tables;
    EXPECT_FALSE(gLocalizedText.IsDefined(L"no_such_text"));
    EXPECT_EQ(gLocalizedText.Get(L"no_such_text"), L"");
    EXPECT_TRUE(gLocalizedText.IsDefined(L"no_such_text"));
    gLocalizedText.Set(L"no_such_text", L"later");
    EXPECT_EQ(gLocalizedText.Get(L"no_such_text"), L"later");
}

// Entries apply in document order. The key k gets "one" from the id element and then "two" from
// its own element. The pair adds suffixes to its tag, so it writes k_text as "x" and leaves k
// alone, and the last id turns k_text into "three".
TEST(LocalizationTest, LaterEntryOverwrites) {
    SavedDataTables tables;
    const std::string path = WriteScratchFile(
        "localization.xml", "<t><id tag=\"k\" value=\"one\"/><k>two</k><pair tag=\"k\" title=\"t\" text=\"x\"/>"
                            "<id tag=\"k_text\" value=\"three\"/></t>");
    Localization().ParseFile(path);
    EXPECT_EQ(gLocalizedText.Get(L"k"), L"two");
    EXPECT_EQ(gLocalizedText.Get(L"k_text"), L"three");
}

enum class Source { kArchive, kLooseFiles };

class LocalizationContentTest : public testing::TestWithParam<Source> {};

TEST_P(LocalizationContentTest, LoadsDemoTexts) {
    PakInterface pak;
    std::string folder = CORVANE_SOURCE_DIR "/content";
    if (GetParam() == Source::kArchive) {
        std::string error;
        ASSERT_TRUE(pak.MountArchive(CORVANE_BINARY_DIR "/main.pak", &error)) << error;
        // Away from the content folder the texts have to come out of the mounted archive. The
        // loader is not handed pak; it reaches the instance through the shared pointer.
        folder = ScratchFolder();
    }
    WorkingFolder here(folder);
    SavedDataTables tables;
    // Has to exist before the load to catch the parser's errors; an empty list then means that the
    // file parsed without complaint.
    CapturedParserErrors shown;
    Localization().LoadPropertiesFile("localization.xml");
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(gLocalizedText.Get(L"game_title"), L"Corvane Brindell");
    EXPECT_EQ(gLocalizedText.Get(L"quit_text"), L"Close the shop for today?\nYour progress is saved.");
    EXPECT_EQ(gLocalizedText.Get(L"welcome"), L"Welcome to\nCorvane Brindell!");
}

INSTANTIATE_TEST_SUITE_P(Sources, LocalizationContentTest, testing::Values(Source::kArchive, Source::kLooseFiles),
                         [](const auto& info) { return std::string(info.param == Source::kArchive ? "Pak" : "Loose"); });

}  // namespace
