#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "media/SoundInstance.h"
#include "media/SoundManager.h"
#include "media/TrackInterface.h"

namespace {

struct PlayedInstance : SoundInstance {
    std::vector<std::string>* log;
    explicit PlayedInstance(std::vector<std::string>* l) : log(l) {}
    void SetPan(int pan) override { log->push_back("pan " + std::to_string(pan)); }
    void Play(bool looping, bool autoRelease) override {
        log->push_back(std::string("play ") + (looping ? "loop" : "once") + (autoRelease ? " release" : ""));
    }
};

struct RecordingMixer : SoundManager {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<PlayedInstance>> instances;
    SoundInstance* GetSoundInstance(int soundId) override {
        log.push_back("instance " + std::to_string(soundId));
        if (soundId == 7) return nullptr;  // not loaded
        instances.push_back(std::make_unique<PlayedInstance>(&log));
        return instances.back().get();
    }
};

struct RecordingTracks : TrackInterface {
    std::vector<std::string> log;
    void PauseAllTracks() override { log.push_back("pause"); }
    void ResumeAllTracks() override { log.push_back("resume"); }
    void PlayTrack(int id, bool, double) override { log.push_back("track " + std::to_string(id)); }
};

struct SoundRig : AppRig {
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
    EXPECT_EQ(rig.tracks->log, (std::vector<std::string>{"pause", "pause", "resume"}));

    // An extra unmute stays at zero and only re-applies the effect volume.
    rig.app.Unmute();
    EXPECT_EQ(rig.app.m_muteCount, 0);
    EXPECT_EQ(rig.mixer->GetVolume(), 0.5);
}

TEST(SoundFacadeTest, NamedVolumesAndMixer) {
    SoundRig rig;
    EXPECT_EQ(rig.app.GetNamedVolume(L"voice"), 0.0);  // unknown group
    rig.app.EnsureNamedVolume(L"voice");
    EXPECT_EQ(rig.app.GetNamedVolume(L"voice"), 0.85);
    EXPECT_EQ(rig.tracks->GetGroupVolumes().at(L"voice"), 0.85);
    rig.app.SetNamedVolume(L"voice", 0.2);
    rig.app.EnsureNamedVolume(L"voice");  // known: untouched
    EXPECT_EQ(rig.app.GetNamedVolume(L"voice"), 0.2);

    rig.app.SetMixerVolume(0.7);
    EXPECT_EQ(rig.app.GetMixerVolume(), 0.7);
    EXPECT_EQ(rig.app.GetSfxVolume(), 0.7);
}

TEST(SoundFacadeTest, PlaysOnceWithPanAndIgnoresMissingSounds) {
    SoundRig rig;
    rig.app.PlaySoundById(3, -40);
    rig.app.PlaySoundById(4);
    rig.app.PlaySoundById(7);    // the mixer has no such sound
    rig.app.PlaySoundById(-1);   // never loaded: the mixer is not asked
    rig.app.PlaySoundById(-1, 5);
    rig.app.PlayTrack(-1, false, 0.0);
    rig.app.PlayTrack(2, true, 0.0);
    EXPECT_EQ(rig.mixer->log, (std::vector<std::string>{"instance 3", "pan -40", "play once release", "instance 4",
                                                        "play once release", "instance 7"}));
    EXPECT_EQ(rig.tracks->log, (std::vector<std::string>{"track 2"}));
}

TEST(SoundFacadeTest, CallsBeforeTheDevicesExistAreStored) {
    AppRig rig;  // no mixer, no music interface yet
    rig.app.PlaySoundById(3, 0);
    rig.app.PlayTrack(1, false, 0.0);
    rig.app.Mute();
    rig.app.SetSfxVolume(0.4);
    rig.app.SetNamedVolume(L"music", 0.6);
    rig.app.Unmute();
    EXPECT_EQ(rig.app.GetSfxVolume(), 0.4);
    EXPECT_EQ(rig.app.GetNamedVolume(L"music"), 0.6);
    EXPECT_EQ(rig.app.GetMixerVolume(), 0.0);
}

TEST(SoundFacadeTest, SilentMusicInterfaceSucceedsQuietly) {
    TrackInterface silent;
    EXPECT_FALSE(silent.LoadTrack(1, "music/theme.ogg", L"music"));
    silent.PlayTrack(1, true, 0.0);
    EXPECT_FALSE(silent.IsTrackPlaying(1));
    EXPECT_EQ(silent.GetGroupVolume(L"music"), 0.0);
}

}  // namespace
