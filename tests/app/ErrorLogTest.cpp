#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "AppFakes.h"
#include "app/DebugLog.h"
#include "app/StringUtil.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& p) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

// The first report of a process starts the file afresh; each test runs in its own process.
TEST(ErrorFileTest, ScreenSaverReportsGoToScrErrorInsteadOfBoxes) {
    TempFolder temp;
    WorkingFolder cwd(temp.path);
    std::ofstream("ScrError.txt") << "left over from the last run\n";
    AppRig rig;
    rig.app.m_screenSaverMode = true;
    rig.app.ShowFatalError(L"first failure");
    rig.app.ShowFatalErrorNarrow("second failure");
    EXPECT_EQ(rig.app.ShowMessageBox("note", "Caption"), 1);
    EXPECT_TRUE(rig.box->texts.empty());
    const std::vector<std::string> lines = Lines(ReadBytes("ScrError.txt"));
    ASSERT_EQ(lines.size(), 3u);
    const std::regex format("(.*) \\d\\d:\\d\\d:\\d\\d \\d+");
    const char* texts[] = {"first failure", "second failure", "note"};
    for (size_t i = 0; i < 3; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, format)) << lines[i];
        EXPECT_EQ(m[1], texts[i]);
    }
}

TEST(ErrorBoxTest, FatalBoxHasItsCaptionAndIsNotShownDuringShutdown) {
    AppRig rig;
    rig.app.ShowFatalErrorNarrow("Disk on fire");
    ASSERT_EQ(rig.box->texts.size(), 1u);
    EXPECT_EQ(rig.box->titles[0], L"FATAL ERROR");
    EXPECT_EQ(rig.box->texts[0], L"Disk on fire");
    rig.app.Shutdown();
    rig.app.ShowFatalError(L"again");
    EXPECT_EQ(rig.box->texts.size(), 1u);
}

TEST(ErrorBoxTest, MessageBoxReturnsOkAndClearsHeldInput) {
    AppRig rig;
    rig.widgets->KeyDown('W');
    rig.app.m_ctrlHeld = rig.app.m_altHeld = true;
    rig.widgets->MouseDown(1, 1, 1);
    rig.app.m_elapsedAccumulator = 150.0;
    EXPECT_EQ(rig.app.ShowMessageBox("text", "Caption"), 1);
    EXPECT_EQ(rig.box->titles.at(0), L"Caption");
    EXPECT_FALSE(rig.widgets->IsKeyDown('W'));
    EXPECT_FALSE(rig.app.m_ctrlHeld || rig.app.m_altHeld);
    EXPECT_FALSE(rig.widgets->HasPressedButtons());
    EXPECT_EQ(rig.app.m_elapsedAccumulator, 0.0);
}

TEST(ErrorBoxTest, FullScreenWindowIsMinimisedBeforeABox) {
    AppRig rig;
    rig.app.m_runningWindowed = false;
    rig.app.ShowFatalErrorNarrow("x");
    ASSERT_FALSE(rig.window->shows.empty());
    EXPECT_EQ(rig.window->shows.back(), platform::ShowCommand::Minimize);
}

TEST(ErrorBoxTest, BoxFromTheLoadingThreadLeavesTheWindowAndInputAlone) {
    AppRig rig;
    rig.app.m_runningWindowed = false;
    rig.app.m_primaryThread = std::this_thread::get_id();
    rig.app.m_primaryThreadRecorded = true;
    rig.widgets->KeyDown('W');
    std::thread([&] { rig.app.ShowFatalError(L"from the loader"); }).join();
    ASSERT_EQ(rig.box->texts.size(), 1u);
    EXPECT_TRUE(rig.window->shows.empty());
    EXPECT_TRUE(rig.widgets->IsKeyDown('W'));
}

TEST(CrashInfoTest, DescribesTheApplication) {
    AppRig rig;
    rig.app.m_primaryThread = std::this_thread::get_id();
    rig.app.m_runningWindowed = false;
    rig.clock.now += 3 * 3600000 + 25 * 60000 + 7000;
    const std::regex format(
        "Product: Test Product\r\nVersion: 2\\.5\r\nTime Loaded: 03:25:07\r\nFullscreen: Yes\r\n"
        "Primary ThreadId: [0-9A-F]+\r\n");
    EXPECT_TRUE(std::regex_match(rig.app.GetCrashInfo(), format)) << rig.app.GetCrashInfo();
    rig.app.m_runningWindowed = true;
    EXPECT_NE(rig.app.GetCrashInfo().find("Fullscreen: No\r\n"), std::string::npos);
}

TEST(DebugLogTest, Utf16WithOneSignatureAndTimestamps) {
    TempFolder temp;
    const std::string path = temp.str() + "Test Product.log";
    OpenLogAt(path);
    WriteLogLine(L"plain", false);
    WriteLogLine(L"stamped", true);
    CloseLog();
    WriteLogLine(L"after close", false);
    const std::string bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::wstring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += wchar_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    const std::wregex format(L"plain\r\n\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\] stamped\r\n");
    EXPECT_TRUE(std::regex_match(text, format)) << WideToNarrow(text);
}

TEST(DebugLogTest, OffMeansNoFile) {
    TempFolder temp;
    AppRig rig;
    rig.app.m_logging = false;
    OpenLog();
    EXPECT_FALSE(IsLogging());
    WriteLogLine(L"nothing", true);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path));
}

}  // namespace
