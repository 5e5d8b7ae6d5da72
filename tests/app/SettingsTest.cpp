/*
 * Checks the settings file, the content's configuration file and the wipe of the per-user folder
 * that a changed version causes. A rig points the global data folder at a temporary one; tests
 * then write a file or set values, call ReadSettings, ReadConfig or WriteSettings, and compare the
 * bytes on disk or the state of a second application that stands for the next start. ReadSettings
 * has to come before ReadConfig in such a start, since it supplies the stored version that the
 * content's version is compared with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppFakes.h"
#include "app/ConfigStats.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "media/TrackInterface.h"
#include "support/HostScopes.h"

namespace {

// UTF-16LE of ASCII text with the signature, spelled out byte by byte.
std::string Utf16File(const std::string& ascii) {
    // FF FE is the little-endian byte order mark. Each ASCII character follows as its own byte and
    // a zero byte, so "a" becomes 61 00; text outside ASCII would come out wrong.
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The parent folder is made first because an output stream does not create folders. Binary mode
// keeps the bytes from being changed on the way to disk.
void WriteUtf16(const std::string& path, const std::string& ascii) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << Utf16File(ascii);
}

// The data folder is a global setting, so the destructor clears it for the tests that follow. Its
// body runs before the temporary folder member is destroyed, which means the setting does not
// outlive the folder it names.
struct SettingsRig : AppRig {
    TempFolder temp;
    SettingsRig() { SetAppDataFolder(temp.str() + "data/"); }
    ~SettingsRig() { SetAppDataFolder(""); }
    std::string SettingsPath() const { return temp.str() + "data/settings.xml"; }
};

TEST(SettingsFileTest, GoldenBytes) {
    SettingsRig rig;
    TestApp& app = rig.app;
    app.ReadSettings();  // none yet: the defaults stay, and the run is marked as going on
    app.SetConfigVersion(3);
    app.SetSfxVolume(0.85);
    app.SetMouseSpeed(7);
    // The names are set in the order music, b, a and expected as a, b, music: the volumes are
    // written sorted by name. 0.29 is a deliberate value, because 0.29 * 100 is slightly below 29
    // in a double and would be cut to 28 without rounding.
    app.SetNamedVolume(L"music", 0.29);
    app.SetNamedVolume(L"b", 1.0);
    app.SetNamedVolume(L"a", 0.5);
    app.Screen().windowedWanted = true;
    app.Screen().preferredX = 12;
    app.Screen().waitForVsync = true;
    app.EnableCustomCursors(true);
    app.WriteSettings();
    EXPECT_EQ(ReadFile(rig.SettingsPath()),
              Utf16File("<settings version=\"3\" sfx=\"85\" mouse-speed=\"7\" \n"
                        "vol-a=\"50\" vol-b=\"100\" vol-music=\"29\" \n"
                        "windowed=\"1\" stretch-screen=\"0\" preferred-x=\"12\" preferred-y=\"-1\" \n"
                        "wait-for-vsync=\"1\" in-progress=\"1\" custom-cursors=\"1\"/>\n"));
}

// Nor a version: none has been seen.
TEST(SettingsFileTest, NoNamedVolumesLeavesAnEmptyLine) {
    SettingsRig rig;
    // ReadSettings is not called here, so the run is not marked as going on and in-progress is
    // written as 0. The other values are the defaults of a new application.
    rig.app.WriteSettings();
    EXPECT_EQ(ReadFile(rig.SettingsPath()),
              Utf16File("<settings sfx=\"85\" mouse-speed=\"0\" \n\n"
                        "windowed=\"0\" stretch-screen=\"0\" preferred-x=\"-1\" preferred-y=\"-1\" \n"
                        "wait-for-vsync=\"0\" in-progress=\"0\" custom-cursors=\"1\"/>\n"));
}

TEST(SettingsFileTest, VolumeNamesThatCannotBeAttributesAreSkipped) {
    SettingsRig rig;
    // Each of these names would damage the element if it were put after "vol-": the space would
    // end the attribute name, a quote or "<" is not allowed in one, and the empty name would leave
    // nothing after the dash.
    for (const wchar_t* bad : {L"two words", L"q\"uote", L"a<b", L""}) rig.app.SetNamedVolume(bad, 0.5);
    rig.app.SetNamedVolume(L"ok", 0.5);
    rig.app.WriteSettings();
    const std::string bytes = ReadFile(rig.SettingsPath());
    // Utf16File puts the byte order mark in front, but in the file it stands only at the very
    // start. substr(2) drops those two bytes, as a search that included them could not match in
    // the middle.
    EXPECT_NE(bytes.find(Utf16File("vol-ok=\"50\" \n").substr(2)), std::string::npos);
    EXPECT_EQ(bytes.find(Utf16File("vol-two").substr(2)), std::string::npos);
    // The file still reads back.
    TestApp reader;
    AppHosts hosts{reader};
    reader.ReadSettings();
    EXPECT_EQ(reader.GetNamedVolumes(), (std::map<std::wstring, double>{{L"ok", 0.5}}));
}

TEST(SettingsFileTest, RoundTrip) {
    SettingsRig rig;
    {
        TestApp& w = rig.app;
        w.SetConfigVersion(9);
        w.SetSfxVolume(0.29);
        w.SetMouseSpeed(14);
        w.SetNamedVolume(L"music", 0.75);
        // A volume of zero has to survive the trip as an entry of its own, distinct from a group
        // that was never stored.
        w.SetNamedVolume(L"voice", 0.0);
        w.Screen().windowedWanted = true;
        w.Screen().stretchScreen = true;
        w.Screen().preferredX = -40;
        w.Screen().preferredY = 300;
        w.Screen().waitForVsync = true;
        w.EnableCustomCursors(false);
        w.WriteSettings();
    }
    // A second application reads the file the first one wrote, so no value can be carried over in
    // memory.
    TestApp r;
    AppHosts hosts{r};
    ASSERT_TRUE(r.GetNamedVolumes().empty()) << "the reader starts without groups";
    r.ReadSettings();
    EXPECT_EQ(r.GetConfigVersion(), 9);
    EXPECT_DOUBLE_EQ(r.GetSfxVolume(), 0.29);  // written as 29, not truncated to 28
    EXPECT_EQ(r.GetMouseSpeed(), 14);
    EXPECT_EQ(r.GetNamedVolumes(), (std::map<std::wstring, double>{{L"music", 0.75}, {L"voice", 0.0}}));
    EXPECT_TRUE(r.Screen().windowedWanted);
    EXPECT_TRUE(r.Screen().stretchScreen);
    EXPECT_EQ(r.Screen().preferredX, -40);
    EXPECT_EQ(r.Screen().preferredY, 300);
    EXPECT_TRUE(r.Screen().waitForVsync);
    EXPECT_FALSE(r.AreCustomCursorsEnabled());
    // Reading marks the run as going on, at once.
    EXPECT_TRUE(r.IsRunInProgress());
    EXPECT_NE(ReadFile(rig.SettingsPath()).find(Utf16File("in-progress=\"1\"").substr(2)), std::string::npos);
    // The mark is 1 on disk from the read until Shutdown sets it to 0, so a run that ends without
    // Shutdown leaves the 1 behind for the next start to find.
    r.Shutdown();
    EXPECT_NE(ReadFile(rig.SettingsPath()).find(Utf16File("in-progress=\"0\"").substr(2)), std::string::npos);
}

struct ReadCase {
    const char* name;
    std::string element;
    double sfx;
    bool windowed;
    int preferredX;
    bool customCursors;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// A settings element that lacks an attribute gives zero or false for it, not the default:
// "<settings/>" yields a volume of 0.0 where an unread file would leave 0.85. Numbers may be
// hexadecimal, so 0x32 is 50 and becomes 0.5. Among the flag texts here only "1" and "true" count
// as set, while "yes" and "2" do not. An element of another name leaves the defaults alone, as the
// last case shows.
const ReadCase kReadCases[] = {
    {"absent_values_read_as_zero", "<settings/>", 0.0, false, 0, false},
    {"flag_true_word", "<settings windowed=\"true\" custom-cursors=\"1\"/>", 0.0, true, 0, true},
    {"flag_other_text_false", "<settings windowed=\"yes\" custom-cursors=\"2\"/>", 0.0, false, 0, false},
    {"hex_and_negative", "<settings sfx=\"0x32\" preferred-x=\"-17\"/>", 0.5, false, -17, false},
    {"other_elements_ignored", "<other sfx=\"10\" windowed=\"1\"/>", 0.85, false, -1, true},
};

class SettingsReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsReadTest, Applies) {
    SettingsRig rig;
    WriteUtf16(rig.SettingsPath(), GetParam().element);
    rig.app.ReadSettings();
    EXPECT_DOUBLE_EQ(rig.app.GetSfxVolume(), GetParam().sfx);
    EXPECT_EQ(rig.app.Screen().windowedWanted, GetParam().windowed);
    EXPECT_EQ(rig.app.Screen().preferredX, GetParam().preferredX);
    EXPECT_EQ(rig.app.AreCustomCursorsEnabled(), GetParam().customCursors);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFileTest, MissingFileKeepsDefaultsAndIsWrittenFresh) {
    SettingsRig rig;
    rig.app.ReadSettings();
    EXPECT_DOUBLE_EQ(rig.app.GetSfxVolume(), 0.85);
    // A missing file is the normal state of a first start, so no message box may appear.
    EXPECT_TRUE(rig.box->texts.empty());
    EXPECT_TRUE(std::filesystem::exists(rig.SettingsPath()));
}

TEST(SettingsFileTest, ScreenSaverReadsButDoesNotRewriteAtStart) {
    SettingsRig rig;
    // The mode has to be set before the read, because ReadSettings itself writes the file back to
    // mark the run as going on, and this flag is what holds that back.
    rig.app.Run().screenSaverMode = true;
    rig.app.ReadSettings();
    EXPECT_FALSE(std::filesystem::exists(rig.SettingsPath()));
}

TEST(SettingsFileTest, NamedVolumesReachTheMusicInterfaceOnlyOnceItExists) {
    SettingsRig rig;
    WriteUtf16(rig.SettingsPath(), "<settings vol-music=\"40\"/>");
    rig.app.ReadSettings();  // no music interface yet: stored only
    EXPECT_EQ(rig.app.GetNamedVolumes().at(L"music"), 0.4);
    EXPECT_EQ(rig.app.GetTrackInterface(), nullptr);
}

// ---- "config.xml" and the wipe of the data folder ----

struct ConfigRig : SettingsRig {
    // Held by pointer because the folder it enters must exist first, and the constructor body
    // creates it. As a member of the derived rig it is destroyed before the temporary folder in
    // the base, so the working folder is left before that folder goes.
    std::unique_ptr<WorkingFolder> cwd;
    ConfigRig() {
        std::filesystem::create_directories(temp.path() / "content/properties");
        cwd = std::make_unique<WorkingFolder>(temp.path() / "content");
    }
    // The path is relative to the "content" folder, which lies beside "data" and so outside the
    // folder that gets wiped. The stream is a temporary and closes at the end of the statement, so
    // a following read sees the whole text.
    void Config(const std::string& text) { std::ofstream("properties/config.xml") << text; }
    std::string DataFile() const { return temp.str() + "data/profiles/p1.dat"; }
    void MakeUserData() {
        std::filesystem::create_directories(temp.path() / "data/profiles");
        std::ofstream(DataFile()) << "player";
    }
};

TEST(ConfigFileTest, ChangedVersionWipesTheDataFolderOnceAndWritesTheNewVersion) {
    ConfigRig rig;
    rig.Config("<config version=\"3\"/><title name=\"Shop Days\"/><cursor name=\"custom_hand\" x=\"4\" y=\"5\"/>");
    rig.MakeUserData();
    // The stored version is 2 and the content states 3. It is this difference that sets off the
    // wipe.
    rig.app.SetConfigVersion(2);
    rig.app.ReadConfig();
    EXPECT_FALSE(std::filesystem::exists(rig.DataFile()));
    EXPECT_EQ(rig.app.GetConfigVersion(), 3);
    EXPECT_EQ(rig.app.GetTitle(), L"Shop Days");
    EXPECT_EQ(GetCursorHotSpots().at(L"custom_hand"), std::make_pair(4, 5));
    // The new version is on disk at once: a crash now must not wipe again at the next start.
    EXPECT_NE(ReadFile(rig.SettingsPath()).find(Utf16File("version=\"3\"").substr(2)), std::string::npos);

    // New user data is made after the wipe. The second start reads version 3 from the settings,
    // finds the same in the content and has to leave the data alone.
    rig.MakeUserData();
    TestApp next;
    AppHosts hosts{next};
    next.ReadSettings();
    next.ReadConfig();
    EXPECT_TRUE(std::filesystem::exists(rig.DataFile()));
}

// A run that ends before it reads the content's version (an unknown switch) writes back only the
// version it found; the next start wipes the folder only for a version stated and different,
// never for a missing or 0 one.
struct StoredVersionCase {
    const char* name;
    const char* settings;     // settings.xml's element, or null for no file
    const char* keptVersion;  // what the run that ended early wrote, or null for no version
    bool wiped;               // by the next start, whose content says version 3
};
void PrintTo(const StoredVersionCase& c, std::ostream* os) { *os << c.name; }

// Version 0 is written back as it was found but counts as no version when compared, so the
// content's 3 does not wipe. Of the five cases only the stored 2 is both stated and different.
const StoredVersionCase kStoredVersionCases[] = {
    {"no_file", nullptr, nullptr, false},
    {"no_version", "<settings sfx=\"40\"/>", nullptr, false},
    {"version_zero", "<settings version=\"0\"/>", "0", false},
    {"same_version", "<settings version=\"3\"/>", "3", false},
    {"older_version", "<settings version=\"2\"/>", "2", true},
};

class StoredVersionTest : public testing::TestWithParam<StoredVersionCase> {};

TEST_P(StoredVersionTest, OnlyAStatedOlderVersionWipes) {
    const StoredVersionCase& c = GetParam();
    ConfigRig rig;
    rig.Config("<config version=\"3\"/>");
    rig.MakeUserData();
    if (c.settings) WriteUtf16(rig.SettingsPath(), c.settings);
    rig.app.ReadSettings();  // and the run ends there
    // ReadSettings has already rewritten the file to mark the run, so this is what a run that ends
    // here leaves behind, with no WriteSettings call needed.
    const std::string kept = ReadFile(rig.SettingsPath());
    if (c.keptVersion) {
        EXPECT_NE(kept.find(Utf16File(std::string("version=\"") + c.keptVersion + "\"").substr(2)), std::string::npos);
    } else {
        EXPECT_EQ(kept.find(Utf16File("version=").substr(2)), std::string::npos);
    }

    TestApp next;
    AppHosts hosts{next};
    next.ReadSettings();
    next.ReadConfig();
    EXPECT_EQ(!std::filesystem::exists(rig.DataFile()), c.wiped);
    // The new version is stored in every case, wiped or not, so the next start compares equal
    // versions.
    EXPECT_NE(ReadFile(rig.SettingsPath()).find(Utf16File("version=\"3\"").substr(2)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredVersionTest, testing::ValuesIn(kStoredVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFileTest, NoVersionOrMissingFileKeepsEverything) {
    ConfigRig rig;
    rig.MakeUserData();
    rig.app.SetConfigVersion(5);
    // Two reads are covered: one with no configuration file at all, one with a file whose config
    // element has no version. Neither may replace the stored 5 or touch the data.
    rig.app.ReadConfig();  // no file
    rig.Config("<config/><title name=\"T\"/>");
    rig.app.ReadConfig();
    EXPECT_TRUE(std::filesystem::exists(rig.DataFile()));
    EXPECT_EQ(rig.app.GetConfigVersion(), 5);
}

TEST(ConfigFileTest, WipeRefusesEmptyAndRelativeFallbackFolders) {
    ConfigRig rig;
    rig.Config("<config version=\"8\"/>");
    std::filesystem::create_directories("AppData");
    std::ofstream("AppData/keep.txt") << "x";
    std::ofstream("keep-too.txt") << "x";
    // All three values lead to the working folder or below it, where "./" would take the content
    // itself along. The files checked afterwards lie in exactly those places.
    for (const char* folder : {"", "AppData/", "./"}) {
        SetAppDataFolder(folder);
        // Set again on each pass, so that the stored version differs from the content's 8 even if
        // the pass before took that over. Without a difference there would be no wipe to refuse.
        rig.app.SetConfigVersion(1);
        rig.app.ReadConfig();
        EXPECT_TRUE(std::filesystem::exists("AppData/keep.txt")) << folder;
        EXPECT_TRUE(std::filesystem::exists("keep-too.txt")) << folder;
        EXPECT_TRUE(std::filesystem::exists("properties/config.xml")) << folder;
    }
}

// A damaged settings file costs the player nothing but the settings: no box, no wipe of the
// per-user folder, defaults where nothing could be read, every volume within 0..100, and a fresh
// file naming the content's version.
struct DamagedCase {
    const char* name;
    std::string bytes;  // settings.xml as found
    const char* sfx;    // in the rewritten file
    const char* music;  // vol-music in the rewritten file, or null when there is none
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// The text has 48 characters, which makes 98 bytes with the byte order mark. The first cut below
// keeps 49 bytes and ends inside a two-byte character; the second keeps 50 and ends between two
// characters. Both stop within the name sfx, before its value. This string must stay above the
// table, since objects in one source file are initialised in order of definition.
const std::string kWholeSettings = Utf16File("<settings version=\"2\" sfx=\"40\" vol-music=\"60\"/>\n");

// The cut files still show version 2 in full, yet the element is never closed, so it must not
// count as a stated version and wipe the folder. The huge version is likewise no reason to wipe.
// Volumes outside the range are held to its ends: -5 becomes 0 and 250 becomes 100.
const DamagedCase kDamagedCases[] = {
    {"empty_file", "", "85", nullptr},
    {"cut_in_half", kWholeSettings.substr(0, kWholeSettings.size() / 2), "85", nullptr},
    {"cut_odd", kWholeSettings.substr(0, kWholeSettings.size() / 2 + 1), "85", nullptr},
    {"huge_version", Utf16File("<settings version=\"99999999999999\" sfx=\"40\"/>"), "40", nullptr},
    {"negative_volumes", Utf16File("<settings version=\"3\" sfx=\"-5\" vol-music=\"-20\"/>"), "0", "0"},
    {"huge_volumes", Utf16File("<settings version=\"3\" sfx=\"99999999999999999999\" vol-music=\"250\"/>"), "100",
     "100"},
    {"unknown_attributes", Utf16File("<settings version=\"3\" colour=\"blue\" sfx=\"40\" x-y=\"1\"/>"), "40",
     nullptr},
};

class DamagedSettingsTest : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSettingsTest, KeepsTheUsersFilesAndRewritesSoundValues) {
    ConfigRig rig;
    rig.Config("<config version=\"3\"/>");
    rig.MakeUserData();
    WriteFile(rig.temp.path() / "data/profiles.xml", "<profiles/>");
    WriteFile(rig.SettingsPath(), GetParam().bytes);
    // Parse errors reach the application's boxes, as Init routes them.
    const ParserErrorHandler previous = SetParserErrorHandler(
        [&rig](const std::wstring&, const std::wstring& text) { rig.app.ShowFatalError(text); });

    rig.app.ReadSettings();  // as Init reads them, then the content's version
    rig.app.ReadConfig();
    // The handler is global and its lambda refers to the local rig, so the earlier one has to be
    // back in place before the test returns.
    SetParserErrorHandler(previous);

    EXPECT_TRUE(rig.box->texts.empty()) << WideToNarrow(rig.box->texts.empty() ? L"" : rig.box->texts[0]);
    EXPECT_EQ(ReadFile(rig.temp.path() / "data/profiles.xml"), "<profiles/>");
    EXPECT_TRUE(std::filesystem::exists(rig.DataFile()));
    const std::string written = ReadFile(rig.SettingsPath());
    EXPECT_NE(written.find(Utf16File("version=\"3\"").substr(2)), std::string::npos);
    EXPECT_NE(written.find(Utf16File(std::string("sfx=\"") + GetParam().sfx + "\"").substr(2)), std::string::npos);
    if (GetParam().music) {
        EXPECT_NE(written.find(Utf16File(std::string("vol-music=\"") + GetParam().music + "\"").substr(2)),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSettingsTest, testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Before the per-user folder is known, nothing of the user's lands in the working folder.
TEST(SettingsFileTest, WithoutTheDataFolderNothingIsWritten) {
    TempFolder temp;
    WorkingFolder cwd(temp.path());
    SetAppDataFolder("");
    {
        // The inner block destroys the rig before the folder is examined, so anything written
        // while the application is taken down would be found as well.
        AppRig rig;
        rig.app.ReadSettings();
        rig.app.WriteSettings();
        // With a key set, the refused registry write below can only be due to the missing data
        // folder and not to an empty key.
        rig.app.Services().SetRegistryKey("Kelvro\\Game");
        EXPECT_FALSE(rig.app.WriteRegistryString("Test3D\\RuntimeError", "lost"));
        EXPECT_FALSE(rig.app.DumpImageList());
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
