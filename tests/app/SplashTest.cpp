/*
 * Drives the start-up chain through a fake rig: what screen follows what, when the loading screen
 * learns that loading has ended, and what progress figure is reported. The first test runs real
 * updates from the logo onwards. The later ones set the splash counter and the loading fields
 * directly and then call the single step under test, so no loading thread has to run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFakes.h"
#include "ui/DistributorScreen.h"
#include "ui/LogoScreen.h"

namespace {

// The start-up chain on the demo content: the logo, the two distributor screens with the pictures
// their bare names find in content/, then the loading screen, each for its full time.
TEST(SplashTest, LogoThenTwoSplashesThenTheLoadingScreen) {
    // Declared before the rig, so it is destroyed after it and the working folder holds for the
    // rig's whole life.
    WorkingFolder content(CORVANE_SOURCE_DIR "/content");
    AppRig rig;
    rig.app.AddDialog(new LogoScreen());
    std::vector<std::string> seen;
    // The limit of 2000 ticks ends the loop if the chain stalls, and the assertion on the loading
    // screen then fails instead of the test hanging.
    for (int tick = 0; tick < 2000 && !rig.app.GetLoadingScreen(); ++tick) {
        for (Widget* w : rig.widgets->GetChildren()) {
            // A screen stays up for hundreds of ticks, so its name is recorded just when it
            // differs from the last one seen.
            if (auto* d = dynamic_cast<DistributorScreen*>(w); d && (seen.empty() || seen.back() != d->GetFileName())) {
                EXPECT_NE(d->GetImage(), nullptr) << d->GetFileName();
                seen.push_back(d->GetFileName());
            }
        }
        rig.app.UpdateOnce();
        rig.app.FlushDeferredDeletes();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"splash", "splash2"}));
    ASSERT_NE(rig.app.GetLoadingScreen(), nullptr);
    const std::vector<Widget*> children = rig.widgets->GetChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], rig.app.GetLoadingScreen());
    // The logo ends on its 501st update and each distributor screen on its 401st.
    EXPECT_GE(rig.app.GetUpdateCount(), LogoScreen::kShowTicks + 2 * DistributorScreen::kShowTicks);
    // The slack of 3 is one closing update for each of the three screens.
    EXPECT_LE(rig.app.GetUpdateCount(), LogoScreen::kShowTicks + 2 * DistributorScreen::kShowTicks + 3);
}

TEST(SplashTest, ScreenSaverNamedProgramGoesStraightToTheLoadingScreen) {
    AppRig rig;
    rig.app.SetSplashCounter(100);
    rig.app.ShowNextSplashScreen();
    EXPECT_NE(rig.app.GetLoadingScreen(), nullptr);
}

TEST(SplashTest, LoadingScreenShownAfterLoadingEndedIsToldAtOnce) {
    AppRig rig;
    rig.app.OnLoadingCompleted();  // loading finished while the splashes still ran
    // With both distributor screens counted as shown, the next call goes to the loading screen.
    rig.app.SetSplashCounter(2);
    rig.app.ShowNextSplashScreen();
    ASSERT_NE(rig.app.GetLoadingScreen(), nullptr);
    EXPECT_TRUE(IsLoadingFinished(rig.app.GetLoadingScreen()));
}

TEST(SplashTest, LoadingScreenShownBeforeTheEndIsToldWhenItComes) {
    AppRig rig;
    rig.app.SetSplashCounter(2);
    rig.app.ShowNextSplashScreen();
    ASSERT_NE(rig.app.GetLoadingScreen(), nullptr);
    EXPECT_FALSE(IsLoadingFinished(rig.app.GetLoadingScreen()));
    // Setting the flag alone tells the screen nothing; the next UpdateStep notices it and passes
    // the news on.
    rig.app.Loading().resourcesLoaded = true;
    rig.app.UpdateStep();
    EXPECT_TRUE(IsLoadingFinished(rig.app.GetLoadingScreen()));
}

TEST(SplashTest, DeferredShutdownSkipsTheLoadingNotification) {
    AppRig rig;
    rig.app.SetSplashCounter(2);
    rig.app.ShowNextSplashScreen();
    rig.app.Run().deferredShutdownRequested = true;
    rig.app.OnLoadingCompleted();
    EXPECT_FALSE(IsLoadingFinished(rig.app.GetLoadingScreen()));
}

struct ProgressCase {
    const char* name;
    bool started;
    int total, done;
    bool handled;
    double progress;
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

// A handled completion gives 1 even with no thread and no steps. Otherwise an unstarted thread
// gives 0 despite 5 of 10 steps, a total of 0 must not be divided by, and 13 of 10 is capped at 1.
const ProgressCase kProgressCases[] = {
    {"thread_not_started", false, 10, 5, false, 0.0},
    {"no_steps", true, 0, 0, false, 0.0},
    {"halfway", true, 10, 5, false, 0.5},
    {"overcounted_capped", true, 10, 13, false, 1.0},
    {"completion_handled", false, 0, 0, true, 1.0},
};

class LoadingProgressTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(LoadingProgressTest, Reports) {
    AppRig rig;
    rig.app.Loading().threadStarted = GetParam().started;
    rig.app.Loading().stepsTotal = GetParam().total;
    rig.app.Loading().stepsDone = GetParam().done;
    rig.app.Loading().completionHandled = GetParam().handled;
    EXPECT_DOUBLE_EQ(rig.app.GetLoadingProgress(), GetParam().progress);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadingProgressTest, testing::ValuesIn(kProgressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
