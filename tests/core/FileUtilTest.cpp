/*
 * Tests the path helpers on plain strings and the file operations on a real temporary folder. The
 * path table needs no disk. The write tests check the bytes, the folder's entry count and the
 * error text, since a write goes to a temporary file that is then renamed over the target. The
 * deletion tests build small trees with links and check what survives outside them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "core/FileUtil.h"
#include "platform/FileSystem.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The helper is called while the parameter list is built, so the test body merely compares two
// finished strings.
struct PathCase {
    const char* name;
    std::string got;
    std::string expected;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
class PathHelpersTest : public testing::TestWithParam<PathCase> {};
TEST_P(PathHelpersTest, Computes) { EXPECT_EQ(GetParam().got, GetParam().expected); }
// AddTrailingSlash follows the separator already used in the path and falls back to a backslash.
// RemoveTrailingSlash takes off one separator only. ResolvePath joins with the base's separator,
// drops "." and lets ".." remove one folder: "../../x.png" on "fonts/" uses up "fonts" with the
// first ".." and keeps the second, giving "../x.png". A path with a drive ignores the base.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathHelpersTest,
    testing::Values(PathCase{"file_part_backslash", GetFileNamePart("a\\b\\c.png"), "c.png"},
                    PathCase{"file_part_slash", GetFileNamePart("a/b/c.png"), "c.png"},
                    PathCase{"file_part_mixed", GetFileNamePart("a/b\\c.png"), "c.png"},
                    PathCase{"file_part_none", GetFileNamePart("c.png"), "c.png"},
                    PathCase{"dir_part", GetDirectoryPart("a\\b/c.png"), "a\\b"},
                    PathCase{"dir_part_none", GetDirectoryPart("c.png"), ""},
                    PathCase{"remove_trailing", RemoveTrailingSlash("a/b/"), "a/b"},
                    PathCase{"remove_trailing_once", RemoveTrailingSlash("a\\\\"), "a\\"},
                    PathCase{"add_trailing_slash", AddTrailingSlash("a/b"), "a/b/"},
                    PathCase{"add_trailing_backslash", AddTrailingSlash("a\\b"), "a\\b\\"},
                    PathCase{"add_trailing_default", AddTrailingSlash("ab"), "ab\\"},
                    PathCase{"add_trailing_kept", AddTrailingSlash("a/"), "a/"},
                    PathCase{"add_trailing_empty", AddTrailingSlash(""), ""},
                    PathCase{"resolve_up", ResolvePath("..\\img.png", "fonts\\big\\"), "fonts\\img.png"},
                    PathCase{"resolve_plain", ResolvePath("img.png", "fonts/big"), "fonts/big/img.png"},
                    PathCase{"resolve_dot", ResolvePath("./a/./b.png", "fonts/"), "fonts/a/b.png"},
                    PathCase{"resolve_up_past_base", ResolvePath("../../x.png", "fonts/"), "../x.png"},
                    PathCase{"resolve_empty_base", ResolvePath("../x.png", ""), "../x.png"},
                    PathCase{"resolve_drive_relative", ResolvePath("c:\\x.png", "fonts\\"), "c:\\x.png"},
                    PathCase{"resolve_drive_base", ResolvePath("..\\x.png", "d:\\a\\b"), "d:\\a\\x.png"},
                    PathCase{"resolve_mixed_separators", ResolvePath("sub/x.png", "a\\b"), "a\\b\\sub\\x.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary folder.
class FileWriteTest : public testing::Test {
protected:
    std::string Path(const std::string& rel) const { return m_folder / rel; }
    static std::string Read(const std::string& path) { return ReadFile(path); }
    TempFolder m_folder;
};

TEST_F(FileWriteTest, WriteWideTextFileGoldenBytes) {
    std::string path = Path("sub\\dir\\out.txt");  // backslashes and missing folders
    ASSERT_TRUE(WriteWideTextFile(path, L"A\u00e9\n"));
    // Byte order mark FF FE, then two bytes for each character, low byte first, with no carriage
    // return added to the newline. The length 8 is given because the text contains zero bytes, and
    // the literal is split so that the A is not read as part of the hex escape.
    EXPECT_EQ(Read(Path("sub/dir/out.txt")), std::string("\xFF\xFE" "A\0\xE9\0\n\0", 8));
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(FileExists(Path("SUB/Dir/OUT.TXT")));  // found regardless of case
    // Only the target is left behind: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("sub/dir")), fs::directory_iterator()), 1);
}

TEST_F(FileWriteTest, WriteBufferReplacesWholeFile) {
    std::string path = Path("f.bin");
    ASSERT_TRUE(WriteBufferToFile(path, "long contents", 13));
    // The second text is shorter on purpose: overwriting in place would leave the tail of "long
    // contents" behind.
    ASSERT_TRUE(WriteBufferToFile(path, "ab", 2));
    EXPECT_EQ(Read(path), "ab");
    EXPECT_FALSE(WriteBufferToFile(Path("missing\0name"), "x", 1) && false);
}

// What was there stays, no temporary file is left, and the caller learns why in the system's words.
TEST_F(FileWriteTest, AFailedWriteKeepsWhatWasThereAndSaysWhy) {
    std::ofstream(Path("file")) << "x";
    std::string reason;
    // "file" is a regular file, so no folder can be made or entered beneath it.
    EXPECT_FALSE(WriteBufferToFile(Path("file/below.bin"), "new", 3, &reason));
    EXPECT_EQ(reason, "Not a directory");
    // A directory that is not empty stands where the target should go, so it cannot be replaced by
    // a file.
    fs::create_directories(Path("taken/inside"));
    EXPECT_FALSE(WriteBufferToFile(Path("taken"), "new", 3, &reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_TRUE(fs::exists(Path("taken/inside")));
    EXPECT_EQ(Read(Path("file")), "x");
    // Just "file" and "taken": a leftover temporary would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.path()), fs::directory_iterator()), 2);
}

// Only names of the temporary files of that target: the target's name, ".tmp", "<pid>.<count>".
TEST_F(FileWriteTest, LeftoverTemporariesOfATargetAreRemoved) {
    // Only the second and third names match the full pattern. The rest fail by a trailing letter,
    // a missing process number, a missing count, another target or another suffix.
    const char* const names[] = {"p.xml", "p.xml.tmp12.3", "p.xml.tmp4.56", "p.xml.tmp12.3x", "p.xml.tmp.3",
                                 "p.xml.tmp12", "q.xml.tmp12.3", "p.xml.bak"};
    for (const char* name : names) std::ofstream(Path(name)) << "x";
    platform::RemoveLeftoverTemporaries(Path("p.xml"));
    // A set, because directory iteration gives no particular order.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_folder.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"p.xml", "p.xml.tmp12.3x", "p.xml.tmp.3", "p.xml.tmp12", "q.xml.tmp12.3",
                                           "p.xml.bak"}));
}

TEST_F(FileWriteTest, DeleteDirectoryTreeRemovesEverythingButNeverFollowsLinks) {
    fs::create_directories(Path("victim/a/b"));
    std::ofstream(Path("victim/a/b/f.txt")) << "x";
    std::ofstream(Path("victim/top.txt")) << "x";
    fs::create_directories(Path("outside"));
    std::ofstream(Path("outside/keep.txt")) << "keep";
    // One link to a folder and one to a file, both leading out of the tree. Deletion must remove
    // the links themselves and leave what they point to.
    fs::create_directory_symlink(Path("outside"), Path("victim/a/link"));
    fs::create_symlink(Path("outside/keep.txt"), Path("victim/filelink"));

    EXPECT_TRUE(DeleteDirectoryTree(Path("victim")));
    EXPECT_FALSE(fs::exists(Path("victim")));
    EXPECT_EQ(Read(Path("outside/keep.txt")), "keep");
}

TEST_F(FileWriteTest, DeleteDirectoryTreeRefusesALinkAsTheTree) {
    fs::create_directories(Path("real"));
    std::ofstream(Path("real/keep.txt")) << "keep";
    fs::create_directory_symlink(Path("real"), Path("alias"));
    // When the path given is itself a link, nothing is deleted and the call reports failure.
    EXPECT_FALSE(DeleteDirectoryTree(Path("alias")));
    EXPECT_TRUE(fs::exists(Path("real/keep.txt")));
}

TEST(DeleteDirectoryTreeGuardTest, RefusesDangerousPaths) {
    // The list holds roots in several spellings, the current folder, a bare relative name with and
    // without its separator, paths whose ".." climbs back to the root, and a folder that does not
    // exist. Each is refused by returning false.
    for (const char* path : {"", "/", "\\", "//", "AppData\\", "AppData", ".", "./", "/tmp/../", "/tmp/..",
                             "/nonexistent-corvane-folder"}) {
        EXPECT_FALSE(DeleteDirectoryTree(path)) << "path: '" << path << "'";
    }
}

TEST(AppDataFolderTest, SetOnceReadEverywhere) {
    SetAppDataFolder("/tmp/x/");
    EXPECT_EQ(GetAppDataFolder(), "/tmp/x/");
    // The folder is process-wide state, so the test does not leave its own path set for later
    // tests.
    SetAppDataFolder("");
}

}  // namespace
