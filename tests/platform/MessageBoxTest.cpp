/*
 * Checks message boxes that must answer without a person present. A pure decision,
 * DisplayAvailable, is tested by table; the text box is tested by writing to a temporary file and
 * reading it back; the boxes made for real use are run with SDL's dummy driver while stderr is
 * captured. In each of these runs the box prints a title, a text and the chosen button on one line
 * and returns that button's index.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace {

using namespace platform;

// The three strings are the values of environment settings; a null pointer means the setting is
// absent.
struct DisplayCase {
    const char* name;
    const char* driver;
    const char* display;
    const char* wayland;
    bool available;
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

// A dummy or offscreen driver rules a display out even when one is named, and an empty display
// name counts the same as an absent one.
const DisplayCase kDisplayCases[] = {
    {"dummy_driver", "dummy", ":0", nullptr, false},
    {"offscreen_driver", "offscreen", ":0", "wayland-0", false},
    {"no_display", nullptr, nullptr, nullptr, false},
    {"empty_display", nullptr, "", "", false},
    {"x11", nullptr, ":0", nullptr, true},
    {"wayland", "wayland", nullptr, "wayland-0", true},
};

class DisplayAvailableTest : public testing::TestWithParam<DisplayCase> {};
TEST_P(DisplayAvailableTest, Decides) {
    const DisplayCase& c = GetParam();
    EXPECT_EQ(DisplayAvailable(c.driver, c.display, c.wayland), c.available);
}
INSTANTIATE_TEST_SUITE_P(Cases, DisplayAvailableTest, testing::ValuesIn(kDisplayCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The rewind does more than return to the start: C requires a repositioning or a flush between
// writing to a stream and reading from it.
std::string ReadAll(std::FILE* f) {
    std::rewind(f);
    std::string out;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) out.append(buffer, n);
    return out;
}

struct AnswerCase {
    const char* name;
    std::vector<std::wstring> buttons;
    int defaultButton;
    int answer;
    const char* line;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// The default index is clamped to the buttons given: 5 with two buttons becomes 1, and -1 becomes
// 0. With no buttons the box shows OK and answers 0 whatever the default. The wide U+00E9 is
// expected as its two UTF-8 bytes, C3 A9.
const AnswerCase kAnswerCases[] = {
    {"no_buttons_is_ok", {}, 3, 0, "FATAL ERROR: caf\xC3\xA9 failed [OK]\n"},
    {"default_button", {L"Yes", L"No", L"Cancel"}, 1, 1, "FATAL ERROR: caf\xC3\xA9 failed [No]\n"},
    {"default_past_the_end", {L"Yes", L"No"}, 5, 1, "FATAL ERROR: caf\xC3\xA9 failed [No]\n"},
    {"negative_default", {L"Yes", L"No"}, -1, 0, "FATAL ERROR: caf\xC3\xA9 failed [Yes]\n"},
};

class StderrMessageBoxTest : public testing::TestWithParam<AnswerCase> {};
TEST_P(StderrMessageBoxTest, PrintsAndAnswersTheDefault) {
    const AnswerCase& c = GetParam();
    // The temporary file has no name to clean up and vanishes when it is closed.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    auto box = MakeStderrMessageBox(out);
    EXPECT_EQ(box->Show(L"FATAL ERROR", L"caf\u00E9 failed", c.buttons, c.defaultButton, MessageBoxIcon::Error),
              c.answer);
    EXPECT_EQ(ReadAll(out), c.line);
    std::fclose(out);
}
INSTANTIATE_TEST_SUITE_P(Cases, StderrMessageBoxTest, testing::ValuesIn(kAnswerCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MessageBoxTest, HeadlessBoxNeverWaits) {
    // The test environment runs SDL's dummy driver: the box chosen at start must print, not wait.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The driver variable has to be set before this call, since the kind of box is decided from
    // the environment.
    auto box = MakeMessageBox();
    const std::wstring buttons[] = {L"Retry", L"Quit"};
    // Capturing has to begin before Show, or the line would go to the real stderr and be missing
    // below.
    testing::internal::CaptureStderr();
    const int answer = box->Show(L"Perf Results", L"nothing measured", buttons, 1, MessageBoxIcon::Information);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(printed, "Perf Results: nothing measured [Quit]\n");
}

TEST(MessageBoxTest, SdlBoxWithoutDisplayFallsBackToText) {
    // Without these, SDL would open a real box on a developer's desktop and wait for a click.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    auto box = MakeSdlMessageBox();
    testing::internal::CaptureStderr();
    const int answer = box->Show(L"Video Stats", L"Num Images: 0", {}, 0, MessageBoxIcon::None);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(printed, "Video Stats: Num Images: 0 [OK]\n");
}

}  // namespace
