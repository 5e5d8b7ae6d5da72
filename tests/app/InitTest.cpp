/*
 * Starts the application for real inside a temporary set of folders and checks what start-up
 * leaves behind. A rig lays out a game folder, a data folder and the environment variables that
 * lead to them, and each test changes one condition before calling Init. The tests then look at
 * the files, the fake window, the message box or the audio output. Settings that steer start-up,
 * such as the logo, the sound switch or the desktop size, have to be in place before Init.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "AppFakes.h"
#include "app/CommandLine.h"
#include "core/FileUtil.h"
#include "data/ExpressionEvaluator.h"
#include "data/ScriptServices.h"
#include "media/BassTrackInterface.h"
#include "media/SoundManager.h"
#include "platform/AudioOutput.h"
#include "platform/SingleInstance.h"
#include "ui/widgets/DynamicWidget.h"

namespace {

// Widens each character to two bytes, low byte first, and adds no byte order mark. This is right
// for ASCII only, since the high byte is always zero.
std::string Utf16(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A user with a data folder from an older content version, and a game folder whose "config.xml"
// says version 3.
struct StartRig : AppRig {
    // Declared before the members below because their initialisers build paths from it, and
    // because members are destroyed in reverse order, so the folder outlives them.
    TempFolder temp;
    WorkingFolder cwd{std::filesystem::current_path()};  // Init moves to the program's folder
    std::string dataFolder = temp.str() + "data/Kelvro/Test Product/";
    std::string runtime = temp.str() + "run/";

    StartRig() {
        // Init picks its data and runtime folders from the environment, so these are set while the
        // rig is built, before a test can call it.
        setenv("XDG_DATA_HOME", (temp.str() + "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("HOME", (temp.str() + "home").c_str(), 1);
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(temp.path() / "game/properties");
        std::ofstream(temp.path() / "game/properties/config.xml") << "<config version=\"3\"/><title name=\"Shop\"/>";
        std::filesystem::create_directories(dataFolder + "profiles");
        std::ofstream(dataFolder + "profiles/p1.dat") << "player";
        // The settings file is UTF-16 with a leading byte order mark. Its version 2 is behind the
        // 3 in config.xml, and that difference is what makes a plain start wipe the old data.
        std::ofstream(dataFolder + "settings.xml", std::ios::binary)
            << "\xFF\xFE" << Utf16("<settings version=\"2\" windowed=\"1\" sfx=\"40\"/>");
        app.SetProgramDirectory(temp.str() + "game");
        CommandLine::SetText("corvane");
    }
    ~StartRig() {
        // The data folder is global to the process. It is reset here, before the members go, so
        // that later tests do not inherit a path inside a deleted folder.
        SetAppDataFolder("");
    }
};

TEST(InitTest, FirstStartReadsSettingsWipesOldDataOnceAndOpensTheWindow) {
    StartRig rig;
    rig.app.SetShowLogo(false);
    rig.app.Init();
    EXPECT_TRUE(rig.app.IsInitialized());
    EXPECT_EQ(GetAppDataFolder(), rig.dataFolder);
    EXPECT_FALSE(std::filesystem::exists(rig.dataFolder + "profiles/p1.dat")) << "new content version";
    const std::string settings = ReadFile(rig.dataFolder + "settings.xml");
    // The file is still UTF-16, so the searched text is widened too; a plain ASCII search would
    // find nothing between the zero bytes.
    EXPECT_NE(settings.find(Utf16("version=\"3\"")), std::string::npos);
    EXPECT_NE(settings.find(Utf16("sfx=\"40\"")), std::string::npos) << "what was read survives the wipe";
    EXPECT_NE(settings.find(Utf16("in-progress=\"1\"")), std::string::npos);
    EXPECT_EQ(rig.app.GetTitle(), L"Shop");
    EXPECT_EQ(rig.window->created.size(), 2u) << "the test's own window, then the game's";
    EXPECT_NE(rig.window->Handle(), 0u);
    EXPECT_TRUE(rig.app.IsWindowed());
    EXPECT_NE(rig.app.GetTrackInterface(), nullptr);
    EXPECT_NE(rig.app.GetLoadingScreen(), nullptr) << "no logo: straight to the loading screen";
    EXPECT_EQ(rig.app.Loading().stepsTotal, 1);
}

// The game's start-up fills the noise tables and lets expressions see widgets; the service goes
// with the application.
TEST(InitTest, StartUpGivesExpressionsNoiseAndWidgets) {
    {
        StartRig rig;
        rig.app.SetShowLogo(false);
        rig.app.Init();
        ASSERT_TRUE(rig.app.IsInitialized());
        DynamicWidget panel(7, 0, nullptr, 1.0f);
        panel.SetIdName(L"panel");
        // The variable refers to the widget by pointer, so the panel has to outlive the evaluator
        // that reads it.
        VariableMap variables{{L"w", PropertyValue(&panel)}};
        ExpressionEvaluator e(variables);
        const float a = e.Evaluate(L"noise(0.3)").ToReal(), b = e.Evaluate(L"noise(1.6)").ToReal(),
                    c = e.Evaluate(L"noise(2.45)").ToReal();
        // Two samples may happen to agree, so the check fails only when all three are equal.
        EXPECT_FALSE(a == b && b == c) << "noise is not constant: " << a;
        // The 7 is the first argument the panel was built with, read back through the expression.
        EXPECT_EQ(e.Evaluate(L"w.x").ToReal(), 7.0f);
        EXPECT_EQ(e.Evaluate(L"w").ToString(), L"panel");
    }
    // The inner block has ended, so the rig and its application are already destroyed when this
    // widget is turned into text.
    DynamicWidget gone(0, 0, nullptr, 1.0f);
    gone.SetIdName(L"gone");
    EXPECT_EQ(PropertyValue(&gone).ToString(), L"") << "no service once the game is over";
}

// Writes killed before their rename leave temporaries beside whatever they wrote; a start clears
// them all once it holds the lock, and only them.
TEST(InitTest, StartRemovesTheTemporariesOfKilledWrites) {
    StartRig rig;
    rig.app.SetShowLogo(false);
    // The settings already carry version 3, the same as the game, so no wipe takes place and the
    // clean-up of temporaries is seen alone.
    std::ofstream(rig.dataFolder + "settings.xml", std::ios::binary) << "\xFF\xFE" << Utf16("<settings version=\"3\"/>");
    // Only names ending in ".tmp", digits, a dot and digits are removed. The near misses each
    // break that pattern: no numbers at all, no second number, a letter for the first number,
    // something after the end, or no first number.
    const std::set<std::string> kept = {"settings.xml", "profiles", "notes.tmp", "shot.tmp12", "a.xml.tmpx.1",
                                        "a.xml.tmp1.2.bak", "a.xml.tmp.2"};
    for (const char* name : {"settings.xml.tmp4242.0", "profiles.xml.tmp17.3", "registry.dat.tmp9.12", "notes.tmp",
                             "shot.tmp12", "a.xml.tmpx.1", "a.xml.tmp1.2.bak", "a.xml.tmp.2"})
        std::ofstream(rig.dataFolder + name) << "left";
    rig.app.Init();
    ASSERT_TRUE(rig.app.IsInitialized());
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(rig.dataFolder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, kept);
}

TEST(InitTest, SecondStartWakesTheFirstAndExitsWithoutTouchingItsData) {
    StartRig rig;
    // Stands in for the first copy of the game. It uses the same runtime folder and product name
    // as the rig, so Init finds the lock already held.
    platform::SingleInstance running(rig.runtime, "Test Product");
    ASSERT_TRUE(running.Acquire());
    std::ofstream(rig.dataFolder + "profiles.xml.tmp77.0") << "being written by the running instance";
    int exitCode = ExitCodeOf([&] { rig.app.Init(); });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(rig.dataFolder + "profiles/p1.dat"))
        << "the running instance's data must survive a second start";
    EXPECT_TRUE(std::filesystem::exists(rig.dataFolder + "profiles.xml.tmp77.0")) << "nor its writes";
    EXPECT_EQ(rig.window->created.size(), 1u) << "no window for a second start";
    int wakeups = 0;
    // The wake-up may not be there at once, so this polls up to 100 times with 10 ms pauses, about
    // a second, and stops at the first sign of it.
    for (int i = 0; i < 100 && wakeups == 0; ++i) {
        wakeups = running.TakeWakeups();
        if (wakeups == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(wakeups, 1);
}

TEST(InitTest, DesktopTooSmallIsFatal) {
    StartRig rig;
    // 640 by 480 is below the minimum in both directions, so the size of the work area does not
    // decide the outcome.
    rig.window->desktop = {0, 0, 640, 480};
    rig.window->workArea = {0, 0, 640, 450};
    rig.app.Init();
    ASSERT_EQ(rig.box->texts.size(), 1u);
    EXPECT_EQ(rig.box->texts[0], L"Please set your desktop resolution to at least 800x600 pixels.");
    EXPECT_TRUE(rig.app.IsShuttingDown());
    EXPECT_FALSE(rig.app.IsInitialized());
    EXPECT_EQ(rig.app.GetExitCode(), ToviAppBase::kExitNoWindow) << "a refused start is no success";
}

// Four frames of 10000, mono at 44100 Hz, as "sounds/tick.wav" in the game folder; the rig started
// over a manual output, which is returned for the test to render.
platform::ManualAudioOutput* StartWithATick(StartRig& rig, bool soundOff) {
    // The explicit length of 52 is needed because the text contains zero bytes and would otherwise
    // end at the first one. The header's 0x2C is 52 - 8, the data size 8 is four frames of two
    // bytes, and the bytes 10 27 read as 0x2710, which is 10000.
    WriteFile(rig.temp.str() + "game/sounds/tick.wav", std::string("RIFF\x2C\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0"
                                                                  "\x44\xAC\0\0\x88\x58\x01\0\x02\0\x10\0"
                                                                  "data\x08\0\0\0\x10\x27\x10\x27\x10\x27\x10\x27",
                                                                  52));
    auto output = std::make_unique<platform::ManualAudioOutput>();
    // The raw pointer is taken before ownership moves to the application. It is valid only as long
    // as the rig's application keeps the output.
    platform::ManualAudioOutput* speaker = output.get();
    rig.app.SetAudioOutput(std::move(output));
    rig.app.SetSoundOff(soundOff);
    rig.app.Init();
    EXPECT_TRUE(rig.app.IsInitialized());
    return speaker;
}

// The sound manager plays in the application's mixer, over the output a test gave; with sound
// off there is no mixer and the manager is the silent one.
TEST(InitTest, EffectsPlayInTheApplicationsMixer) {
    for (const bool soundOff : {false, true}) {
        SCOPED_TRACE(soundOff ? "sound off" : "sound on");
        StartRig rig;
        platform::ManualAudioOutput* speaker = StartWithATick(rig, soundOff);
        SoundManager* sounds = rig.app.GetSoundManager();
        EXPECT_EQ(rig.app.GetAudioMixer() != nullptr, !soundOff);
        EXPECT_EQ(sounds->IsInitialized(), !soundOff);
        // Loading reports success with sound off as well, so callers need not treat the silent
        // manager differently.
        ASSERT_TRUE(sounds->LoadSound(4, "sounds/tick"));
        sounds->SetVolume(1.0);
        rig.app.PlaySoundById(4, 0);
        // Four frames come back as eight samples because the output is stereo, and the mono sound
        // appears at full level in both channels.
        const std::vector<int16_t> heard = speaker->Render(4);
        EXPECT_EQ(heard, soundOff ? std::vector<int16_t>(8, 0) : std::vector<int16_t>(8, 10000));
    }
}

// Music streams in the same mixer at the global stream volume of 0.4; with sound off the music
// interface is the silent one.
TEST(InitTest, MusicPlaysInTheApplicationsMixer) {
    for (const bool soundOff : {false, true}) {
        SCOPED_TRACE(soundOff ? "sound off" : "sound on");
        StartRig rig;
        // With the named volume at 1.0, only the global stream volume scales the music: 10000 *
        // 0.4 = 4000.
        rig.app.SetNamedVolume(L"music", 1.0);
        platform::ManualAudioOutput* speaker = StartWithATick(rig, soundOff);
        TrackInterface* tracks = rig.app.GetTrackInterface();
        ASSERT_NE(tracks, nullptr);
        EXPECT_EQ(dynamic_cast<BassTrackInterface*>(tracks) != nullptr, !soundOff);
        // Unlike the silent sound manager, the silent music interface reports that the track was
        // not loaded.
        EXPECT_EQ(tracks->LoadTrack(2, "sounds/tick.wav", L"music"), !soundOff);
        rig.app.PlayTrack(2, 0, false);
        EXPECT_EQ(tracks->IsTrackPlaying(2), !soundOff);
        const std::vector<int16_t> heard = speaker->Render(4);
        EXPECT_EQ(heard, soundOff ? std::vector<int16_t>(8, 0) : std::vector<int16_t>(8, 4000));
        // The file has four frames and all four have been rendered, so the track stops without a
        // call to stop it.
        EXPECT_FALSE(tracks->IsTrackPlaying(2)) << "played to its end";
    }
}

TEST(InitTest, DesktopBarelyBiggerForcesFullScreen) {
    StartRig rig;
    // Exactly 800 by 600 passes the size check that stops a smaller desktop, but leaves no room
    // for a window around a picture that size, so start-up goes on in full screen.
    rig.window->desktop = {0, 0, 800, 600};
    rig.window->workArea = {0, 0, 800, 580};
    rig.app.Init();
    EXPECT_TRUE(rig.app.IsInitialized());
    EXPECT_TRUE(rig.app.Screen().windowedUnavailable);
    EXPECT_FALSE(rig.app.IsWindowed());
}

}  // namespace
