#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameRig.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "game/LoadingMenu.h"
#include "game/MainMenu.h"
#include "media/SoundManager.h"
#include "media/TrackInterface.h"
#include "ui/DistributorScreen.h"
#include "ui/LogoScreen.h"
#include "ui/script/ButtonWidget.h"

namespace {

constexpr int kWidth = GameRig::kWidth, kHeight = GameRig::kHeight;

// One profile, selected: the loading screen's button goes straight on to the main menu.
const char kOneProfile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles selected=\"0\">\n"
    "\t<profile name=\"Ada\" started=\"1\" hours=\"0\" minutes=\"0\" centiseconds=\"0\">\n\t</profile>\n"
    "\t<profile name=\"\"/>\n\t<profile name=\"\"/>\n\t<profile name=\"\"/>\n</profiles>\n";

// The screens of a start, in order, with the update of each at which its picture is taken.
struct Shot {
    const char* screen;
    int updatesIn;
    const char* golden;
};
const Shot kShots[] = {
    {"logo", 420, "logo.png"},
    {"splash", 200, "splash.png"},
    {"splash2", 200, "splash2.png"},
    {"loading", 0, "loading.png"},
    {"loading button", 10, "loading_button.png"},
    {"main menu", 60, "main_menu.png"},
};

// What the player sees: the screen on top of the widget tree.
std::string TopScreen(GameRig& run) {
    const std::vector<Widget*> children = run.app->GetWidgetManager()->GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (dynamic_cast<LogoScreen*>(*it)) return "logo";
        if (auto* d = dynamic_cast<DistributorScreen*>(*it)) return d->GetFileName();
        if (auto* loading = dynamic_cast<LoadingMenu*>(*it))
            return loading->IsLoadingComplete() ? "loading button" : "loading";
        if (dynamic_cast<MainMenu*>(*it)) return "main menu";
    }
    return "";
}

// From the logo through the distributor screens to the loading screen, each ending by itself; the
// loading screen's bar, then its button, which goes on to the main menu for a player who has a
// name. The loading screen's first picture is taken before its thread starts, so that every
// picture is the same from run to run.
TEST(StartupChainTest, TheGameStepsFromTheLogoToTheMainMenu) {
    GameRig run(kOneProfile);
    ASSERT_TRUE(run.Start());

    std::vector<std::string> screens;
    int64_t screenStart = 0;
    size_t nextShot = 0;
    for (int update = 0; update < 3000 && nextShot < std::size(kShots); ++update) {
        run.Update();
        const std::string top = TopScreen(run);
        if (!top.empty() && (screens.empty() || screens.back() != top)) {
            screens.push_back(top);
            screenStart = run.app->GetUpdateCount();
        }
        if (top == kShots[nextShot].screen && run.app->GetUpdateCount() - screenStart >= kShots[nextShot].updatesIn) {
            SCOPED_TRACE(kShots[nextShot].golden);
            ExpectMatchesGolden(std::string(CORVANE_FIXTURES) + "/game/" + kShots[nextShot].golden, kWidth, kHeight,
                                run.Picture());
            ++nextShot;
            if (top == "loading button") {
                auto* loading = dynamic_cast<LoadingMenu*>(run.app->GetLoadingScreen());
                ASSERT_NE(loading, nullptr);
                ButtonWidget* button = loading->GetButton();
                run.Click(static_cast<int>(button->GetX()) + button->GetWidth() / 2,
                          static_cast<int>(button->GetY()) + button->GetHeight() / 2, false);
            }
        }
    }
    EXPECT_EQ(screens,
              (std::vector<std::string>{"logo", "splash", "splash2", "loading", "loading button", "main menu"}));
    EXPECT_EQ(nextShot, std::size(kShots)) << "every screen was seen long enough for its picture";
}

// Every sound the asset list names loads from the packed content through the real sound
// manager, Ogg and AU ones leaving their decoded copies in the per-user folder.
TEST(StartupChainTest, EveryContentSoundLoads) {
    GameRig run(std::string(), true);
    run.app->Init();
    ASSERT_TRUE(run.app->IsInitialized());
    ASSERT_NE(run.app->GetAudioMixer(), nullptr);
    const std::string list = ReadFile(CORVANE_SOURCE_DIR "/content/properties/assets.xml");
    int count = 0;
    for (size_t at = list.find("<sound "); at != std::string::npos; at = list.find("<sound ", at + 1), ++count) {
        const size_t name = list.find("name=\"", at) + 6;
        const std::string sound = list.substr(name, list.find('"', name) - name);
        EXPECT_GE(AssetManager::GetSoundId(NarrowToWide(sound)), 0) << sound;
    }
    EXPECT_EQ(count, 11);
    EXPECT_EQ(run.app->GetSoundManager()->GetLoadedSoundCount(), count);
    for (const char* decoded : {"Highlight", "bounce", "land"})
        EXPECT_TRUE(std::filesystem::exists(GetAppDataFolder() + "cached/sounds/" + decoded + ".wav")) << decoded;
}

// Every track the asset list names loads from the packed content as a stream in the mixer: the
// menus' and the shop's tunes as Ogg, the fanfare, which exists only as MP3, once its ".ogg" is not found.
TEST(StartupChainTest, EveryContentTrackLoads) {
    GameRig run(std::string(), true);
    run.app->Init();
    ASSERT_TRUE(run.app->IsInitialized());
    TrackInterface* tracks = run.app->GetTrackInterface();
    ASSERT_NE(tracks, nullptr);
    const std::string list = ReadFile(CORVANE_SOURCE_DIR "/content/properties/assets.xml");
    int count = 0;
    for (size_t at = list.find("<track "); at != std::string::npos; at = list.find("<track ", at + 1), ++count) {
        const size_t name = list.find("name=\"", at) + 6;
        const std::wstring track = NarrowToWide(list.substr(name, list.find('"', name) - name));
        const int id = AssetManager::GetTrackId(track);
        EXPECT_GT(id, 0) << WideToNarrow(track);
        EXPECT_EQ(tracks->GetTrackGroup(id), L"music");
    }
    EXPECT_EQ(count, 3);
    run.app->PlayTrackByName(L"jingle", 0, false);
    EXPECT_TRUE(tracks->IsTrackPlaying(AssetManager::GetTrackId(L"jingle")));
}

}  // namespace
