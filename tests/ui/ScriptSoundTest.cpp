// The sound and music commands against recording devices, with sounds and tracks registered
// through the asset registry as the loading pass does it.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "data/AssetDefinitions.h"
#include "data/AssetManager.h"
#include "support/Files.h"
#include "support/HostScopes.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/LoopingSoundOwner.h"
#include "ui/widgets/WidgetManager.h"
#include "SoundFakes.h"

namespace {

// It overrides no script hook, so the sound commands are left to what GameApp itself does with
// them.
class SoundGame final : public GameApp {
public:
    SoundGame() : GameApp("Sounds", "1.0", 640, 480) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
};

// A menu that counts the loops of its widgets into the log.
class LoopCountingMenu final : public AnimationWidget, public LoopingSoundOwner {
public:
    explicit LoopCountingMenu(SoundLog* log) : AnimationWidget(0, 0, nullptr, 1.0f), m_log(log) {}
    // The "menu" prefix sets these lines apart from the player's "StartLoop" and "StopLoop" in the
    // same log, so a test can tell which of the two heard of a loop.
    void StartLoopingSound(int soundId, float fade) override {
        m_log->push_back("menu starts " + std::to_string(soundId) + " " + SoundNumber(fade));
    }
    void StopLoopingSound(int soundId, float fade) override {
        m_log->push_back("menu stops " + std::to_string(soundId) + " " + SoundNumber(fade));
    }

private:
    // Borrowed: the log has to outlive the menu.
    SoundLog* m_log;
};

// The order of the members matters: the log stands before the game, so it is destroyed after the
// game and the recording devices that write to it.
struct SoundScripts : testing::Test {
    SavedScriptTables tables;
    SoundLog log;
    SoundGame game;
    AppHosts hosts{game};
    // Borrowed from the game, which owns the device; a test sets its playing tracks through this.
    RecordingTrackInterface* tracks = nullptr;
    TempFolder folder;

    SoundScripts() {
        game.SetSoundManager(std::make_unique<RecordingSoundManager>(&log));
        auto trackInterface = std::make_unique<RecordingTrackInterface>(&log);
        // Taken before the move, which leaves trackInterface empty.
        tracks = trackInterface.get();
        game.SetTrackInterface(std::move(trackInterface));
        game.SetSoundPlayer(std::make_unique<RecordingSoundPlayer>(&log));
        // The devices load whatever they are given, so the registry keeps these ids.
        AssetManager::LoadSound({"sounds/click", L"click", L"", 7});
        // The group and the id come back in the expected lines: stopping the others for "theme"
        // gives "FadeOutGroup music", and playing it gives "PlayTrackEx 21".
        AssetManager::LoadTrack({"music/theme", L"theme", L"music", 21});
        AssetManager::LoadTrack({"music/rain", L"rain", L"ambience", 22});
    }
    // Widgets made by Play go while the game and the log still exist. Loops they still hold may
    // add lines here, after the test has compared the log.
    ~SoundScripts() override {
        game.GetWidgetManager()->RemoveAllWidgets(true, false);
        game.FlushDeferredDeletes();
    }
    // Loads the body as the animation "main" and puts a new widget running it under the parent, or
    // under the manager when there is none. The script's first steps run inside AddWidget, so the
    // log is filled on return without a tick. The tree keeps the widget; the caller only borrows
    // it.
    AnimationWidget* Play(const std::string& body, WidgetContainer* parent = nullptr) {
        WriteFile(folder / "a.xml", "<animations><animation name=\"main\">" + body + "<persist/></animation></animations>");
        // The temporary is gone after this statement, yet the widget below finds "main": the
        // library's entries outlast the loader.
        AnimationStats(false, nullptr, "a.xml", folder.str());
        auto* widget = new AnimationWidget(L"main", 0, 0, false);
        (parent ? parent : game.GetWidgetManager())->AddWidget(widget);
        return widget;
    }
};

struct SoundCase {
    const char* name;
    const char* script;
    // Ids the track device reports as already playing.
    std::set<int> playing;
    // The whole log in order, so an extra call fails the case too.
    SoundLog expected;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

// Left out, a track's fade is 0.004 and a loop's is 0; a track fade of 0 or -2 reaches the device
// as 1. "PlayOnce 7 3 0.5" is id, gap, volume.
const SoundCase kSoundCases[] = {
    {"EffectWithVolumeAndGap", R"(<sound name="click" volume="0.5" delay="3"/>)", {}, {"PlayOnce 7 3 0.5"}},
    {"UnregisteredEffectPassesMinusOne", R"(<sound name="nosuch"/>)", {}, {"PlayOnce -1 0 1"}},
    {"StopOneAndAll", R"(<stop-sound name="click"/><stop-sounds/>)", {}, {"StopSound 7", "StopAllSounds"}},
    {"SoleTrackFadesItsGroupFirst", R"(<play-track name="theme"/>)", {},
     {"FadeOutGroup music true 0.004", "PlayTrackEx 21 0 0.004 loop"}},
    {"FadeOfZeroCompletesInOneStep", R"(<play-track name="rain" fade="0" loop="false"/>)", {},
     {"FadeOutGroup ambience true 1", "PlayTrackEx 22 0 1 once"}},
    {"PlayingTrackPassesMinusOne", R"(<play-track name="theme" sole="false"/>)", {21},
     {"PlayTrackEx 21 -1 0.004 loop"}},
    {"StopTrackWithNegativeFade", R"(<stop-track name="theme" fade="-2"/>)", {}, {"FadeOutTrack 21 true 1"}},
    {"StopTracksAllOrOneGroup", R"(<stop-tracks/><stop-tracks context="music" fade="0.5"/>)", {},
     {"FadeOutAllTracks true 0.004", "FadeOutGroup music true 0.5"}},
    {"PauseAndResume", R"(<pause-tracks/><pause-tracks context="music"/><resume-tracks context="music"/><resume-tracks/>)",
     {}, {"PauseAllTracks", "PauseGroup music", "ResumeGroup music", "ResumeAllTracks"}},
    {"TwoLoopsAndOneStopKeepAReference",
     R"(<start-soundloop name="click" fade="0.1"/><start-soundloop name="click"/><stop-soundloop name="click"/>)", {},
     {"StartLoop 7 0.1", "StartLoop 7 0", "StopLoop 7 0"}},
};

// WithParamInterface adds only the parameter; TestWithParam would bring a second testing::Test
// base beside the fixture's.
class SoundCommands : public SoundScripts, public testing::WithParamInterface<SoundCase> {};

TEST_P(SoundCommands, ReachTheDevices) {
    const SoundCase& c = GetParam();
    // Set before Play, because the commands run during it.
    tracks->playing = c.playing;
    Play(c.script);
    EXPECT_EQ(log, c.expected);
}

// Sound has one door: with the application only as the widgets' host, every command still
// reaches the devices.
TEST_P(SoundCommands, ReachTheDevicesThroughTheUiHostAlone) {
    const SoundCase& c = GetParam();
    // A named local, so that it lasts through Play.
    ScriptHostScope noScriptHost(nullptr);
    tracks->playing = c.playing;
    Play(c.script);
    EXPECT_EQ(log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, SoundCommands, testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A widget that leaves the manager stops the loops it still holds; a pause owner that counts
// loops hears of them instead of the player.
TEST_F(SoundScripts, LoopsGoWithTheWidgetAndThroughTheMenu) {
    AnimationWidget* widget = Play(R"(<start-soundloop name="click"/><start-soundloop name="click"/>)");
    widget->RemoveSelf();
    // Two starts of one sound are two holds, so leaving gives two stops, logged before any
    // deferred delete is flushed.
    EXPECT_EQ(log, (SoundLog{"StartLoop 7 0", "StartLoop 7 0", "StopLoop 7 0", "StopLoop 7 0"}));

    log.clear();
    auto* menu = new LoopCountingMenu(&log);
    game.GetWidgetManager()->AddWidget(menu);
    // Done before the child is added, since its loop commands run as it enters the tree.
    menu->SetPauseOwner(menu, true);
    AnimationWidget* child = Play(R"(<start-soundloop name="click" fade="0.25"/><stop-soundloop name="click" fade="0.5"/>)",
                                  menu);
    EXPECT_EQ(log, (SoundLog{"menu starts 7 0.25", "menu stops 7 0.5"}));
    child->RemoveSelf();
    // The child had already stopped its one loop, so leaving adds no third line.
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace
