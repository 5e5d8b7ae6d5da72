/*
 * Checks how the application makes its main window: where a windowed one is placed, what follows
 * when the device fails to initialise, which mouse speed is picked and when it reaches the system,
 * and when a mode switch makes window and device anew. The tests build a fresh AppRig, and those
 * that call CreateMainWindow set the Screen() fields and the fake device's answers first, because
 * the call acts on them. The system mouse speed is reached through platform functions rather than
 * the rig, so the mouse tests set it before they build one.
 */
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "platform/MouseSpeed.h"

namespace {

struct PlacementCase {
    const char* name;
    // The wished corner is the outer frame's, while x and y below are the client area's: 100, 200
    // gives 102, 224 once the 2 pixel side and 24 pixel top are added. A window pulled in keeps 4
    // pixels from the work area's edge: on the right 1920 - 4 - 804 + 2 = 1114, at the bottom 1040
    // - 4 - 626 + 24 = 434.
    int preferredX, preferredY;
    int x, y;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// Work area 1920 x 1040 at (0, 0); the client area is 800 x 600 inside a frame of 2 pixels on the
// sides and bottom and 24 on top (804 x 626 outside). The expected points are the client area's.
const PlacementCase kPlacementCases[] = {
    {"no_preference_centred_a_little_high", -1, -1, 560, 182},
    {"inside_kept", 100, 200, 102, 224},
    {"off_left_and_top_pulled_in", -500, -300, 6, 28},
    {"off_right_and_bottom_pulled_in", 5000, 4000, 1114, 434},
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, WindowedWindowStaysOnTheWorkArea) {
    AppRig rig;
    rig.app.Screen().windowedWanted = true;
    rig.app.Screen().preferredX = GetParam().preferredX;
    rig.app.Screen().preferredY = GetParam().preferredY;
    rig.app.CreateMainWindow();
    EXPECT_FALSE(rig.window->IsFullscreen());
    EXPECT_TRUE(rig.app.IsWindowed());
    EXPECT_EQ(rig.window->placement.x, GetParam().x);
    EXPECT_EQ(rig.window->placement.y, GetParam().y);
    EXPECT_EQ(rig.window->placement.width, 800);
    EXPECT_EQ(rig.window->placement.height, 600);
}

// gtest builds the test's name from the returned string, so case names must be unique within the
// table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlacementTest, testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InitResultCase {
    const char* name;
    bool windowedWanted;
    bool fullscreenUnavailable;
    // What successive device initialisations answer, in order: {6, 0} fails the windowed attempt
    // with 6 and lets the full-screen one after it succeed. A row with a single failure expects no
    // second attempt, but a message box and exit code 1.
    std::vector<int> results;
    int exitCode;  // -1: none
    std::wstring box;
    // Compared only when no exit is expected; in the rows with exit code 1 the value has no
    // effect.
    bool endsWindowed;
};
void PrintTo(const InitResultCase& c, std::ostream* os) { *os << c.name; }

const InitResultCase kInitResultCases[] = {
    {"success", true, false, {0}, -1, L"", true},
    {"windowed_depth_goes_fullscreen", true, false, {6, 0}, -1, L"", false},
    {"windowed_depth_without_fullscreen_fails", true, true, {6}, 1, L"Please set your desktop color depth to 16 bit.",
     true},
    {"fullscreen_mode_goes_windowed", false, false, {4, 0}, -1, L"", true},
    {"fullscreen_depth_goes_windowed", false, false, {5, 0}, -1, L"", true},
    {"other_failure_is_fatal", true, false, {1}, 1, L"Failed to initialize Direct3D: RESULT_FAIL ", true},
};

class DeviceInitResultTest : public testing::TestWithParam<InitResultCase> {};

TEST_P(DeviceInitResultTest, Handled) {
    AppRig rig;
    rig.app.Screen().windowedWanted = GetParam().windowedWanted;
    rig.app.Screen().fullscreenUnavailable = GetParam().fullscreenUnavailable;
    rig.device->initResults.assign(GetParam().results.begin(), GetParam().results.end());
    int exitCode = ExitCodeOf([&] { rig.app.CreateMainWindow(); });
    EXPECT_EQ(exitCode, GetParam().exitCode);
    if (GetParam().box.empty()) {
        EXPECT_TRUE(rig.box->texts.empty());
    } else {
        // ASSERT, not EXPECT: the next line indexes the list, which must not happen when it is
        // empty.
        ASSERT_EQ(rig.box->texts.size(), 1u);
        EXPECT_EQ(rig.box->texts[0], GetParam().box);
    }
    if (exitCode == -1) {
        EXPECT_EQ(rig.app.IsWindowed(), GetParam().endsWindowed);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceInitResultTest, testing::ValuesIn(kInitResultCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpeedCase {
    const char* name;
    double ratio;
    int systemSpeed;
    int gameSpeed;
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

const SpeedCase kSpeedCases[] = {
    {"not_enlarged", 1.0, 10, 10},
    {"just_above_threshold", 1.3, 10, 10},
    {"enlarged_twice", 2.0, 10, 13},
    {"capped_at_20", 5.0, 10, 20},
};

class MouseSpeedTest : public testing::TestWithParam<SpeedCase> {};

TEST_P(MouseSpeedTest, FirstWindowPicksTheGameSpeed) {
    platform::SetSystemMouseSpeed(GetParam().systemSpeed);  // the desktop's, which the application finds
    AppRig rig;
    rig.device->ratio = GetParam().ratio;
    rig.app.Screen().windowedWanted = false;
    rig.app.CreateMainWindow();
    EXPECT_EQ(rig.app.GetMouseSpeed(), GetParam().gameSpeed);
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseSpeedTest, testing::ValuesIn(kSpeedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shares just its suite name with the fixture above: a plain TEST has no GetParam().
TEST(MouseSpeedTest, AppliedOnlyInFullScreenAndRestoredOnFocusLossAndShutdown) {
    platform::SetSystemMouseSpeed(10);
    AppRig rig;
    rig.app.Screen().runningWindowed = true;
    rig.app.SetMouseSpeed(17);
    EXPECT_EQ(platform::GetSystemMouseSpeed(), 10) << "windowed: never applied";
    rig.app.Screen().runningWindowed = false;
    // The 17 set while windowed was kept, and gaining focus in full screen applies it.
    rig.app.OnFocusGained();
    EXPECT_EQ(platform::GetSystemMouseSpeed(), 17);
    rig.app.OnFocusLost();
    EXPECT_EQ(platform::GetSystemMouseSpeed(), 10);
    // Puts 17 back in force. Without this the system speed would already be 10, and the last check
    // would pass even if Shutdown restored nothing.
    rig.app.OnFocusGained();
    rig.app.Shutdown();
    EXPECT_EQ(platform::GetSystemMouseSpeed(), 10);
}

TEST(MainWindowTest, SwitchingModesRecreatesTheWindowAndDevice) {
    AppRig rig;
    rig.app.Screen().windowedWanted = true;
    rig.app.CreateMainWindow();
    // Counted from here because CreateMainWindow has already made a window and initialised the
    // device.
    const int creates = int(rig.window->created.size());
    const int inits = rig.device->inits;
    rig.app.SwitchScreenMode(true, false);
    EXPECT_EQ(int(rig.window->created.size()), creates) << "same mode, not forced: nothing";
    rig.app.SwitchScreenMode(false, false);
    EXPECT_EQ(int(rig.window->created.size()), creates + 1);
    EXPECT_EQ(rig.device->inits, inits + 1);
    EXPECT_TRUE(rig.window->IsFullscreen());
    // No mode changes here, yet a new window is made, unlike the unforced switch to the same mode
    // above.
    rig.app.RecreateWindow();
    EXPECT_EQ(int(rig.window->created.size()), creates + 2);
    rig.app.Screen().windowedUnavailable = true;
    rig.app.SwitchScreenMode(true, false);
    EXPECT_TRUE(rig.window->IsFullscreen()) << "windowed is unavailable";
}

}  // namespace
