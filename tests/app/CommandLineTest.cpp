/*
 * Drives an application's ParseCommandLine and checks how the text is split into name and value
 * pairs, what the real handler does with each switch, and how the program file's extension selects
 * screen saver mode. Every group is a table of cases run by one parameterized test, with the case
 * name as the test name. CommandLine holds its text and program path outside the application, so a
 * test sets the text before parsing, and the path before the application is even constructed.
 */
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "app/CommandLine.h"
#include "support/HostScopes.h"

namespace {

// Records the switches instead of acting on them.
class SwitchRecorder : public TestApp {
public:
    std::vector<std::pair<std::string, std::string>> switches;
    // Pairs are kept in call order, so comparing the vectors also checks the order of the
    // switches. The override also keeps made-up names such as -a away from the real handler, which
    // exits on a switch it does not know.
    void HandleSwitch(const std::string& name, const std::string& value) override { switches.emplace_back(name, value); }
};

struct TokenCase {
    const char* name;
    std::string commandLine;
    bool screenSaver;
    std::vector<std::pair<std::string, std::string>> switches;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

// The program path, quoted or not, is dropped. The first '=' or ':' ends the name, so
// -changedir=C:/x splits at '=' and keeps its colon. In saver mode the blank after /p joins the
// value, giving {"/p", "1234"}; otherwise 1234 becomes a switch of its own.
const TokenCase kTokenCases[] = {
    {"no_switches", "\"/opt/game/corvane\"", false, {}},
    {"equals_and_colon", "\"/opt/game/corvane\" -a=1 -b:two", false, {{"-a", "1"}, {"-b", "two"}}},
    {"quoted_value_keeps_blanks", "\"/opt/my game/corvane\" -changedir=\"/tmp/a b\"", false,
     {{"-changedir", "/tmp/a b"}}},
    {"colon_inside_value_stays", "corvane -changedir=C:/x", false, {{"-changedir", "C:/x"}}},
    {"unquoted_program_path", "/usr/bin/corvane -screensaver", false, {{"-screensaver", ""}}},
    {"missing_closing_quote_parses_nothing", "\"/opt/game/corvane -bogus", false, {}},
    {"extra_blanks_ignored", "corvane   -a   -b", false, {{"-a", ""}, {"-b", ""}}},
    {"preview_value_after_blank", "corvane.scr /p 1234", true, {{"/p", "1234"}}},
    {"blank_ends_p_outside_saver_mode", "corvane /p 1234", false, {{"/p", ""}, {"1234", ""}}},
};

class TokenizeTest : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTest, SplitsIntoSwitches) {
    FakeClock clock;
    ClockScope scope(&clock);
    SwitchRecorder app;
    AppHosts hosts{app};
    // Has to come before parsing, because the mode decides how "/p 1234" is split.
    app.Run().screenSaverMode = GetParam().screenSaver;
    CommandLine::SetText(GetParam().commandLine);
    app.ParseCommandLine();
    EXPECT_EQ(app.switches, GetParam().switches);
    EXPECT_TRUE(app.IsCommandLineParsed());
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenizeTest, testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
    const char* name;
    std::string commandLine;
    bool screenSaver;
    int exitCode;  // -1: no exit
    std::wstring box;
    bool shutsDown;
    std::string programDirectory;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

// Switches take effect in order: the last case starts outside saver mode, -screensaver turns it
// on, and /c then gets the saver's N/A box. In saver mode an unknown switch is ignored instead of
// ending the program with code 2.
const SwitchCase kSwitchCases[] = {
    {"changedir", "corvane -changedir=/srv/game", false, -1, L"", false, "/srv/game"},
    {"unknown_switch_exits_2", "corvane -bogus", false, 2, L"Invalid command line parameter: -bogus", false, ""},
    {"unknown_with_value", "corvane -window=1", false, 2, L"Invalid command line parameter: -window", false, ""},
    {"saver_ignores_others", "corvane.scr -changedir=/x -whatever", true, -1, L"", false, ""},
    {"saver_settings_unsupported", "corvane.scr /c", true, -1, L"N/A", true, ""},
    {"saver_preview_unsupported", "corvane.scr /P 77", true, -1, L"N/A", true, ""},
    {"screensaver_switch", "corvane -screensaver /c", false, -1, L"N/A", true, ""},
};

class SwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, Applies) {
    AppRig rig;
    rig.app.SetProgramDirectory("");
    rig.app.Run().screenSaverMode = GetParam().screenSaver;
    CommandLine::SetText(GetParam().commandLine);
    int exitCode = ExitCodeOf([&] { rig.app.ParseCommandLine(); });
    EXPECT_EQ(exitCode, GetParam().exitCode);
    if (GetParam().box.empty()) {
        EXPECT_TRUE(rig.box->texts.empty());
    } else {
        ASSERT_EQ(rig.box->texts.size(), 1u);
        EXPECT_EQ(rig.box->texts[0], GetParam().box);
    }
    if (exitCode == 2) {
        EXPECT_EQ(rig.box->titles[0], L"FATAL ERROR");
    }
    // A fatal switch exits directly and leaves this false; only the N/A cases ask for a shutdown.
    EXPECT_EQ(rig.app.IsShuttingDown(), GetParam().shutsDown);
    EXPECT_EQ(rig.app.GetProgramDirectory(), GetParam().programDirectory);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchTest, testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ExtensionCase {
    const char* name;
    std::string path;
    bool saver;
};
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

// The extension is matched whole, without regard to case, and on the file name alone: a folder
// called x.scr does not count.
const ExtensionCase kExtensionCases[] = {
    {"plain", "/opt/game/corvane", false},
    {"scr", "/opt/game/corvane.scr", true},
    {"scr_capitals", "/opt/game/CORVANE.SCR", true},
    {"scr_mixed", "/opt/game/corvane.sCr", true},
    {"scr_in_folder_only", "/opt/x.scr/corvane", false},
    {"longer_extension", "/opt/game/corvane.scrx", false},
};

class ScreenSaverNameTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ScreenSaverNameTest, FromTheProgramFileExtension) {
    FakeClock clock;
    ClockScope scope(&clock);
    CommandLine::SetProgramPath(GetParam().path);
    TestApp app;
    AppHosts hosts{app};
    // The path is cleared before the checks, which shows that the mode was settled during
    // construction, and later tests do not inherit it.
    CommandLine::SetProgramPath("");
    EXPECT_EQ(app.IsScreenSaverMode(), GetParam().saver);
    // The logo is skipped only for a program file named as a screen saver.
    EXPECT_EQ(app.GetShowLogo(), !GetParam().saver);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenSaverNameTest, testing::ValuesIn(kExtensionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
