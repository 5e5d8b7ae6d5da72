/*
 * Checks how folders for data, the desktop and runtime files are derived from environment
 * variables and the user-dirs.dirs file. WithEnvironment gives UserFolders a lookup function over
 * a map, so the variables of the real environment play no part. Building names and parsing text
 * are tested by table, while the desktop tests create real folders under a temporary home, because
 * there the answer depends on what exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/TempFolder.h"
#include "platform/UserFolders.h"

namespace {

using platform::ParseUserDirsEntry;
using platform::UserFolders;
using Env = std::map<std::string, std::string>;

// The lambda keeps its own copy of the map, so the pointers it returns stay valid as long as the
// lambda does, whatever happens to the caller's map. An absent variable gives null, which differs
// from one set to an empty string.
UserFolders WithEnvironment(const Env& env) {
    return UserFolders([env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

struct DataCase {
    const char* name;
    Env env;
    std::string company, product;
    std::string folder;
};
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// The base is XDG_DATA_HOME if it is an absolute path, else .local/share under HOME, else the
// relative AppData/ without company or product. An empty company adds no level. Names cannot climb
// out of the base: ".." as a whole becomes "_", and in "a/../b" each slash becomes "_", giving the
// single name "a_.._b".
const DataCase kDataCases[] = {
    {"xdg_data_home", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/p"}}, "Kelvro", "Corvane", "/data/Kelvro/Corvane/"},
    {"xdg_data_home_with_slash", {{"XDG_DATA_HOME", "/data/"}}, "Kelvro", "Corvane", "/data/Kelvro/Corvane/"},
    {"home_default", {{"HOME", "/home/p"}}, "Kelvro", "Corvane", "/home/p/.local/share/Kelvro/Corvane/"},
    {"relative_xdg_ignored", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/p"}}, "Kelvro", "Corvane",
     "/home/p/.local/share/Kelvro/Corvane/"},
    {"empty_xdg_ignored", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}}, "Kelvro", "Corvane",
     "/home/p/.local/share/Kelvro/Corvane/"},
    {"no_company", {{"HOME", "/home/p"}}, "", "Product", "/home/p/.local/share/Product/"},
    {"names_are_never_paths", {{"HOME", "/home/p"}}, "..", "a/../b", "/home/p/.local/share/_/a_.._b/"},
    {"no_home_at_all", {}, "Kelvro", "Corvane", "AppData/"},
};

class DataFolderTest : public testing::TestWithParam<DataCase> {};
TEST_P(DataFolderTest, Builds) {
    const DataCase& c = GetParam();
    EXPECT_EQ(WithEnvironment(c.env).DataFolder(c.company, c.product), c.folder);
}
INSTANTIATE_TEST_SUITE_P(Cases, DataFolderTest, testing::ValuesIn(kDataCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct UserDirsCase {
    const char* name;
    std::string text;
    std::string folder;
};
void PrintTo(const UserDirsCase& c, std::ostream* os) { *os << c.name; }

// A value counts only if it is quoted, closed, and absolute or starting with $HOME as a complete
// name, so $HOMEX is refused. Lines that do not count are skipped without clearing an earlier
// result: after "/a", "relative" and "/b" the answer is "/b".
const UserDirsCase kUserDirsCases[] = {
    {"home_relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/p/Desktop"},
    {"absolute", "# written by a tool\nXDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
    {"home_itself", "XDG_DESKTOP_DIR=\"$HOME\"", "/home/p"},
    {"escaped_quote", "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/home/p/My \"Desk\""},
    {"last_valid_line_wins", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"relative\"\nXDG_DESKTOP_DIR=\"/b\"\n", "/b"},
    {"relative_ignored", "XDG_DESKTOP_DIR=\"Desktop\"\n", ""},
    {"other_variable_prefix", "XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", ""},
    {"unquoted_ignored", "XDG_DESKTOP_DIR=$HOME/Desktop\n", ""},
    {"unterminated_ignored", "XDG_DESKTOP_DIR=\"$HOME/Desktop\n", ""},
    {"commented_out", "#XDG_DESKTOP_DIR=\"/x\"\n", ""},
    {"other_key", "XDG_DESKTOP_DIRS=\"/x\"\nXDG_MUSIC_DIR=\"/m\"\n", ""},
    {"empty", "", ""},
};

class UserDirsTest : public testing::TestWithParam<UserDirsCase> {};
TEST_P(UserDirsTest, Parses) {
    EXPECT_EQ(ParseUserDirsEntry(GetParam().text, "XDG_DESKTOP_DIR", "/home/p"), GetParam().folder);
}
INSTANTIATE_TEST_SUITE_P(Cases, UserDirsTest, testing::ValuesIn(kUserDirsCases),
                         [](const auto& row) { return std::string(row.param.name); });

class DesktopFolderTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(home / ".config"); }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before Desktop reads it.
    void WriteUserDirs(const std::string& text) { std::ofstream(home / ".config/user-dirs.dirs") << text; }
    // The argument is the data folder, the answer of last resort.
    std::string Desktop() const { return WithEnvironment({{"HOME", home.path()}}).DesktopFolder("/data/"); }

    TempFolder home;
};

TEST_F(DesktopFolderTest, ConfiguredFolderWhenItExists) {
    std::filesystem::create_directories(home / "Schreibtisch");
    WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // The folder comes back with a slash at its end, ready for a file name to be appended.
    EXPECT_EQ(Desktop(), home / "Schreibtisch/");
}

// The same configuration is asked twice: first neither the configured folder nor Desktop exists,
// then Desktop does and is preferred to the data folder.
TEST_F(DesktopFolderTest, MissingConfiguredFolderFallsBack) {
    WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(Desktop(), "/data/");
    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(Desktop(), home / "Desktop/");
}

TEST_F(DesktopFolderTest, NoDesktopAnywhereIsTheDataFolder) { EXPECT_EQ(Desktop(), "/data/"); }

TEST(RuntimeFolderTest, RuntimeDirElseDataBase) {
    EXPECT_EQ(WithEnvironment({{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/p"}}).RuntimeFolder(),
              "/run/user/1000/");
    // A relative runtime path is ignored like a relative data path, and the data base is used
    // without company or product.
    EXPECT_EQ(WithEnvironment({{"XDG_RUNTIME_DIR", "run"}, {"HOME", "/home/p"}}).RuntimeFolder(),
              "/home/p/.local/share/");
    // With no variables at all the result is empty, unlike DataFolder, which falls back to
    // AppData/.
    EXPECT_EQ(WithEnvironment({}).RuntimeFolder(), "");
}

}  // namespace
