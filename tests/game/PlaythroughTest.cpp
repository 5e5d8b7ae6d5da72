#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "GameRig.h"
#include "support/Files.h"

namespace {

struct Playthrough {
    std::map<std::string, std::vector<uint32_t>> captures;
    std::vector<std::string> trace, warnings;
    bool quit = false;
    int exitCode = -1;
    std::string profiles;
};

// A first start played to the end on the game rig: the fake clock (and so the seed), the manual
// audio output, a fresh per-user folder, every day's customers loaded before it starts.
Playthrough PlayOnce() {
    Playthrough result;
    GameRig run(std::string(), true);
    run.tracing = true;
    EXPECT_TRUE(run.Start());
    result.captures = run.Play(CORVANE_FIXTURES "/game/playthrough.events", CORVANE_FIXTURES "/game");
    result.quit = run.app->IsShuttingDown();
    result.exitCode = run.app->GetExitCode();
    result.trace = run.Trace();
    run.Close();
    result.warnings = run.warnings.Get();
    result.profiles = ReadFile(run.UserFolder() + "profiles.xml");
    return result;
}

// The element of the level named so in profiles.xml, up to its end; empty when there is none.
std::string LevelElement(const std::string& profiles, const std::string& name) {
    const size_t at = profiles.find("<level name=\"" + name + "\"");
    return at == std::string::npos ? std::string() : profiles.substr(at, profiles.find("</level>", at) - at);
}

// The opening tag of that level in profiles.xml: its own attributes only; empty when there is none.
std::string LevelTag(const std::string& profiles, const std::string& name) {
    const size_t at = profiles.find("<level name=\"" + name + "\"");
    return at == std::string::npos ? std::string() : profiles.substr(at, profiles.find('>', at) - at);
}

// The first line at which two traces part, or -1.
int FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return static_cast<int>(i);
    return a.size() == b.size() ? -1 : static_cast<int>(common);
}

// The whole game played through twice in one process: every screen as kept, no script warning, a
// clean quit, the progress saved, and the second run the same as the first, trace line for line.
TEST(PlaythroughTest, TheWholeGamePlayedTwiceTheSame) {
    const Playthrough first = PlayOnce();
    EXPECT_TRUE(first.warnings.empty()) << testing::PrintToString(first.warnings);
    EXPECT_TRUE(first.quit) << "quit was confirmed";
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_GT(first.trace.size(), 10u);
    EXPECT_NE(first.profiles.find("<profile name=\"Ada\""), std::string::npos) << first.profiles;
    // Both shops' goals were met on the way.
    const std::string shop = LevelElement(first.profiles, "high_street");
    EXPECT_NE(shop.find("completed=\"true\""), std::string::npos) << first.profiles;
    EXPECT_EQ(shop.find("completed=\"false\""), std::string::npos) << shop;
    // The second shop was unlocked on the map with the stars won, and its goals met before the end.
    EXPECT_NE(LevelTag(first.profiles, "harbour_lane").find("unlocked=\"true\""), std::string::npos) << first.profiles;
    const std::string second = LevelElement(first.profiles, "harbour_lane");
    EXPECT_NE(second.find("completed=\"true\""), std::string::npos) << second;
    EXPECT_EQ(second.find("completed=\"false\""), std::string::npos) << second;

    const Playthrough again = PlayOnce();
    EXPECT_TRUE(again.warnings.empty()) << testing::PrintToString(again.warnings);
    EXPECT_EQ(again.exitCode, 0);
    const int at = FirstDifference(first.trace, again.trace);
    EXPECT_EQ(at, -1) << "the runs part at trace line " << at << ":\n  first: "
                      << (at >= 0 && at < int(first.trace.size()) ? first.trace[at] : "(ended)")
                      << "\n  again: " << (at >= 0 && at < int(again.trace.size()) ? again.trace[at] : "(ended)");
    ASSERT_EQ(again.captures.size(), first.captures.size());
    for (const auto& [name, pixels] : first.captures) EXPECT_TRUE(again.captures.at(name) == pixels) << name;
    EXPECT_EQ(again.profiles, first.profiles);
}

}  // namespace
