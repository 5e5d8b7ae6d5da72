#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "GameRig.h"
#include "app/SoundFacade.h"
#include "support/Files.h"

namespace {

// Settings are UTF-16; their ASCII letters are enough to look for.
std::string AsciiOf(const std::string& bytes) {
    std::string text;
    for (char c : bytes)
        if (c != '\0') text += c;
    return text;
}

// The number in name="…"; -1 when the attribute is missing.
int AttributeNumber(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name + "=\""); at != std::string::npos; at = text.find(name + "=\"", at + 1))
        if (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1])))
            return std::atoi(text.c_str() + at + name.size() + 2);
    return -1;
}

struct FrontEndRun {
    std::map<std::string, std::vector<uint32_t>> captures;
    int exitCode = -1;
    std::string profiles, settings;
};

FrontEndRun PlayFrontEnd() {
    FrontEndRun result;
    GameRig run;
    EXPECT_TRUE(run.Start());
    result.captures = run.Play(CORVANE_FIXTURES "/game/front_end.events", CORVANE_FIXTURES "/game");
    EXPECT_TRUE(run.app->IsShuttingDown()) << "quit was confirmed";
    result.exitCode = run.app->GetExitCode();
    run.Close();
    result.profiles = ReadFile(run.UserFolder() + "profiles.xml");
    result.settings = AsciiOf(ReadFile(run.UserFolder() + "settings.xml"));
    return result;
}

// A first start played through every front-end screen: each picture as kept, a clean end, the
// profile made on the way saved, and the same pixels when the run is played again.
TEST(FrontEndRunTest, AFirstStartThroughTheFrontEnd) {
    const FrontEndRun first = PlayFrontEnd();
    EXPECT_EQ(first.exitCode, 0);
    // Ada was made at the name entry and deleted on the profile screen; Bo, made there, is chosen.
    EXPECT_NE(first.profiles.find("<profiles selected=\"1\">"), std::string::npos) << first.profiles;
    EXPECT_EQ(first.profiles.find("Ada"), std::string::npos) << first.profiles;
    EXPECT_NE(first.profiles.find("<profile name=\"Bo\""), std::string::npos) << first.profiles;
    // Harbour Lane was unlocked on the map once Bo had the stars.
    const size_t harbour = first.profiles.find("<level name=\"harbour_lane\"");
    ASSERT_NE(harbour, std::string::npos) << first.profiles;
    EXPECT_NE(first.profiles.substr(harbour, first.profiles.find('>', harbour) - harbour).find("unlocked=\"true\""),
              std::string::npos)
        << first.profiles;
    // The options: both volumes dragged down from where a first start has them, custom cursors off.
    EXPECT_NE(first.settings.find("in-progress=\"0\""), std::string::npos) << first.settings;
    EXPECT_NE(first.settings.find("custom-cursors=\"0\""), std::string::npos) << first.settings;
    const int sfx = AttributeNumber(first.settings, "sfx"), music = AttributeNumber(first.settings, "vol-music");
    const int firstStart = static_cast<int>(SoundFacade::kDefaultVolume * 100);
    EXPECT_GE(sfx, 0);
    EXPECT_LT(sfx, firstStart - 20);
    EXPECT_GE(music, 0) << first.settings;
    EXPECT_LT(music, firstStart - 20);

    const FrontEndRun again = PlayFrontEnd();
    ASSERT_EQ(again.captures.size(), first.captures.size());
    for (const auto& [name, pixels] : first.captures) EXPECT_TRUE(again.captures.at(name) == pixels) << name;
}

}  // namespace
