/*
 * Plants known figures in the frame timer, then checks the statistics text built from them and
 * that EndRun leaves the application no longer running.
 */
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "core/FileUtil.h"

namespace {

struct StatsCase {
    const char* name;
    // Times are in milliseconds. The average is draws * 1000 / (drawTime + presentTime): 600 *
    // 1000 / 10000 = 60. In the long run the product is 3,000,000,000, above the signed 32-bit
    // limit, and dividing by 50,000,000 gives 60 again.
    int64_t draws, drawTime, presentTime;
    const char* avgLine;  // null: no such line
};
void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

const StatsCase kStatsCases[] = {
    {"no_frame_no_average", 0, 0, 0, nullptr},
    {"sixty_per_second", 600, 8000, 2000, "Avg FPS       = 60\r\n"},
    // A long run: the product must not overflow 32 bits.
    {"long_run", 3000000, 40000000, 10000000, "Avg FPS       = 60\r\n"},
};

class EndRunStatsTest : public testing::TestWithParam<StatsCase> {};

TEST_P(EndRunStatsTest, PrintsTheAverageOnlyWhenSomethingWasDrawn) {
    TempFolder temp;
    SetAppDataFolder(temp.str());
    AppRig rig;
    FrameTimer::RunFigures& figures = rig.app.Loop().GetTimer().GetRunFigures();
    // A start 2500 ms before the fake clock's present reading gives the "2.5" seconds expected
    // below.
    figures.startMs = rig.clock.now - 2500;
    figures.draws = GetParam().draws;
    figures.drawMs = GetParam().drawTime;
    figures.lastPresentMs = GetParam().presentTime;
    const std::string out = rig.app.GetRunStatistics();
    rig.app.EndRun();
    // The data folder is a global setting, so it is reset before the checks.
    SetAppDataFolder("");
    EXPECT_NE(out.find("Seconds       = 2.5\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Draw Count    = " + std::to_string(GetParam().draws) + "\r\n"), std::string::npos) << out;
    if (GetParam().avgLine) {
        EXPECT_NE(out.find(GetParam().avgLine), std::string::npos) << out;
    } else {
        EXPECT_EQ(out.find("Avg FPS"), std::string::npos) << out;
    }
    EXPECT_FALSE(rig.app.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndRunStatsTest, testing::ValuesIn(kStatsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
