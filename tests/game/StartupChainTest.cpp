#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "../app/AppFakes.h"
#include "app/AppD3DDevice.h"
#include "app/CommandLine.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "data/LocalizedText.h"
#include "game/LoadingMenu.h"
#include "game/MyGameApp.h"
#include "media/SoundManager.h"
#include "media/TrackInterface.h"
#include "platform/AudioOutput.h"
#include "support/GoldenImage.h"
#include "support/ScriptTables.h"
#include "ui/Board.h"
#include "ui/DistributorScreen.h"
#include "ui/LogoScreen.h"
#include "ui/script/AnimationLibrary.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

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
    {"loading", 10, "loading.png"},
    {"board", 50, "board.png"},
};

// The game as a player starts it: its own Init over the build's main.pak, the real software
// device, a window and clock of our own, and the loop's steps run one by one.
struct StartupChain {
    // The game's loading fills the global tables; the next test starts without them.
    SavedScriptTables tables;
    FakeClock clock;
    ClockScope clockScope{&clock};
    TempFolder temp;
    WorkingFolder cwd{std::filesystem::current_path()};  // Init moves to the program's folder
    std::unique_ptr<MyGameApp> app;
    platform::FakeWindow* window = nullptr;

    StartupChain() {
        setenv("XDG_DATA_HOME", (temp.str() + "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (temp.str() + "run").c_str(), 1);
        setenv("HOME", (temp.str() + "home").c_str(), 1);
        std::filesystem::create_directories(temp.path() / "run");
        std::filesystem::create_directories(temp.path() / "game");
        std::filesystem::copy_file(CORVANE_BINARY_DIR "/main.pak", temp.path() / "game/main.pak");
        CommandLine::SetText("corvane");
        ToviAppBase::SetExitFunction(ThrowExit);
        app = std::make_unique<MyGameApp>();
        AppTestAccess state(*app);
        state.ProgramDirectory() = temp.str() + "game";
        state.WindowedWanted() = true;
        auto w = std::make_unique<platform::FakeWindow>();
        window = w.get();
        window->cursorInside = false;
        app->SetWindow(std::move(w));
        app->SetCursors(std::make_unique<platform::FakeCursors>());
        app->SetMessageBox(std::make_unique<platform::FakeMessageBox>());
        app->SetDevice(MakeD3DAppDevice(*app));
    }
    ~StartupChain() {
        app.reset();
        SetAppDataFolder("");
        ToviAppBase::SetExitFunction(nullptr);
    }

    // What the player sees: the screen on top of the widget tree.
    std::string TopScreen() const {
        const std::vector<Widget*> children = app->GetWidgetManager()->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (dynamic_cast<LogoScreen*>(*it)) return "logo";
            if (auto* d = dynamic_cast<DistributorScreen*>(*it)) return d->GetFileName();
            if (dynamic_cast<LoadingMenu*>(*it)) return "loading";
            if (dynamic_cast<Board*>(*it)) return "board";
        }
        return "";
    }

    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(app->GetDevice()->CaptureScreen(pixels, w, h));
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        return pixels;
    }
};

// From the logo through the distributor screens and the loading screen to the board, each screen
// ending by itself. The loading thread starts once the loading screen's picture is taken, so that
// every picture is the same from run to run (the loading screen shows its progress).
TEST(StartupChainTest, TheGameStepsFromTheLogoToTheBoardByItself) {
    StartupChain run;
    run.app->Init();
    ASSERT_TRUE(run.app->IsInitialized());
    AppTestAccess state(*run.app);
    state.BeginRun(run.clock.now);

    std::vector<std::string> screens;
    int64_t screenStart = 0;
    size_t nextShot = 0;
    bool loadingStarted = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int step = 0; step < 200000 && std::chrono::steady_clock::now() < deadline; ++step) {
        const int64_t draws = state.DrawCount();
        run.app->RunApplicationStep(nullptr);
        const std::string top = run.TopScreen();
        if (!top.empty() && (screens.empty() || screens.back() != top)) {
            screens.push_back(top);
            screenStart = state.UpdateCount();
        }
        if (nextShot < std::size(kShots) && top == kShots[nextShot].screen && state.DrawCount() > draws &&
            state.UpdateCount() - screenStart >= kShots[nextShot].updatesIn) {
            SCOPED_TRACE(kShots[nextShot].golden);
            ExpectMatchesGolden(std::string(CORVANE_FIXTURES) + "/game/" + kShots[nextShot].golden, kWidth, kHeight,
                                run.Picture());
            ++nextShot;
        }
        if (top == "loading" && nextShot > 3 && !loadingStarted) {
            state.StartLoadingThread();
            loadingStarted = true;
        }
        if (nextShot == std::size(kShots)) break;
        // The loading thread reads real files on real time.
        if (loadingStarted && !state.ResourcesLoaded()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(screens, (std::vector<std::string>{"logo", "splash", "splash2", "loading", "board"}));
    EXPECT_EQ(nextShot, std::size(kShots)) << "every screen was seen long enough for its picture";
}

// Every sound the asset list names loads from the packed content through the real sound
// manager, Ogg and AU ones leaving their decoded copies in the per-user folder.
TEST(StartupChainTest, EveryContentSoundLoads) {
    StartupChain run;
    run.app->SetAudioOutput(std::make_unique<platform::ManualAudioOutput>());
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
    EXPECT_EQ(count, 6);
    EXPECT_EQ(run.app->GetSoundManager()->GetLoadedSoundCount(), count);
    for (const char* decoded : {"Highlight", "bounce", "land"})
        EXPECT_TRUE(std::filesystem::exists(GetAppDataFolder() + "cached/sounds/" + decoded + ".wav")) << decoded;
}

// Every track the asset list names loads from the packed content as a stream in the mixer: the
// theme as Ogg, the fanfare, which exists only as MP3, once its ".ogg" is not found.
TEST(StartupChainTest, EveryContentTrackLoads) {
    StartupChain run;
    run.app->SetAudioOutput(std::make_unique<platform::ManualAudioOutput>());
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
    EXPECT_EQ(count, 2);
    run.app->PlayTrackByName(L"jingle", 0, false);
    EXPECT_TRUE(tracks->IsTrackPlaying(AssetManager::GetTrackId(L"jingle")));
}

}  // namespace
