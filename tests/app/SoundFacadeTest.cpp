/*
 * Checks the sound calls of the application: muting, volumes, playing by number or name, and the
 * loading of assets through it. Recording fakes replace the effect mixer and the music interface;
 * they log the calls they receive in order, while the volumes are read back from their base
 * classes. SoundRig hands both fakes to the application and keeps plain pointers for the checks.
 * The tests therefore compare two sides, the volumes the application stores and those the devices
 * were last given, which differ while it is muted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppFakes.h"
#include "data/AssetDefinitions.h"
#include "data/AssetManager.h"
#include "data/ScriptServices.h"
#include "media/DSoundManager.h"
#include "media/SoundInstance.h"
#include "media/TrackInterface.h"
#include "render/Image.h"
#include "render/ImageFile.h"

namespace {

// Pan and play go into the log of the mixer that made the instance, so a test can see the order of
// calls across the mixer and its instances. The remaining overrides leave no trace.
struct PlayedInstance : SoundInstance {
    std::vector<std::string>* log;
    explicit PlayedInstance(std::vector<std::string>* l) : log(l) {}
    void SetPan(int pan) override { log->push_back("pan " + std::to_string(pan)); }
    bool Play(bool looping, bool autoRelease) override {
        log->push_back(std::string("play ") + (looping ? "loop" : "once") + (autoRelease ? " release" : ""));
        return true;
    }
    void Release() override {}
    void SetBaseVolume(double) override {}
    void SetBasePan(int) override {}
    void AdjustPitch(double) override {}
    void SetVolume(double) override {}
    void Stop() override {}
    bool IsPlaying() override { return false; }
    bool IsReleased() override { return false; }
    double GetVolume() override { return 1.0; }
};

// Without a mixer: the volumes it is given are what a test reads back.
struct RecordingMixer : DSoundManager {
    RecordingMixer() : DSoundManager(nullptr) {}
    // Declared before the instances that point to it, so it is destroyed after them.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<PlayedInstance>> instances;
    SoundInstance* GetSoundInstance(int soundId) override {
        log.push_back("instance " + std::to_string(soundId));
        if (soundId == 7) return nullptr;  // not loaded
        // The mixer owns the instances and gives out plain pointers. Each object is held by its
        // own unique_ptr, so a pointer stays valid when the vector grows.
        instances.push_back(std::make_unique<PlayedInstance>(&log));
        return instances.back().get();
    }
    bool LoadSound(int soundId, const std::string& path) override {
        log.push_back("load " + std::to_string(soundId) + " " + path);
        return true;
    }
    void ReleaseSound(int soundId) override { log.push_back("release " + std::to_string(soundId)); }
};

struct RecordingTracks : TrackInterface {
    std::vector<std::string> log;
    void PauseAllTracks() override { log.push_back("pause"); }
    void ResumeAllTracks() override { log.push_back("resume"); }
    void PlayTrack(int id, int position, bool loop) override {
        log.push_back("track " + std::to_string(id) + " " + std::to_string(position) + (loop ? " loop" : " once"));
    }
    // Only the ".mp3" form of a track exists.
    bool LoadTrack(int id, const std::string& file, const std::wstring&) override {
        // The attempt is logged before it is judged, so refused files show up in the log too.
        log.push_back("load " + std::to_string(id) + " " + file);
        // The size check comes first because the subtraction is unsigned: for a name shorter than
        // four characters it would wrap around and compare would throw.
        return file.size() > 4 && file.compare(file.size() - 4, 4, ".mp3") == 0;
    }
    void ReleaseTrack(int id) override { log.push_back("release " + std::to_string(id)); }
};

struct SoundRig : AppRig {
    // Both pointers are taken before ownership moves to the application. They are valid as long as
    // the application keeps the objects.
    RecordingMixer* mixer;
    RecordingTracks* tracks;
    SoundRig() {
        auto m = std::make_unique<RecordingMixer>();
        mixer = m.get();
        app.SetSoundManager(std::move(m));
        auto t = std::make_unique<RecordingTracks>();
        tracks = t.get();
        app.SetTrackInterface(std::move(t));
    }
};

TEST(SoundFacadeTest, MuteNestsAndKeepsStoredVolumes) {
    SoundRig rig;
    rig.app.SetSfxVolume(0.6);
    rig.app.SetNamedVolume(L"music", 0.4);
    rig.app.Mute();
    rig.app.Mute();
    EXPECT_TRUE(rig.app.IsMuted());
    EXPECT_EQ(rig.mixer->GetVolume(), 0.0);
    EXPECT_EQ(rig.tracks->GetMasterVolume(), 0.0);

    // Changes during the mute are stored but not heard.
    rig.app.SetSfxVolume(0.5);
    rig.app.SetNamedVolume(L"music", 0.3);
    EXPECT_EQ(rig.mixer->GetVolume(), 0.0);
    // The group is silenced on the device by a volume of its own, besides the master volume. Both
    // have to be put back by the last Unmute.
    EXPECT_EQ(rig.tracks->GetGroupVolumes().at(L"music"), 0.0);
    EXPECT_EQ(rig.app.GetSfxVolume(), 0.5);
    EXPECT_EQ(rig.app.GetNamedVolume(L"music"), 0.3);

    rig.app.Unmute();  // one of two: still silent
    EXPECT_TRUE(rig.app.IsMuted());
    EXPECT_EQ(rig.mixer->GetVolume(), 0.0);
    EXPECT_EQ(rig.tracks->GetMasterVolume(), 0.0);

    rig.app.Unmute();
    EXPECT_FALSE(rig.app.IsMuted());
    EXPECT_EQ(rig.mixer->GetVolume(), 0.5);
    EXPECT_EQ(rig.tracks->GetMasterVolume(), 1.0);
    EXPECT_EQ(rig.tracks->GetGroupVolumes().at(L"music"), 0.3);  // the group set while muted comes back
    // Each Mute pauses the tracks, but they resume only when the count is back at zero, hence two
    // pauses and one resume.
    EXPECT_EQ(rig.tracks->log, (std::vector<std::string>{"pause", "pause", "resume"}));

    // An extra unmute stays at zero and only re-applies the effect volume.
    rig.app.Unmute();
    EXPECT_EQ(rig.app.GetMuteCount(), 0);
    EXPECT_EQ(rig.mixer->GetVolume(), 0.5);
}

TEST(SoundFacadeTest, NamedVolumesAndMixer) {
    SoundRig rig;
    // Asking for an unknown group gives 0.0, while EnsureNamedVolume enters it at 0.85 and passes
    // that on to the music interface.
    EXPECT_EQ(rig.app.GetNamedVolume(L"voice"), 0.0);  // unknown group
    rig.app.EnsureNamedVolume(L"voice");
    EXPECT_EQ(rig.app.GetNamedVolume(L"voice"), 0.85);
    EXPECT_EQ(rig.tracks->GetGroupVolumes().at(L"voice"), 0.85);
    rig.app.SetNamedVolume(L"voice", 0.2);
    rig.app.EnsureNamedVolume(L"voice");  // known: untouched
    EXPECT_EQ(rig.app.GetNamedVolume(L"voice"), 0.2);

    rig.app.SetMixerVolume(0.7);
    // 0.7 * 65535 is 45874.5, which is cut to 45874, so the mixer reports slightly less than 0.7.
    // The effect volume is stored apart from that level and stays exact.
    EXPECT_EQ(rig.app.GetMixerVolume(), 45874 / 65535.0) << "a 16-bit level, truncated";
    EXPECT_EQ(rig.app.GetSfxVolume(), 0.7);
}

TEST(SoundFacadeTest, PlaysOnceWithPanAndIgnoresMissingSounds) {
    SoundRig rig;
    rig.app.PlaySoundById(3, -40);
    rig.app.PlaySoundById(4);
    rig.app.PlaySoundById(7);    // the mixer has no such sound
    rig.app.PlaySoundById(-1);   // never loaded: the mixer is not asked
    rig.app.PlaySoundById(-1, 5);
    rig.app.PlayTrack(-1, 0, false);
    rig.app.PlayTrack(2, -1, true);
    // Sound 4 was played without a pan argument and logs no pan entry. For sound 7 the mixer
    // returned null, so its request is logged but no play follows.
    EXPECT_EQ(rig.mixer->log, (std::vector<std::string>{"instance 3", "pan -40", "play once release", "instance 4",
                                                        "play once release", "instance 7"}));
    // The track number -1 is dropped before it reaches the interface, whereas a position of -1 is
    // passed on as it is.
    EXPECT_EQ(rig.tracks->log, (std::vector<std::string>{"track 2 -1 loop"}));
}

TEST(SoundFacadeTest, CallsBeforeTheDevicesExistAreStored) {
    AppRig rig;  // no mixer, no music interface yet
    rig.app.PlaySoundById(3, 0);
    rig.app.PlayTrack(1, 0, false);
    rig.app.Mute();
    rig.app.SetSfxVolume(0.4);
    rig.app.SetNamedVolume(L"music", 0.6);
    rig.app.Unmute();
    EXPECT_EQ(rig.app.GetSfxVolume(), 0.4);
    EXPECT_EQ(rig.app.GetNamedVolume(L"music"), 0.6);
    // There is no mixer to ask, so the answer is 0.0, although the effect volume of 0.4 is stored.
    EXPECT_EQ(rig.app.GetMixerVolume(), 0.0);
}

// The asset list reaches the application's mixer, music interface and named volumes, and the
// registries answer the facade and the expression built-ins.
TEST(SoundFacadeTest, AssetPassLoadsThroughTheApplication) {
    TempFolder temp;
    std::filesystem::create_directories(temp.path() / "properties");
    std::filesystem::create_directories(temp.path() / "images");
    const uint32_t pixel = 0xFF102030;
    ASSERT_TRUE(WritePNGImage(temp.str() + "images/pic.png", 1, 1, &pixel));
    {
        // The block closes the stream, so the list is complete on disk before the load reads it.
        std::ofstream list(temp.path() / "properties" / "assets.xml");
        list << "<assets><game/><image path=\"images\" name=\"pic\" cols=\"0\"/>"
                "<sound path=\"sounds\" name=\"click\"/><track path=\"sounds/music\" name=\"theme\"/></assets>";
    }
    // The asset paths are relative, so the working folder must be the temporary one before Load is
    // called.
    WorkingFolder cwd(temp.path());
    {
        SoundRig rig;
        AssetManager(false).Load();
        Image* pic = AssetManager::GetImage(L"pic");
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->m_name, L"pic");
        EXPECT_EQ(pic->m_columns, 1) << "a cel count of 0 reads as 1";
        const int click = AssetManager::GetSoundId(L"click");
        const int theme = AssetManager::GetTrackId(L"theme");
        ASSERT_GT(click, 0);
        ASSERT_GT(theme, 0);
        EXPECT_EQ(GetAssetService().GetSoundId(L"click"), click);
        EXPECT_EQ(GetAssetService().GetTrackId(L"theme"), theme);
        EXPECT_EQ(GetAssetService().GetImage(L"pic"), pic);
        EXPECT_EQ(rig.app.GetNamedVolume(L"music"), 0.85);
        EXPECT_EQ(rig.tracks->GetGroupVolumes().at(L"music"), 0.85);

        rig.app.PlayTrackByName(L"theme", 5000, false);
        // An unknown name is ignored: it leaves no entry in the track log compared below.
        rig.app.PlayTrackByName(L"nothing", 0, true);
        // The release has to happen while the rig still exists, because it goes through the
        // application to the two fakes and is expected in their logs.
        AssetManager::ReleaseAll();
        const std::string t = std::to_string(theme);
        // The ".ogg" name is tried first and refused by the fake, then ".mp3" is tried under the
        // same number. A successful load is followed by one play and one release.
        EXPECT_EQ(rig.tracks->log, (std::vector<std::string>{"load " + t + " sounds/music/theme.ogg",
                                                             "load " + t + " sounds/music/theme.mp3", "track " + t + " 5000 once",
                                                             "release " + t}));
        const std::string c = std::to_string(click);
        EXPECT_EQ(rig.mixer->log, (std::vector<std::string>{"load " + c + " sounds/click", "release " + c}));
    }
    // The service must no longer hand out the image after ReleaseAll; the pointer held in the
    // block above may not be used any more either.
    EXPECT_EQ(GetAssetService().GetImage(L"pic"), nullptr);
}

// The asset pass enters music groups on the loading thread while focus changes mute and unmute
// on the main thread. Run under ThreadSanitizer to see the lock at work.
TEST(SoundFacadeTest, GroupsEnteredDuringMutingEndAtTheirVolume) {
    SoundRig rig;
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) rig.app.EnsureNamedVolume(L"group" + std::to_wstring(i));
    });
    // Each pass is balanced, so the mute count is back at zero when the loop ends, whatever the
    // loader has done by then.
    for (int i = 0; i < 200; ++i) {
        rig.app.Mute();
        rig.app.Unmute();
    }
    // From here on one thread is left, so the volumes can be read without racing the loader.
    loader.join();
    const auto volumes = rig.app.GetNamedVolumes();
    ASSERT_EQ(volumes.size(), 200u);
    for (const auto& [name, volume] : volumes) {
        EXPECT_EQ(volume, 0.85);
        // A group entered during a mute is given silence at first and needs the next Unmute to
        // raise it. If the two steps could interleave, a group might be missed and stay at 0 on
        // the device while its stored volume is 0.85.
        EXPECT_EQ(rig.tracks->GetGroupVolumes().at(name), 0.85) << "the device heard silence last";
    }
}

TEST(SoundFacadeTest, SilentMusicInterfaceSucceedsQuietly) {
    // The base class is used directly as the interface that plays nothing. It reports a load as
    // failed, yet playing that track must still be harmless, and an unknown group reads as 0.0.
    TrackInterface silent;
    EXPECT_FALSE(silent.LoadTrack(1, "music/theme.ogg", L"music"));
    silent.PlayTrack(1, 0, true);
    EXPECT_FALSE(silent.IsTrackPlaying(1));
    EXPECT_EQ(silent.GetGroupVolume(L"music"), 0.0);
}

}  // namespace
