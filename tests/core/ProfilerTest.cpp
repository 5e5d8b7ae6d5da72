/*
 * Exercises the process-wide profiler through its start, sample, stop and report calls, and then
 * the separate PerfTimer. Samples are fed with made-up times, so results don't depend on the
 * machine; reports are searched for fragments because the total time varies.
 */
#include <gtest/gtest.h>


#include <algorithm>

#include "core/Profiler.h"

namespace {

TEST(ProfilerTest, EmptyRunReportsOnlyTheTotal) {
    StartProfiling();
    EXPECT_TRUE(IsProfiling());
    StopProfiling();
    EXPECT_FALSE(IsProfiling());
    std::string report = GetProfileReport();
    EXPECT_EQ(report.rfind("Total Time: ", 0), 0u) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

TEST(ProfilerTest, NestedCallsCountButOnlyTheOutermostIsTimedAndCaseIsFolded) {
    StartProfiling();
    // The flag is true on entry and false on exit. Depth goes 1, 2, 1, 0, so two calls are counted
    // and the timed span runs from 1000 to 3000.
    AddProfileSample("Draw", 1000, true);
    AddProfileSample("draw", 1100, true);  // nested, same section
    AddProfileSample("draw", 1200, false);
    AddProfileSample("Draw", 3000, false);
    AddProfileSample("Update", 4000, false);  // an end with no record is ignored
    StopProfiling();
    std::string report = GetProfileReport();
    EXPECT_NE(report.find("Draw (2 calls, %"), std::string::npos) << report;
    EXPECT_EQ(report.find("Update"), std::string::npos) << report;
    // The search is case-sensitive: a hit would mean the second spelling had opened its own
    // section.
    EXPECT_EQ(report.find("draw ("), std::string::npos) << report;
}

TEST(ProfilerTest, SamplesOutsideARunAreDropped) {
    StopProfiling();
    AddProfileSample("Late", 1, true);
    StartProfiling();
    StopProfiling();
    EXPECT_EQ(GetProfileReport().find("Late"), std::string::npos);
}

TEST(PerfTimerTest, MeasuresWhileRunningAndFreezesWhenStopped) {
    PerfTimer timer;
    timer.Start();
    double first = timer.GetElapsedMs();
    EXPECT_GE(first, 0.0);
    timer.Stop();
    double stopped = timer.GetElapsedMs();
    EXPECT_GE(stopped, first);
    // Exact equality of two readings shows the clock is no longer consulted after Stop.
    EXPECT_EQ(timer.GetElapsedMs(), stopped);
}

}  // namespace
