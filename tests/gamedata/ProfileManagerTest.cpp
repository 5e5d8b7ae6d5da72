/*
 * Drives CorvaneProfileManager against a real profiles.xml in a temporary per-user folder. The
 * first tests compare the saved bytes, the values read back and the behaviour of the four slots;
 * the later ones damage the file, make writes fail, or kill a saving process, and check what is
 * left on disk. The fixture sets the folder and the game's levels before a manager exists, and a
 * manager has to Load before it creates or saves profiles. Selecting a profile makes its state the
 * process-wide current player, so many checks look at gPlayerState or CurrentPlayerState as well
 * as at the manager.
 */
#include "gamedata/ProfileManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "GamedataTestFiles.h"
#include "core/FileUtil.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "support/HostScopes.h"

namespace fs = std::filesystem;

namespace {

// The game's levels: "alpha" with a metric and a 2 x 2 grid, "beta" with one tile.
const char kLevels[] = R"(<levels>
<level name="alpha" money="5"><metric name="sold" value="1"/><tiles>ab cd</tiles></level>
<level name="beta"><tiles>x</tiles></level>
</levels>)";

// The UTF-8 byte order mark. A saved file begins with it, and the files written by hand below
// carry it too.
const std::string kMark = "\xEF\xBB\xBF";
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A per-user folder of the test's own and the game's levels.
class ProfilesTest : public testing::Test {
protected:
    // The folder setting is process-wide, and a manager made in a test body works in it. Members
    // are constructed before this body runs, so m_folder already exists here.
    ProfilesTest() { SetAppDataFolder(m_folder.str()); }
    ~ProfilesTest() override { SetAppDataFolder(""); }

    std::string Path() const { return m_folder / "profiles.xml"; }
    std::string Saved() const { return ReadFile(Path()); }
    // The slot must be in use: a free slot's state is null, and this dereferences it. A state of
    // another class makes the reference cast throw std::bad_cast, which fails the test.
    static CorvanePlayerState& State(const ProfileManager& manager, int index) {
        return dynamic_cast<CorvanePlayerState&>(*manager.GetProfiles()[index].state);
    }

    TempFolder m_folder;
    // Installed for the whole test, so the state of each profile created or loaded starts from
    // these two levels.
    GameLevels m_levels{kLevels};
};

TEST_F(ProfilesTest, AFreshInstallHasFourFreeSlots) {
    {
        CorvaneProfileManager manager;
        // No file exists yet, and that counts as a successful load, unlike a damaged file. It also
        // leaves the manager allowed to save.
        ASSERT_TRUE(manager.Load());
        EXPECT_TRUE(manager.IsLoaded());
        EXPECT_EQ(gProfileManager, nullptr) << "only the start-up installs the game's profiles";
        EXPECT_EQ(manager.GetSelected(), -1);
        for (const PROFILE& profile : manager.GetProfiles()) {
            EXPECT_EQ(profile.name, L"");
            EXPECT_EQ(profile.state, nullptr);
        }
        EXPECT_EQ(gPlayerState, nullptr);
        ASSERT_TRUE(manager.Save());
    }
    EXPECT_EQ(gProfileManager, nullptr);
    std::string free;
    // Free slots are written too, as profiles with an empty name, so that a profile keeps its slot
    // number through its position in the file.
    for (int i = 0; i < 4; ++i) free += "\t<profile name=\"\"/>\n\n";
    EXPECT_EQ(Saved(), kMark + kDeclaration + "<profiles selected=\"-1\">\n\n" + free + "</profiles>\n");
}

// Symbols of every kind, with values that lose digits or their '.' in a plain text form.
const std::pair<const wchar_t*, PropertyValue> kSymbols[] = {
    {L"big", PropertyValue(10000000.0f)},
    {L"colour", PropertyValue(Color(1, 2, 3, 4))},
    {L"flag", PropertyValue(true)},
    {L"negative", PropertyValue(-7)},
    {L"precise", PropertyValue(1.2345678f)},
    {L"round", PropertyValue(3.0f)},
    {L"small", PropertyValue(0.000015f)},
    {L"text", PropertyValue(L"two words (and more)")},
};

// Values are written as expressions that give back the same type. 3 as a float becomes "3.0",
// since "3" would read as an integer; 0.000015 is written without an exponent; and text is wrapped
// in literal(...), so that spaces and brackets are not evaluated. The symbols come out in name
// order, which is also the order of kSymbols.
const char kSymbolLine[] =
    "\t\t<symbol name=\"big\" value=\"10000000.0\"/><symbol name=\"colour\" value=\"color(1, 2, 3, 4)\"/>"
    "<symbol name=\"flag\" value=\"true\"/><symbol name=\"negative\" value=\"-7\"/>"
    "<symbol name=\"precise\" value=\"1.2345678\"/><symbol name=\"round\" value=\"3.0\"/>"
    "<symbol name=\"small\" value=\"0.000015\"/><symbol name=\"text\" value=\"literal(two words (and more))\"/>\n\n";

// Two profiles in slots 1 and 2, the second selected, with play time and every kind of symbol.
void FillTwoProfiles(CorvaneProfileManager& manager) {
    // An ASSERT in a helper leaves only the helper, not the calling test, and it compiles only in
    // a function that returns void.
    ASSERT_TRUE(manager.Load());
    ASSERT_EQ(manager.CreateProfile(L"A<&\"B>", 1, false), 1);
    ASSERT_EQ(manager.CreateProfile(L"Zo\u00eb", 2, true), 2);
    // Slot 2 was created with selection on and slot 1 without, so the current player is the second
    // profile.
    auto& zoe = *CurrentPlayerState();
    zoe.started = true;
    zoe.playTime = {1, 2, 3};
    for (const auto& [name, value] : kSymbols) zoe.symbols[name] = value;
    // Metrics count in the current level, so the level has to be chosen first. "beta" has no
    // "sold" of its own, and adding 4 gives 4.
    zoe.SetCurrentLevel(L"beta");
    zoe.SetMetric(L"sold", 4, true);
}

// The file that FillTwoProfiles saves.
std::string SaveTwoProfiles() {
    // This manager is gone when the function returns, so a manager the caller makes afterwards
    // knows only what the file says.
    CorvaneProfileManager manager;
    FillTwoProfiles(manager);
    EXPECT_TRUE(manager.Save());
    return ReadFile(GetAppDataFolder() + "profiles.xml");
}

// The file's own layout around the levels, which the level writer writes at two tabs.
TEST_F(ProfilesTest, TheFileIsWrittenInItsLayout) {
    CorvaneProfileManager manager;
    FillTwoProfiles(manager);
    ASSERT_TRUE(manager.Save());

    std::string gameLevels, zoeLevels;
    // Slot 1 was never played, so its levels must read exactly like the game's. Slot 2 differs by
    // the "sold" metric, and the check below makes sure that difference is really in the expected
    // text.
    m_levels.Get().WriteLevels(gameLevels, "\t\t");
    State(manager, 2).WriteLevels(zoeLevels, "\t\t");
    ASSERT_NE(zoeLevels.find("<metric name=\"sold\" value=\"4\"/>"), std::string::npos);
    // Names are escaped for XML and written in UTF-8, so the second one holds the bytes C3 AB. A
    // profile without symbols still gets its symbol line, which then consists of two tabs.
    EXPECT_EQ(Saved(), kMark + kDeclaration + "<profiles selected=\"2\">\n\n" +
                           "\t<profile name=\"\"/>\n\n"
                           "\t<profile name=\"A&lt;&amp;&quot;B&gt;\" started=\"0\" hours=\"0\" minutes=\"0\""
                           " centiseconds=\"0\">\n\n" +
                           gameLevels + "\t\t\n\n\t</profile>\n\n" +
                           "\t<profile name=\"Zo\xC3\xAB\" started=\"1\" hours=\"1\" minutes=\"2\" centiseconds=\"3\">\n\n" +
                           zoeLevels + kSymbolLine + "\t</profile>\n\n" +
                           "\t<profile name=\"\"/>\n\n"
                           "</profiles>\n");
}

TEST_F(ProfilesTest, WhatIsSavedLoadsBackAndSavesTheSame) {
    const std::string first = SaveTwoProfiles();
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    EXPECT_EQ(manager.GetProfileName(1), L"A<&\"B>");
    EXPECT_EQ(manager.GetProfileName(2), L"Zo\u00eb");
    EXPECT_EQ(manager.GetSelected(), 2);
    CorvanePlayerState* zoe = CurrentPlayerState();
    // Loading selects the slot named in the file and makes that very state current, not a copy of
    // it.
    ASSERT_EQ(zoe, &State(manager, 2));
    EXPECT_TRUE(zoe->started);
    // Packs the three parts into one number for a single comparison: 1 * 10000 + 2 * 100 + 3 =
    // 10203.
    EXPECT_EQ(zoe->playTime.hours * 10000 + zoe->playTime.minutes * 100 + zoe->playTime.ticks, 10203);
    EXPECT_EQ(zoe->GetLevel(L"beta")->metric.at(L"sold"), 4);
    ASSERT_EQ(zoe->symbols.size(), std::size(kSymbols));
    for (const auto& [name, value] : kSymbols) {
        const PropertyValue& read = zoe->symbols.at(name);
        // The tag is checked besides the value, so a float 3.0 that came back as an integer 3
        // fails here.
        EXPECT_EQ(read.GetTag(), value.GetTag()) << WideToNarrow(name);
        EXPECT_TRUE(read == value) << WideToNarrow(name) << ": " << WideToNarrow(read.ToString());
    }
    ASSERT_TRUE(manager.Save());
    EXPECT_EQ(Saved(), first);
}

// A game application of its own, so that the selection can name the player.
class NamedGame final : public GameApp {
public:
    NamedGame() : GameApp("Profiles", "1.0", 640, 480) {}
    // The tests never show a screen; the game is here only to receive the player's name.
    TitleScreen* CreateLoadingScreen() override { return nullptr; }
};

// The expected selection is -1 where the file's choice cannot be used, and the test then also
// expects no current player.
struct ReadCase {
    const char* name;
    const char* profiles;  // the root element and everything in it
    int selected;
    std::array<const wchar_t*, 4> names;
    const wchar_t* firstSymbols;  // slot 0's symbols as "name=value;"
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// A selection counts only if it names a used slot from 0 to 3: 7, -3 and a slot with an empty name
// all give -1. A missing name attribute is different from an empty one, as that profile is used
// and called "default". A fifth profile is dropped together with its symbols, and symbols outside
// a profile reach none. Values are evaluated, so "2 + 3" is stored as 5, while "plain" stays text.
const ReadCase kReadCases[] = {
    {"SelectedSlotBecomesCurrent",
     R"(<profiles selected="2"><profile name="a"/><profile name="b"/><profile name="c"/></profiles>)", 2,
     {L"a", L"b", L"c", L""}, L""},
    {"SelectionOutsideTheSlots", R"(<profiles selected="7"><profile name="a"/></profiles>)", -1,
     {L"a", L"", L"", L""}, L""},
    {"NegativeSelection", R"(<profiles selected="-3"><profile name="a"/></profiles>)", -1, {L"a", L"", L"", L""}, L""},
    {"SelectionOfAFreeSlot", R"(<profiles selected="1"><profile name="a"/><profile name=""/></profiles>)", -1,
     {L"a", L"", L"", L""}, L""},
    {"ProfileWithoutName", R"(<profiles selected="0"><profile/></profiles>)", 0, {L"default", L"", L"", L""}, L""},
    {"FifthProfileIgnored",
     R"(<profiles selected="3"><profile name="a"/><profile name="b"/><profile name="c"/><profile name="d"/>
        <profile name="e"><symbol name="lost" value="1"/></profile></profiles>)",
     3, {L"a", L"b", L"c", L"d"}, L""},
    {"SymbolsAreExpressions",
     R"(<profiles selected="0"><profile name="a"><symbol name="sum" value="2 + 3"/><symbol name="t" value="true"/>
        <symbol name="word" value="plain"/></profile></profiles>)",
     0, {L"a", L"", L"", L""}, L"sum=5;t=true;word=plain;"},
    {"SymbolsOutsideAProfileIgnored",
     R"(<profiles selected="0"><symbol name="early" value="1"/><profile name="a"/><symbol name="late" value="2"/>
        </profiles>)",
     0, {L"a", L"", L"", L""}, L""},
};
class ProfileReadTest : public ProfilesTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, SlotsAndSelection) {
    const ReadCase& c = GetParam();
    WriteFile(Path(), kMark + c.profiles);
    // The game has to be in place before Load, because the selection made while loading is what
    // passes the name on to it.
    NamedGame game;
    AppHosts hosts{game};
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    EXPECT_EQ(manager.GetSelected(), c.selected);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(manager.GetProfileName(i), c.names[i]) << i;
    if (c.selected >= 0) {
        // Manager, current player and game must agree on the selection, so all three are checked.
        EXPECT_EQ(gPlayerState, &State(manager, c.selected));
        EXPECT_EQ(game.GetPlayerName(), c.names[c.selected]);
    } else {
        EXPECT_EQ(gPlayerState, nullptr);
        EXPECT_EQ(game.GetPlayerName(), L"");
    }
    std::wstring symbols;
    // Every row fills slot 0, so its state exists even where nothing is selected.
    for (const auto& [name, value] : State(manager, 0).symbols) symbols += name + L"=" + value.ToString() + L";";
    EXPECT_EQ(symbols, c.firstSymbols);
}
INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a hand-edited or damaged file holds for a profile: each part of the play time within its
// range (the clock counts on from there), and a name no longer than the menus can show.
struct ProfileValuesCase {
    const char* name;
    std::string attributes;  // of the one profile
    PlayTime time;
    std::wstring profileName;
};
void PrintTo(const ProfileValuesCase& c, std::ostream* os) { *os << c.name; }

// A part outside its range is brought to the nearest limit and not carried over: 75 minutes become
// 59, with the hours still 0. Centiseconds stop at 5999, one below a full minute of 6000, and
// hours are only kept from going below 0. Names are cut to 64 characters, so the megabyte row,
// 1048576 letters long, expects the same name as the row of exactly 64.
const ProfileValuesCase kProfileValuesCases[] = {
    {"in_range", R"(name="a" hours="2" minutes="59" centiseconds="5999")", {2, 59, 5999}, L"a"},
    {"centiseconds_at_int_max", R"(name="a" centiseconds="2147483647")", {0, 0, 5999}, L"a"},
    {"minutes_past_the_hour", R"(name="a" minutes="75")", {0, 59, 0}, L"a"},
    {"negative_parts", R"(name="a" hours="-1" minutes="-1" centiseconds="-1")", {0, 0, 0}, L"a"},
    {"hours_at_int_max", R"(name="a" hours="2147483647")", {2147483647, 0, 0}, L"a"},
    {"name_of_64", "name=\"" + std::string(64, 'n') + "\"", {0, 0, 0}, std::wstring(64, L'n')},
    {"name_of_a_megabyte", "name=\"" + std::string(1 << 20, 'n') + "\"", {0, 0, 0}, std::wstring(64, L'n')},
};
class ProfileValuesTest : public ProfilesTest, public testing::WithParamInterface<ProfileValuesCase> {};

TEST_P(ProfileValuesTest, AreReadWithinTheirRanges) {
    WriteFile(Path(), kMark + "<profiles selected=\"0\"><profile " + GetParam().attributes + "/></profiles>");
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    const std::wstring name = manager.GetProfileName(0);
    // The lengths are compared on their own, and the text inside EXPECT_TRUE, so a failure reports
    // two numbers and does not print a name of up to a megabyte.
    EXPECT_EQ(name.size(), GetParam().profileName.size());
    EXPECT_TRUE(name == GetParam().profileName);
    PlayTime& time = State(manager, 0).playTime;
    EXPECT_EQ(time.hours, GetParam().time.hours);
    EXPECT_EQ(time.minutes, GetParam().time.minutes);
    EXPECT_EQ(time.ticks, GetParam().time.ticks);
    time.Tick();  // counting on from what was read neither overflows nor goes below 0
    EXPECT_GE(time.ticks, 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, ProfileValuesTest, testing::ValuesIn(kProfileValuesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfilesTest, CreateRenameAndResetUseTheirSlots) {
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    // Slot -1 asks for the first free slot, and the slot used is returned: 0, then 1. After slot 3
    // is taken by number the next -1 finds 2, and the one after that finds none and returns -1.
    EXPECT_EQ(manager.CreateProfile(L"a", -1, false), 0);
    EXPECT_EQ(manager.GetSelected(), -1);
    EXPECT_EQ(manager.CreateProfile(L"b", -1, true), 1);
    EXPECT_EQ(manager.GetSelected(), 1);
    EXPECT_EQ(gPlayerState, &State(manager, 1));
    EXPECT_EQ(manager.CreateProfile(L"", -1, true), -1) << "a profile needs a name";
    EXPECT_EQ(manager.CreateProfile(L"d", 3, false), 3);
    EXPECT_EQ(manager.CreateProfile(L"c", -1, false), 2);
    EXPECT_EQ(manager.CreateProfile(L"e", -1, false), -1) << "no slot free";
    EXPECT_EQ(manager.CreateProfile(L"e", 4, false), -1);

    State(manager, 0).symbols[L"coins"] = PropertyValue(3);
    manager.RenameProfile(L"z", 0);
    EXPECT_EQ(manager.GetProfileName(0), L"z");
    // Renaming also selects: slot 1 was selected before. An empty new name changes nothing.
    EXPECT_EQ(manager.GetSelected(), 0);
    EXPECT_EQ(State(manager, 0).symbols.count(L"coins"), 1u) << "renaming keeps the state";
    manager.RenameProfile(L"", 0);
    EXPECT_EQ(manager.GetProfileName(0), L"z");

    // Resetting keeps the name and selects the slot but replaces the player's progress, so the
    // state is fetched anew below and not held in a reference across the call.
    manager.ResetProfile(0);
    EXPECT_EQ(manager.GetProfileName(0), L"z");
    EXPECT_EQ(manager.GetSelected(), 0);
    EXPECT_EQ(gPlayerState, &State(manager, 0));
    EXPECT_TRUE(State(manager, 0).symbols.empty()) << "the player starts over";

    manager.DeleteProfile(2);
    // Slot 2 has just been freed, so renaming it creates a profile there and selects it.
    manager.RenameProfile(L"n", 2);
    EXPECT_EQ(manager.GetProfileName(2), L"n");
    EXPECT_EQ(manager.GetSelected(), 2);

    // Both sides of the range 0 to 3 are tried. With such an index the calls do nothing, except
    // SelectProfile, which clears the selection.
    for (int bad : {-2, -1, 4, 99}) {
        EXPECT_EQ(manager.GetProfileName(bad), L"");
        EXPECT_EQ(manager.GetProfileFolder(bad, true), "");
        manager.DeleteProfile(bad);
        manager.ResetProfile(bad);
        manager.RenameProfile(L"x", bad);
        manager.SelectProfile(bad);
        EXPECT_EQ(manager.GetSelected(), -1);
        // Selects a real slot again, so that the -1 checked in the next round is caused by that
        // round's index and not left over from this one.
        manager.SelectProfile(2);
    }
    const wchar_t* const names[] = {L"z", L"b", L"n", L"d"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(manager.GetProfileName(i), names[i]);
}

TEST_F(ProfilesTest, DeletingTheSelectedProfileRemovesOnlyItsFolder) {
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    // Each profile is selected as it is created, which leaves slot 2 selected for the deletion
    // below. Slot 3 stays free but gets a folder all the same.
    for (const wchar_t* name : {L"a", L"b", L"c"}) manager.CreateProfile(name, -1, true);
    ASSERT_TRUE(manager.Save());
    for (int i = 0; i < 4; ++i) {
        const std::string folder = manager.GetProfileFolder(i, true);
        EXPECT_EQ(folder, m_folder.str() + std::to_string(i) + "\\");
        WriteFile(m_folder / (std::to_string(i) + "/shot.png"), "x");
    }
    manager.DeleteProfile(2);
    // The selection does not move on to a neighbour: after the deletion nobody is playing.
    EXPECT_EQ(manager.GetSelected(), -1);
    EXPECT_EQ(gPlayerState, nullptr);
    EXPECT_EQ(manager.GetProfileName(2), L"");
    EXPECT_EQ(manager.GetProfiles()[2].state, nullptr);
    EXPECT_FALSE(fs::exists(m_folder / "2"));
    for (const char* kept : {"0/shot.png", "1/shot.png", "3/shot.png", "profiles.xml"})
        EXPECT_TRUE(fs::exists(m_folder / kept)) << kept;

    manager.DeleteProfile(3);  // a free slot: its folder is not the profile's
    EXPECT_TRUE(fs::exists(m_folder / "3/shot.png"));
}

TEST_F(ProfilesTest, EachProfileStartsFromTheGamesLevels) {
    {
        CorvaneProfileManager manager;
        ASSERT_TRUE(manager.Load());
        manager.CreateProfile(L"one", -1, false);
        manager.CreateProfile(L"two", -1, false);
        CorvanePlayerState& one = State(manager, 0);
        // Put into the first profile only, so that finding it in the second after loading would
        // mean levels are shared between profiles.
        auto old = std::make_unique<CORVANE_LEVEL>();
        old->name = L"old";  // a level the game has since dropped
        one.GetLevels()[L"old"] = std::move(old);
        one.SetCurrentLevel(L"alpha");
        one.SetMetric(L"sold", 9, false);
        ASSERT_TRUE(manager.Save());
    }
    // Stands for an updated game: "gamma" is new, and "alpha" no longer has the metric "sold". The
    // manager below therefore merges saved levels with a different set.
    GameLevels newer(R"(<levels><level name="alpha" money="5"><tiles>ab cd</tiles></level>
        <level name="beta"><tiles>x</tiles></level><level name="gamma"><tiles>y</tiles></level></levels>)");
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    CorvanePlayerState& one = State(manager, 0);
    CorvanePlayerState& two = State(manager, 1);
    EXPECT_NE(one.GetLevel(L"old"), nullptr);
    EXPECT_EQ(two.GetLevel(L"old"), nullptr) << "one profile's levels leaked into the next";
    EXPECT_NE(one.GetLevel(L"gamma"), nullptr) << "a level added to the game after the save";
    EXPECT_NE(two.GetLevel(L"gamma"), nullptr);
    // The saved value has to win over the game's level, which has no "sold" at all now.
    EXPECT_EQ(one.GetLevel(L"alpha")->metric.at(L"sold"), 9);
    EXPECT_EQ(two.GetLevel(L"alpha")->metric.count(L"sold"), 1u) << "as saved from the old levels";
    EXPECT_EQ(two.GetLevel(L"alpha")->metric.at(L"sold"), 1);
}

// What a damaged file must do: one error naming the file and the line, the file untouched, and
// no save in that run.
void ExpectRefused(const std::string& path, const std::string& bytes, const std::wstring& reason, const char* what) {
    // Names the damage in the report, since many calls share these checks.
    SCOPED_TRACE(what);
    WriteFile(path, bytes);
    // Capturing starts before the load and covers the whole function, so the count of one error
    // belongs to this file alone.
    CapturedParserErrors errors;
    CorvaneProfileManager manager;
    EXPECT_FALSE(manager.Load());
    EXPECT_FALSE(manager.IsLoaded());
    ASSERT_EQ(errors.texts.size(), 1u);
    const std::wstring& text = errors.texts[0];
    EXPECT_NE(text.find(reason), std::wstring::npos) << WideToNarrow(text);
    EXPECT_NE(text.find(L" on Line "), std::wstring::npos) << WideToNarrow(text);
    EXPECT_NE(text.find(L" in File '" + NarrowToWide(path) + L"'"), std::wstring::npos) << WideToNarrow(text);
    EXPECT_EQ(manager.GetSelected(), -1);
    EXPECT_EQ(manager.GetProfileName(0), L"");
    EXPECT_EQ(gPlayerState, nullptr);
    // Gives the manager something to write, so the refusal below is due to the failed load and not
    // to having no profiles. Without that rule the save would replace a file the player might
    // still repair.
    manager.CreateProfile(L"new", -1, true);
    EXPECT_FALSE(manager.Save());
    EXPECT_EQ(ReadFile(path), bytes);
}

// Changes only the first occurrence. A missing pattern fails the test, because the file would
// otherwise go on undamaged under the name of a damage.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(ProfilesTest, ADamagedFileIsReportedAndKeptAsItIs) {
    const std::string good = SaveTwoProfiles();
    // The first end tag belongs to slot 1, as the free slot 0 is written as a closed element
    // without one.
    ExpectRefused(Path(), Replaced(good, "</profile>", "</profilx>"), L"Doesn't Match Start", "mismatched end");
    // The byte C3 starts a two-byte character and needs a second byte from 80 to BF; "(" is not
    // one.
    ExpectRefused(Path(), Replaced(good, "Zo\xC3\xAB", "Zo\xC3("), L"Illegal Character", "broken UTF-8");
    ExpectRefused(Path(), kMark + "<levels><level name=\"a\"/></levels>\n", L"No 'profiles' Element", "no root");
    // The first double line break follows the root's start tag, since the declaration ends in a
    // single one. What is kept is therefore the declaration, the open root and one line break.
    ExpectRefused(Path(), good.substr(0, good.find("\n\n") + 1), L"Unexpected End of File in 'profiles'",
                  "cut after the root");
    // A file cut anywhere before its last line break ends before "</profiles>".
    for (size_t cut = 0; cut + 1 < good.size(); cut += 1 + cut % 13)
        ExpectRefused(Path(), good.substr(0, cut), L"", ("cut at " + std::to_string(cut)).c_str());
    // Elements left open thousands deep: the message quotes the path cut to its two ends.
    std::string deep = kMark + "<profiles>";
    std::wstring open = L"profiles";
    for (int i = 0; i < 3000; ++i) deep += "<a>", open += L"/a";
    ExpectRefused(Path(), deep,
                  L"Unexpected End of File in '" + open.substr(0, 100) + L"..." + open.substr(open.size() - 100) +
                      L"' on Line 1",
                  "left open deep");
    // The counterpart to the cuts above: the end tag is complete here, so the file must be
    // accepted.
    WriteFile(Path(), good.substr(0, good.size() - 1));
    CorvaneProfileManager whole;
    EXPECT_TRUE(whole.Load()) << "only the last line break is missing";
}

// Runs the save in a child process, which may first make writing fail; the save's answer.
bool SaveInChild(CorvaneProfileManager& manager, rlim_t fileSizeLimit) {
    // The child has its own copy of the manager and its own limits, so the size limit ends with it
    // and the test itself can go on writing. Both work on the same folder on disk.
    const pid_t child = fork();
    if (child == 0) {
        // A limit of 0 means that the save runs without one.
        if (fileSizeLimit) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
        }
        // _exit reports the answer without running exit handlers or destructors, so the child does
        // not clean up things the parent still uses.
        _exit(manager.Save() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was ended by a signal has no exit status, so it counts as a failed save.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ProfilesTest, ASaveThatCannotBeWrittenIsLoggedAndKeepsTheOldFile) {
    CapturedLog log;
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    manager.CreateProfile(L"a", -1, true);
    ASSERT_TRUE(manager.Save());
    const std::string old = Saved();
    // 40000 characters push the file past the limit of 16384 bytes used below, so the write breaks
    // off partway and not at the start.
    CurrentPlayerState()->symbols[L"long"] = PropertyValue(std::wstring(40000, L'x'));

    EXPECT_FALSE(SaveInChild(manager, 16384)) << "a file larger than the process may write";
    EXPECT_EQ(Saved(), old);
    // The line was logged by the child and is read here in the parent, so the log capture has to
    // hold across the fork.
    EXPECT_TRUE(log.Contains(L"ProfileManager::Save: cannot write '" + NarrowToWide(Path()) + L"': File too large"))
        << WideToNarrow(log.Text());
    // Only profiles.xml may be left. The failed save has to remove its partly written file itself,
    // even though the disk refused more data.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.path()), fs::directory_iterator()), 1)
        << "the temporary file goes with the failed write";

    // The per-user folder is a file: nothing can be written below it, and the file stays.
    WriteFile(m_folder / "user", "kept");
    // "user" is an ordinary file, so a path that goes through it fails with "Not a directory".
    // This save runs in the test's own process.
    SetAppDataFolder(m_folder / "user/");
    EXPECT_FALSE(manager.Save());
    EXPECT_EQ(ReadFile(m_folder / "user"), "kept");
    EXPECT_TRUE(log.Contains(L"': Not a directory"));
}

// A crash at any moment of a save leaves either the file before it or the file after it; the next
// run's first save clears what the killed ones left behind.
TEST_F(ProfilesTest, ASaveKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    // Four slots with 50 symbols of 500 characters give 100000 characters of values, so writing
    // takes long enough for a kill to land in the middle.
    for (int slot = 0; slot < 4; ++slot) {
        manager.CreateProfile(L"player " + std::to_wstring(slot), slot, false);
        for (int i = 0; i < 50; ++i)
            State(manager, slot).symbols[L"s" + std::to_wstring(i)] = PropertyValue(std::wstring(500, static_cast<wchar_t>(L'a' + i % 26)));
    }
    // The "turn" symbol is the only thing that changes between saves, so there are exactly two
    // possible file contents to compare with.
    auto saveWithTurn = [&](int turn) {
        State(manager, 0).symbols[L"turn"] = PropertyValue(turn);
        EXPECT_TRUE(manager.Save());
        return Saved();
    };
    const std::string odd = saveWithTurn(1);
    const std::string even = saveWithTurn(0);
    ASSERT_NE(odd, even);
    ASSERT_GT(even.size(), 100000u);

    // The longest of three timed saves bounds the random delays, which spreads the kills over the
    // whole length of a save, from its start to about its end.
    auto longest = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        saveWithTurn(0);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    // A fixed seed makes the generator give the same numbers in each run.
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int64_t> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(longest).count());
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t child = fork();
        if (child == 0) {
            // The child saves the two contents in turn and never leaves this loop; only the kill
            // ends it, so it cannot go on to run the rest of the test.
            for (int turn = 1;; turn ^= 1) {
                State(manager, 0).symbols[L"turn"] = PropertyValue(turn);
                (void)manager.Save();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        // Waits until the child is really gone, so that nothing is writing while the file is read,
        // and no finished process is left uncollected.
        waitpid(child, nullptr, 0);
        const std::string now = Saved();
        // A file of mixed or shortened content equals neither, and the size in the message shows
        // which it was.
        ASSERT_TRUE(now == odd || now == even) << "kill " << kill << ": " << now.size() << " bytes";
    }

    // Placed by hand, so there is at least one leftover to clear even if no kill happened to leave
    // one.
    WriteFile(m_folder / "profiles.xml.tmp999999.0", "left by a crash");
    // A new manager has not saved yet, which is the condition for looking for leftovers; the first
    // manager has already saved in this folder.
    CorvaneProfileManager next;
    ASSERT_TRUE(next.Load());
    EXPECT_TRUE(next.Save());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_folder.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"profiles.xml"});
}

// Only a run killed mid-save leaves a temporary file behind, and one instance runs at a time: a
// save looks for leftovers where this run has not yet saved, or has failed to, and not again.
enum class Before { Nothing, ASave, AFailedSave, ASaveElsewhere };
struct LeftoverCase {
    const char* name;
    Before before;  // what the manager did before the leftover appeared
    bool cleared;   // the next save removes it
};
void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }
// A leftover stays only after a successful save in this same folder. A failed save makes the next
// one look again, and so does a change of folder, even though the manager has saved before.
const LeftoverCase kLeftoverCases[] = {
    {"first_save_of_the_run", Before::Nothing, true},
    {"after_a_save", Before::ASave, false},
    {"after_a_failed_save", Before::AFailedSave, true},
    {"first_save_in_this_folder", Before::ASaveElsewhere, true},
};
class LeftoverTest : public ProfilesTest, public testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTest, IsLookedForOncePerFolderAndAfterAFailure) {
    CorvaneProfileManager manager;
    ASSERT_TRUE(manager.Load());
    manager.CreateProfile(L"a", -1, true);
    switch (GetParam().before) {
        case Before::Nothing: break;
        case Before::ASave: ASSERT_TRUE(manager.Save()); break;
        case Before::AFailedSave: {
            ASSERT_TRUE(manager.Save());
            // A directory in the file's place lets the temporary file be written but not renamed,
            // so the save fails at its last step.
            fs::remove(Path());
            fs::create_directory(Path());  // the rename over it fails
            CapturedLog log;
            ASSERT_FALSE(manager.Save());
            // Takes the empty directory away again, as the save being tested has to succeed.
            fs::remove(Path());
            break;
        }
        case Before::ASaveElsewhere:
            fs::create_directory(m_folder / "other");
            SetAppDataFolder(m_folder / "other/");
            ASSERT_TRUE(manager.Save());
            // Back to the folder in which this manager has not saved, with a successful save
            // elsewhere behind it.
            SetAppDataFolder(m_folder.str());
            break;
    }
    const fs::path leftover = m_folder / "profiles.xml.tmp999999.0";
    // Written after the preparation, so whether it disappears depends on the next save alone.
    WriteFile(leftover, "left by a crash");
    ASSERT_TRUE(manager.Save());
    EXPECT_EQ(!fs::exists(leftover), GetParam().cleared) << "the leftover is removed";
    // Cleared or not, the save itself must have written the profile.
    EXPECT_NE(Saved().find("name=\"a\""), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Cases, LeftoverTest, testing::ValuesIn(kLeftoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
