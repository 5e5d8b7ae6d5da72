/*
 * Covers the ways the application reports trouble: fatal and message boxes, the text file that
 * replaces them in screen saver mode, the crash description and the debug log. The box tests read
 * what the rig's fake box and window recorded, while the file tests work in a temporary folder and
 * compare the bytes written. Times and dates vary from run to run, so they are compared by shape
 * and not by value. The log is global state, and the last group checks that it opens and closes
 * with the application.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "AppFakes.h"
#include "app/ErrorFile.h"
#include "core/DebugLog.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"

namespace {

// Splits at '\n' only, so a '\r' would stay in its line. A final newline adds no empty line, which
// lets the callers count the reports directly.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether the text has the shape: '9' stands for any digit, every other character for itself.
template <typename String>
bool HasShape(const String& text, const String& shape) {
    // Equal lengths come first: they keep shape[i] in range, and they make the match cover the
    // whole text, so extra output fails it.
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

// The old line is written before Restart, so finding exactly three lines afterwards also shows
// that the earlier content is gone. ShowMessageBox still answers 1 although no box appears.
TEST(ErrorFileTest, ScreenSaverReportsGoToScrErrorInsteadOfBoxes) {
    TempFolder temp;
    WorkingFolder cwd(temp.path());
    std::ofstream("ScrError.txt") << "left over from the last run\n";
    ErrorFile::Restart();  // as at the start of a run
    AppRig rig;
    rig.app.Run().screenSaverMode = true;
    rig.app.ShowFatalError(L"first failure");
    rig.app.ShowFatalErrorNarrow("second failure");
    EXPECT_EQ(rig.app.ShowMessageBox("note", "Caption"), 1);
    EXPECT_TRUE(rig.box->texts.empty());
    const std::vector<std::string> lines = Lines(ReadFile("ScrError.txt"));
    ASSERT_EQ(lines.size(), 3u);
    const std::string texts[] = {"first failure", "second failure", "note"};
    for (size_t i = 0; i < 3; ++i) {
        // "<text> HH:MM:SS <ticks>"
        const std::string& line = lines[i];
        // The ticks follow the last space. For "first failure", 13 characters, the time fills 14
        // to 21, a space sits at 22 and the ticks begin at 23, which is the text's size plus 10.
        const size_t tickStart = line.rfind(' ') + 1;
        EXPECT_EQ(line.substr(0, texts[i].size() + 1), texts[i] + " ") << line;
        EXPECT_TRUE(HasShape(line.substr(texts[i].size() + 1, 9), std::string("99:99:99 "))) << line;
        EXPECT_EQ(tickStart, texts[i].size() + 10) << line;
        // The size check is needed because a search that starts at the end of the line also
        // returns npos, so a line without ticks would pass.
        EXPECT_TRUE(tickStart < line.size() &&
                    line.find_first_not_of("0123456789", tickStart) == std::string::npos) << line;
    }
}

TEST(ErrorBoxTest, FatalBoxHasItsCaptionAndIsNotShownDuringShutdown) {
    AppRig rig;
    rig.app.ShowFatalErrorNarrow("Disk on fire");
    ASSERT_EQ(rig.box->texts.size(), 1u);
    EXPECT_EQ(rig.box->titles[0], L"FATAL ERROR");
    EXPECT_EQ(rig.box->texts[0], L"Disk on fire");
    rig.app.Shutdown();
    // The count stays at 1 because this second error comes after Shutdown.
    rig.app.ShowFatalError(L"again");
    EXPECT_EQ(rig.box->texts.size(), 1u);
}

TEST(ErrorBoxTest, MessageBoxReturnsOkAndClearsHeldInput) {
    AppRig rig;
    rig.widgets->KeyDown('W');
    const platform::WindowHandle main = rig.window->Handle();
    // Ctrl and Alt go through the window procedure, since the application's input state tracks
    // them; 'W' and the mouse button are set on the widgets. Alt arrives as a system key message.
    // The box has to clear both places.
    rig.app.WindowProc(platform::Message{main, platform::WM_KEYDOWN, uint64_t(platform::VK_CONTROL), 0});
    rig.app.WindowProc(platform::Message{main, platform::WM_SYSKEYDOWN, uint64_t(platform::VK_MENU), 0});
    ASSERT_TRUE(rig.app.Input().IsCtrlHeld() && rig.app.Input().IsAltHeld());
    rig.widgets->MouseDown(1, 1, 1);
    // Puts 150 ms of elapsed time on the timer, which the box must bring back to 0.
    rig.Owe(150);
    ASSERT_EQ(rig.app.Loop().GetTimer().GetElapsedMs(), 150.0);
    EXPECT_EQ(rig.app.ShowMessageBox("text", "Caption"), 1);
    EXPECT_EQ(rig.box->titles.at(0), L"Caption");
    EXPECT_FALSE(rig.widgets->IsKeyDown('W'));
    EXPECT_FALSE(rig.app.Input().IsCtrlHeld() || rig.app.Input().IsAltHeld());
    EXPECT_FALSE(rig.widgets->HasPressedButtons());
    EXPECT_EQ(rig.app.Loop().GetTimer().GetElapsedMs(), 0.0);
}

TEST(ErrorBoxTest, FullScreenWindowIsMinimisedBeforeABox) {
    AppRig rig;
    rig.app.Screen().runningWindowed = false;
    rig.app.ShowFatalErrorNarrow("x");
    ASSERT_FALSE(rig.window->shows.empty());
    EXPECT_EQ(rig.window->shows.back(), platform::ShowCommand::Minimize);
}

TEST(ErrorBoxTest, BoxFromTheLoadingThreadLeavesTheWindowAndInputAlone) {
    AppRig rig;
    rig.app.Screen().runningWindowed = false;
    // Makes the test's own thread the primary one, so the thread started below counts as another.
    // It is joined before the checks, so nothing is read while it still runs.
    rig.app.RecordPrimaryThread();
    rig.widgets->KeyDown('W');
    std::thread([&] { rig.app.ShowFatalError(L"from the loader"); }).join();
    ASSERT_EQ(rig.box->texts.size(), 1u);
    EXPECT_TRUE(rig.window->shows.empty());
    EXPECT_TRUE(rig.widgets->IsKeyDown('W'));
}

TEST(CrashInfoTest, DescribesTheApplication) {
    AppRig rig;
    rig.app.RecordPrimaryThread();
    rig.app.Screen().runningWindowed = false;
    // Adds 12,307,000 ms to the clock, which the report must print as 03:25:07.
    rig.clock.now += 3 * 3600000 + 25 * 60000 + 7000;
    const std::string info = rig.app.GetCrashInfo();
    const std::string head =
        "Product: Test Product\r\nVersion: 2.5\r\nTime Loaded: 03:25:07\r\nFullscreen: Yes\r\nPrimary ThreadId: ";
    // Makes the substr calls below valid and leaves at least one character for the thread id
    // between the head and the closing line break.
    ASSERT_GT(info.size(), head.size() + 2) << info;
    EXPECT_EQ(info.substr(0, head.size()), head);
    EXPECT_EQ(info.substr(info.size() - 2), "\r\n");
    const std::string id = info.substr(head.size(), info.size() - head.size() - 2);
    // The id is accepted as upper-case hexadecimal digits of any length, since its value differs
    // between runs.
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    rig.app.Screen().runningWindowed = true;
    EXPECT_NE(rig.app.GetCrashInfo().find("Fullscreen: No\r\n"), std::string::npos);
}

TEST(DebugLogTest, Utf16WithOneSignatureAndTimestamps) {
    TempFolder temp;
    const std::string path = temp.str() + "Test Product.log";
    OpenLogAt(path);
    WriteLogLine(L"plain", false);
    WriteLogLine(L"stamped", true);
    CloseLog();
    // Written after CloseLog, so it must be missing from the file; the whole-length shape match
    // below would fail on it.
    WriteLogLine(L"after close", false);
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16. It is expected once, at the start, and
    // not before each line.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::wstring text;
    // Starts behind the mark and joins two bytes per character, low byte first: 70 00 becomes 'p'.
    // The uint8_t casts keep bytes above 7F from turning negative and spoiling the upper bits.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += wchar_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    EXPECT_TRUE(HasShape(text, std::wstring(L"plain\r\n[99/99/99 99:99:99] stamped\r\n"))) << WideToNarrow(text);
}

TEST(DebugLogTest, OffMeansNoFile) {
    TempFolder temp;
    AppRig rig;
    rig.app.SetLogging(false);
    // OpenLog is called with logging switched off, so neither it nor the later write may create a
    // file.
    rig.app.OpenLog();
    EXPECT_FALSE(IsLogging());
    WriteLogLine(L"nothing", true);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

struct LogStartCase {
    const char* name;
    const char* logging;
    bool logged;
};
void PrintTo(const LogStartCase& c, std::ostream* os) { *os << c.name; }

// The value -1 separates "above 0" from "not zero".
const LogStartCase kLogStartCases[] = {
    {"logging_on", "1", true},
    {"logging_off", "0", false},
    {"logging_negative", "-1", false},
};

class LoadingLogTest : public testing::TestWithParam<LogStartCase> {};

// The loading procedure reads the constants and keeps the log on the desktop only when the global
// value "logging" is above 0.
TEST_P(LoadingLogTest, StartedLineOnlyWhenLoggingIsOn) {
    TempFolder temp;
    std::filesystem::create_directories(temp.path() / "home/Desktop");
    std::filesystem::create_directories(temp.path() / "content/properties");
    std::ofstream(temp.path() / "content/properties/constants.xml")
        << "<constants><define logging=\"" << GetParam().logging << "\"/></constants>";
    // HOME decides where the Desktop folder is looked for, so it points into the temporary folder
    // before the rig loads anything.
    setenv("HOME", (temp.path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    WorkingFolder cwd(temp.path() / "content");
    const std::string log = temp.str() + "home/Desktop/Test Product.log";
    {
        // The rig lives in its own block because its end writes the "Stopped Game" line and closes
        // the log; the file is complete only after that.
        AppRig rig;
        SetAppDataFolder(temp.str() + "data/");
        rig.app.LoadResources();
        EXPECT_EQ(IsLogging(), GetParam().logged);
    }
    EXPECT_FALSE(IsLogging()) << "the application closes the log";
    ASSERT_EQ(std::filesystem::exists(log), GetParam().logged);
    if (!GetParam().logged) return;
    const std::string bytes = ReadFile(log);
    std::wstring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += wchar_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    EXPECT_TRUE(HasShape(text, std::wstring(L"[99/99/99 99:99:99] Started Test Product, version 2.5\r\n"
                                            L"[99/99/99 99:99:99] Stopped Game\r\n\r\n")))
        << WideToNarrow(text);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadingLogTest, testing::ValuesIn(kLogStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
