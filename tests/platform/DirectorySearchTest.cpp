/*
 * Exercises wildcard matching, folder search, file mapping and file-time conversion. Matching and
 * conversion are tested on plain values, while search and mapping work on real files that a
 * fixture creates before each test. The search asks for a folder in a different case from the one
 * on disk, since lookups must ignore case even where the file system does not.
 */
#include "platform/DirectorySearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "platform/MappedFile.h"
#include "support/TempFolder.h"

namespace {

struct WildcardCase {
    const char* name;
    const char* pattern;
    const char* text;
    bool match;
};
void PrintTo(const WildcardCase& c, std::ostream* os) { *os << c.name; }

// Matching ignores case and must cover the whole text, so "abc" does not match "abcd". For "*a*b"
// on "xaxxab" the first star takes "x" and the second has to stretch over "xxa" before the final b
// fits.
const WildcardCase kWildcardCases[] = {
    {"star_suffix", "*.PNG", "shelf.png", true},
    {"star_suffix_other", "*.PNG", "shelf.pngx", false},
    {"question", "a?c", "abc", true},
    {"question_needs_one", "a?c", "ac", false},
    {"two_stars_backtrack", "*a*b", "xaxxab", true},
    {"star_alone", "*", "", true},
    {"exact_case_folded", "ReadMe.TXT", "readme.txt", true},
    {"prefix_only", "abc", "abcd", false},
};

class WildcardMatchTest : public testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardMatchTest, Matches) {
    EXPECT_EQ(platform::WildcardMatch(GetParam().pattern, GetParam().text), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Cases, WildcardMatchTest, testing::ValuesIn(kWildcardCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ScratchTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "Images" / "Sub");
        std::ofstream(m_dir / "Images" / "a.png") << "12345";
        std::ofstream(m_dir / "Images" / "b.PNG") << "";
        std::ofstream(m_dir / "Images" / "c.txt") << "";
    }
    TempFolder m_folder;
    // Initialised from m_folder, so it must stay declared after it.
    const std::filesystem::path m_dir = m_folder.path();
};

TEST_F(ScratchTest, SearchResolvesTheFolderWithoutRegardToCaseAndSkipsDots) {
    platform::DirectorySearch search;
    platform::FileInfo info;
    std::set<std::string> found;
    // The folder on disk is Images and the mask is joined with a backslash; the search must cope
    // with both.
    ASSERT_TRUE(search.First((m_dir / "IMAGES").string() + "\\*", info));
    // First already fills info with an entry, so the body runs before Next is asked.
    do {
        found.insert(info.name + (info.isDirectory ? "/" : ""));
        if (info.name == "a.png") {
            EXPECT_EQ(info.size, 5u);
            EXPECT_GT(info.fileTime, 116444736000000000u);  // after 1970
        }
    } while (search.Next(info));
    EXPECT_EQ(found, (std::set<std::string>{"Sub/", "a.png", "b.PNG", "c.txt"}));
    EXPECT_FALSE(search.First((m_dir / "missing" / "*").string(), info));
}

TEST_F(ScratchTest, MappedFileMapsRegularFilesOnly) {
    platform::MappedFile file;
    ASSERT_TRUE(file.Open((m_dir / "Images" / "a.png").string()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), "12345");
    EXPECT_TRUE(file.Open((m_dir / "Images" / "b.PNG").string()));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_FALSE(file.Open(m_dir.string()));
    EXPECT_FALSE(file.Open((m_dir / "none").string()));
    // A failed Open also gives up the file opened earlier on the same object.
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileTimeTest, CountsHundredNanosecondsFrom1601) {
    EXPECT_EQ(platform::UnixTimeToFileTime(0, 0), 116444736000000000u);
    // One second is 10,000,000 units and 500 ns is 5, hence 10,000,005 above the 1970 value.
    EXPECT_EQ(platform::UnixTimeToFileTime(1, 500), 116444736010000005u);
}

}  // namespace
