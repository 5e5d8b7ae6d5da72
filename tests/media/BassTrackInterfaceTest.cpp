/*
 * Drives BassTrackInterface and checks which calls reach the channels below it. Most tests build a
 * TrackRig, which puts fixture files in a temporary working folder and hands the tracks a
 * RecordingChannels; a test then empties the log with Take, acts, and compares the new calls or
 * the stored states and volumes. Fades move only when Update is called, so each test decides how
 * many steps happen. The last test swaps the recorder for a real mixer and loads tracks on a
 * second thread.
 */
#include "media/BassTrackInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "platform/AudioMixer.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"

namespace {

const std::string kFixtures = std::string(CORVANE_FIXTURES) + "/media/";

// Shortens a number for the log: to_string gives six decimals, so 0.4 becomes "0.400000" and then
// "0.4", while 0 goes through "0." to "0". The point stops the trimming, so 100 keeps its zeros.
std::string Number(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// Channels that answer like the mixer's and write every call into a log.
class RecordingChannels final : public TrackChannels {
public:
    std::vector<std::string> log;
    std::map<Channel, int> states;
    // Holds the exact doubles, where the log keeps only six decimals.
    std::map<Channel, double> volumes;
    std::map<Channel, std::unique_ptr<platform::AudioStreamSource>> sources;

    Channel CreateStream(std::unique_ptr<platform::AudioStreamSource> source) override {
        // Numbers rise from 1 in order of creation and are not reused after a free, so expected
        // logs depend on the order of loading.
        const Channel channel = m_next++;
        Write("create", channel);
        sources[channel] = std::move(source);
        states[channel] = kStopped;
        return channel;
    }
    void FreeStream(Channel channel) override {
        Write("free", channel);
        // Only the source goes; the channel's last state and volume stay readable.
        sources.erase(channel);
    }
    void SetGlobalStreamVolume(double volume) override { log.push_back("global " + Number(volume)); }
    void Stop(Channel channel) override {
        Write("stop", channel);
        states[channel] = kStopped;
    }
    void Play(Channel channel, bool restart) override {
        Write(restart ? "restart" : "resume", channel);
        states[channel] = kPlaying;
    }
    void Pause(Channel channel) override {
        Write("pause", channel);
        // A stopped channel stays stopped when paused, though the call is logged all the same.
        // Otherwise a later resume could not tell it from one that had been playing.
        if (states[channel] == kPlaying) states[channel] = kPaused;
    }
    void SetLoop(Channel channel, bool loop) override { Write(loop ? "loop" : "once", channel); }
    void SetVolume(Channel channel, double volume) override {
        Write("volume", channel, " " + Number(volume));
        volumes[channel] = volume;
    }
    void SetPosition(Channel channel, int64_t bytes) override { Write("position", channel, " " + std::to_string(bytes)); }
    int IsActive(Channel channel) override { return states[channel]; }

    // The log since the last call.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

private:
    // The extra text brings its own leading space, as in "volume 3 0".
    void Write(const char* call, Channel channel, const std::string& more = "") {
        log.push_back(std::string(call) + " " + std::to_string(channel) + more);
    }
    Channel m_next = 1;
};

// Music files in a game folder: tracks 1 and 2 of group "music", 3 of "ambience" (channels 1-3).
struct TrackRig {
    // The order of these members matters: cwd is built from temp's path, and destruction in
    // reverse ends tracks first, then cwd, then temp.
    TempFolder temp;
    WorkingFolder cwd{temp.path()};
    // Not owned: it points into the object that tracks was given, and is valid only as long as
    // tracks keeps it.
    RecordingChannels* channels;
    std::unique_ptr<BassTrackInterface> tracks;

    TrackRig() {
        WriteFile(temp / "music/a.ogg", ReadFile(kFixtures + "tune_a.ogg"));
        WriteFile(temp / "music/b.mp3", ReadFile(kFixtures + "tune_b.mp3"));
        WriteFile(temp / "music/c.wav", ReadFile(kFixtures + "tone.wav"));
        auto c = std::make_unique<RecordingChannels>();
        // The pointer has to be taken before the move, which leaves c empty.
        channels = c.get();
        tracks = std::make_unique<BassTrackInterface>(std::move(c));
    }
    void LoadThree() {
        EXPECT_TRUE(tracks->LoadTrack(1, "music/a.ogg", L"music"));
        EXPECT_TRUE(tracks->LoadTrack(2, "music/b.mp3", L"music"));
        EXPECT_TRUE(tracks->LoadTrack(3, "music/c.wav", L"ambience"));
        // Drops the calls made while loading, so a test's first Take shows only its own actions.
        channels->Take();
    }
    // The last volume sent to a channel, or 0.0 if none was ever sent, since the map adds a
    // missing entry as zero.
    double Volume(TrackChannels::Channel channel) { return channels->volumes[channel]; }
};

TEST(BassTrackInterfaceTest, GroupVolumeTimesLevelTimesMaster) {
    TrackRig rig;
    // Constructing the interface already sets the global volume once. Taking the log here also
    // clears it.
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"global 0.4"}));
    rig.LoadThree();
    rig.tracks->PlayTrack(1, 0, true);
    EXPECT_EQ(rig.Volume(1), 0.0) << "a group never given a volume is silent";
    EXPECT_EQ(rig.tracks->GetGroupVolume(L"music"), 0.0);

    rig.tracks->SetGroupVolume(L"music", 0.5);
    EXPECT_EQ(rig.Volume(1), 0.5);
    EXPECT_EQ(rig.Volume(2), 0.0) << "level 0: never played";
    // Group 0.5 times level 0.5 times master 1.0 gives 0.25.
    rig.tracks->SetTrackVolume(1, 0.5);
    EXPECT_EQ(rig.Volume(1), 0.25);
    // Master 0 silences the channel without losing the other two factors, so setting it back to
    // 1.0 gives 0.25 again.
    rig.tracks->SetMasterVolume(0.0);
    EXPECT_EQ(rig.Volume(1), 0.0);
    rig.tracks->SetMasterVolume(1.0);
    EXPECT_EQ(rig.Volume(1), 0.25);
    EXPECT_EQ(rig.tracks->GetGroupVolume(L"music"), 0.5);
    EXPECT_EQ(rig.tracks->GetGroupVolume(L"ambience"), 0.0);
    rig.channels->Take();
    // Track 3 was never played, so its level is 0 and the product is still 0, yet the volume is
    // sent again.
    rig.tracks->SetGroupVolume(L"ambience", 1.0);
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"volume 3 0"})) << "only that group's tracks";
}

TEST(BassTrackInterfaceTest, FadesStepAtEveryUpdate) {
    TrackRig rig;
    rig.LoadThree();
    // With the group volumes at 1.0 and the master untouched, a channel's volume equals its
    // track's level.
    rig.tracks->SetGroupVolume(L"music", 1.0);
    rig.tracks->SetGroupVolume(L"ambience", 1.0);

    // A fade-in from a stopped track: the step stays at exactly 1.0 and ends one update later.
    rig.tracks->PlayTrackEx(1, 0, 0.25, true);
    // Steps of 0.25 and 0.5 are exact in binary, so these doubles can be compared for equality.
    std::vector<double> levels;
    for (int i = 0; i < 5; ++i) {
        rig.tracks->Update();
        levels.push_back(rig.Volume(1));
    }
    EXPECT_EQ(levels, (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.0}));
    // The fourth and fifth levels are both 1.0, so only the silence of a sixth update proves that
    // the fade is over.
    rig.channels->Take();
    rig.tracks->Update();
    EXPECT_TRUE(rig.channels->Take().empty()) << "the fifth update ended the fade";

    // A fade-out passes 0.0 still running, then stops the channel below it.
    rig.tracks->FadeOutTrack(1, true, 0.5);
    rig.tracks->Update();
    EXPECT_EQ(rig.Volume(1), 0.5);
    rig.tracks->Update();
    EXPECT_EQ(rig.Volume(1), 0.0);
    EXPECT_TRUE(rig.tracks->IsTrackPlaying(1));
    rig.channels->Take();
    rig.tracks->Update();
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"stop 1", "volume 1 0"}));
    EXPECT_FALSE(rig.tracks->IsTrackPlaying(1));

    // At level 0 a track only takes the flag; the fade of them all moves it anyway.
    rig.tracks->PlayTrack(2, 0, true);
    rig.tracks->StopTrack(2);
    rig.tracks->PlayTrackEx(2, -1, 0.0, true);  // playing on at level 0
    rig.tracks->FadeOutTrack(2, true, 0.5);
    rig.channels->Take();
    rig.tracks->Update();
    EXPECT_TRUE(rig.channels->Take().empty());
    // All three tracks are at level 0, so the first step already falls below it. Track 1, stopped
    // earlier, and track 3, never played, get the same two calls as track 2.
    rig.tracks->FadeOutAllTracks(true, 0.5);
    rig.tracks->Update();
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"stop 1", "volume 1 0", "stop 2", "volume 2 0", "stop 3",
                                                              "volume 3 0"}));

    // A ceiling of 0.3 brings the level down at once and stops a fade-in there.
    rig.tracks->PlayTrack(3, 0, false);
    EXPECT_EQ(rig.Volume(3), 1.0);
    // The limit outlasts the stop below: the new fade-in goes to 0.25, and its second step would
    // reach 0.5 but is held at 0.3.
    rig.tracks->SetTrackVolumeLimit(3, 0.3);
    EXPECT_EQ(rig.Volume(3), 0.3);
    rig.tracks->StopTrack(3);
    rig.tracks->PlayTrackEx(3, 0, 0.25, false);
    rig.tracks->Update();
    rig.tracks->Update();
    EXPECT_EQ(rig.Volume(3), 0.3);
}

TEST(BassTrackInterfaceTest, PositionsChooseRestartAndPlace) {
    // Each list is the whole log of one PlayTrack. A position of -1 resumes without rewinding, 0
    // restarts, and a positive one restarts and then seeks. The volume is 0 because the group was
    // never given one.
    const struct {
        int position;
        std::vector<std::string> calls;
    } cases[] = {
        {-1, {"volume 1 0", "stop 1", "loop 1", "resume 1"}},
        {0, {"volume 1 0", "stop 1", "loop 1", "restart 1"}},
        {5000, {"volume 1 0", "stop 1", "loop 1", "restart 1", "position 1 5000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        TrackRig rig;
        rig.LoadThree();
        rig.tracks->PlayTrack(1, c.position, true);
        EXPECT_EQ(rig.channels->Take(), c.calls);
        // The fade step of 0.1 leaves no mark in the log, as no Update runs. Passing false for the
        // loop turns "loop 1" into "once 1".
        rig.tracks->PlayTrackEx(1, c.position, 0.1, false);
        std::vector<std::string> ex = c.calls;
        // For 5000 the expected log becomes stop, volume, once, restart, position.
        std::swap(ex[0], ex[1]);  // stopped before its volume is set
        ex[2] = "once 1";
        EXPECT_EQ(rig.channels->Take(), ex);
    }
}

// The extension decides whether a file is tried at all, and its content decides how it is decoded.
// An Ogg file named .mp3 therefore loads, while the same file without a known extension does not.
TEST(BassTrackInterfaceTest, LoadsStreamsByExtensionAndContent) {
    const struct {
        const char* name;
        const char* file;
        const char* fixture;  // copied to `file`; null for none
        bool loaded;
    } cases[] = {
        {"upper-case extension", "music.MP3", "tune_b.mp3", true},
        {"content over extension", "music.mp3", "tune_a.ogg", true},
        {"WAV", "music.wav", "tone.wav", true},
        {"no extension", "music", "tune_a.ogg", false},
        {"another extension", "music.it", "tune_a.ogg", false},
        {"a dot only in the folder", "a.b/music", "tune_a.ogg", false},
        {"no such file", "missing.ogg", nullptr, false},
        {"not audio", "notes.ogg", "../ui/README.md", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackRig rig;
        // Removes the global volume call of the constructor, which would otherwise come before
        // "create 1".
        rig.channels->Take();
        if (c.fixture) WriteFile(rig.temp / c.file, ReadFile(kFixtures + c.fixture));
        EXPECT_EQ(rig.tracks->LoadTrack(7, c.file, L"music"), c.loaded);
        // A refused file must leave nothing behind: no channel is created, and the id has no
        // group.
        EXPECT_EQ(rig.channels->Take(), c.loaded ? std::vector<std::string>{"create 1"} : std::vector<std::string>{});
        EXPECT_EQ(rig.tracks->GetTrackGroup(7), c.loaded ? L"music" : L"");
    }
}

TEST(BassTrackInterfaceTest, FolderIsNotAFileAndAnIdKeepsItsFirstTrack) {
    TrackRig rig;
    std::filesystem::create_directories(rig.temp / "folder.ogg");
    EXPECT_FALSE(rig.tracks->LoadTrack(1, "folder.ogg", L"music"));
    rig.LoadThree();
    // Loading under a used id returns true, but the new channel 4 is freed at once and track 1
    // keeps its channel and group. The return value therefore does not tell whether the new file
    // was taken.
    EXPECT_TRUE(rig.tracks->LoadTrack(1, "music/b.mp3", L"other"));
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"create 4", "free 4"}));
    EXPECT_EQ(rig.tracks->GetTrackGroup(1), L"music");
    rig.tracks->PlayTrack(1, 0, true);
    // The last call names channel 1, so the id still plays its first stream and not the freed
    // channel 4.
    EXPECT_EQ(rig.channels->Take().back(), "restart 1");

    rig.tracks->ReleaseTrack(1);
    // The channel is stopped before it is freed.
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"stop 1", "free 1"}));
    EXPECT_EQ(rig.tracks->GetTrackGroup(1), L"");
    rig.tracks->PlayTrack(1, 0, true);
    EXPECT_TRUE(rig.channels->Take().empty()) << "an unknown id is ignored";
}

TEST(BassTrackInterfaceTest, ResumingAllLeavesAPausedGroupPaused) {
    TrackRig rig;
    rig.LoadThree();
    for (int id : {1, 2, 3}) rig.tracks->PlayTrack(id, 0, true);
    rig.tracks->PauseGroup(L"ambience");
    EXPECT_EQ(rig.channels->states[3], TrackChannels::kPaused);
    // By now track 1 plays, 2 is stopped and 3 is paused by its group. Pausing all should touch
    // only track 1, and resuming all should bring back only that one.
    rig.tracks->StopTrack(2);
    rig.tracks->PauseAllTracks();
    EXPECT_EQ(rig.channels->states[1], TrackChannels::kPaused);
    rig.tracks->ResumeAllTracks();
    EXPECT_EQ(rig.channels->states[1], TrackChannels::kPlaying);
    EXPECT_EQ(rig.channels->states[2], TrackChannels::kStopped) << "stopped before, stopped after";
    EXPECT_EQ(rig.channels->states[3], TrackChannels::kPaused) << "the script's pause holds";

    // The groups: only their own tracks, and only those in the state each undoes.
    rig.tracks->PauseGroup(L"music");
    EXPECT_EQ(rig.channels->states[1], TrackChannels::kPaused);
    EXPECT_EQ(rig.channels->states[2], TrackChannels::kStopped);
    // Track 2 belongs to this group too but was stopped, not paused, so it must not start.
    rig.tracks->ResumeGroup(L"music");
    EXPECT_EQ(rig.channels->states[1], TrackChannels::kPlaying);
    EXPECT_EQ(rig.channels->states[2], TrackChannels::kStopped);
    EXPECT_EQ(rig.channels->states[3], TrackChannels::kPaused);
    rig.tracks->ResumeGroup(L"ambience");
    EXPECT_EQ(rig.channels->states[3], TrackChannels::kPlaying);

    // A resume of all after another pause of all resumes nothing twice.
    rig.tracks->PauseAllTracks();
    rig.tracks->PauseAllTracks();
    rig.channels->Take();
    rig.tracks->ResumeAllTracks();
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"resume 1", "resume 3"}));
    // The first resume used up what the pause had remembered, so a second one makes no calls.
    rig.tracks->ResumeAllTracks();
    EXPECT_TRUE(rig.channels->Take().empty());
}

// The asset list asks for ".ogg", then ".mp3", and registers -1 for a track with neither.
TEST(BassTrackInterfaceTest, AssetListLoadsOggElseMp3) {
    TrackRig rig;
    WriteFile(rig.temp / "sounds/music/both.ogg", ReadFile(kFixtures + "tune_a.ogg"));
    WriteFile(rig.temp / "sounds/music/both.mp3", ReadFile(kFixtures + "tune_b.mp3"));
    WriteFile(rig.temp / "sounds/music/onlymp3.mp3", ReadFile(kFixtures + "tune_b.mp3"));
    WriteFile(rig.temp / "properties/assets.xml",
              R"(<assets><game/><track path="sounds/music" name="both"/><track path="sounds/music" name="onlymp3"/>
                 <track path="sounds/music" name="neither"/></assets>)");
    // Only the two track loaders are replaced; the rest stay at their defaults. Both lambdas hold
    // rig by reference, so the previous loaders are put back before rig is destroyed.
    AssetLoaders loaders = DefaultAssetLoaders();
    loaders.loadTrack = [&](int id, const std::string& path, const std::wstring& group) {
        return rig.tracks->LoadTrack(id, path, group);
    };
    loaders.releaseTrack = [&](int id) { rig.tracks->ReleaseTrack(id); };
    const AssetLoaders previous = SetAssetLoaders(loaders);
    // The asset registry is static and shared between tests, so it is emptied before this test and
    // again after it.
    AssetManager::ForgetAll();
    rig.channels->Take();
    // The manager is a temporary that is gone after this line; the ids are read later through
    // static calls.
    AssetManager(false).Load();
    const int both = AssetManager::GetTrackId(L"both"), onlymp3 = AssetManager::GetTrackId(L"onlymp3");
    EXPECT_GT(both, 0);
    EXPECT_GT(onlymp3, 0);
    EXPECT_EQ(AssetManager::GetTrackId(L"neither"), -1);
    // Tries for missing files create no channel, so three tracks in the list leave just two calls.
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"create 1", "create 2"}));
    EXPECT_EQ(rig.tracks->GetTrackGroup(onlymp3), L"music");
    // Stops the test here if channel 2 has no source, as the next check dereferences it.
    ASSERT_NE(rig.channels->sources[2], nullptr);
    EXPECT_EQ(rig.channels->sources[2]->Format().rate, 22050) << "the MP3 fixture, not the Ogg one";
    AssetManager::ReleaseAll();
    // Releasing goes through the releaseTrack lambda, so each track is stopped and then freed in
    // the rig.
    EXPECT_EQ(rig.channels->Take(), (std::vector<std::string>{"stop 1", "free 1", "stop 2", "free 2"}));
    AssetManager::ForgetAll();
    SetAssetLoaders(previous);
}

// Tracks load on a loading thread while the main thread plays, fades and sets volumes through the
// real mixer. Run under ThreadSanitizer to see the locks at work.
TEST(BassTrackInterfaceTest, LoadsOnAThreadWhileTheMainThreadFades) {
    TempFolder temp;
    WorkingFolder cwd(temp.path());
    WriteFile(temp / "a.ogg", ReadFile(kFixtures + "tune_a.ogg"));
    WriteFile(temp / "b.mp3", ReadFile(kFixtures + "tune_b.mp3"));
    auto output = std::make_unique<platform::ManualAudioOutput>();
    // Kept from before the move so that the loop can ask for sound itself; the mixer owns the
    // output.
    platform::ManualAudioOutput* speaker = output.get();
    // Declared before tracks, whose channels are made from it, so that it is destroyed after them.
    platform::AudioMixer mixer(std::move(output));
    BassTrackInterface tracks(MakeMixerTrackChannels(mixer));
    constexpr int kTracks = 24;
    std::thread loader([&] {
        // Odd ids take the Ogg file and even ones the MP3; multiples of 3 go to "ambience", 8 of
        // the 24.
        for (int id = 1; id <= kTracks; ++id)
            EXPECT_TRUE(tracks.LoadTrack(id, id % 2 ? "a.ogg" : "b.mp3", id % 3 ? L"music" : L"ambience"));
    });
    for (int i = 0; i < 300; ++i) {
        tracks.SetGroupVolume(L"music", i % 2 ? 0.5 : 1.0);
        // Cycles through ids 1 to 24, some perhaps not loaded yet; an unknown id is ignored, so
        // the loop need not wait for the loader.
        tracks.PlayTrackEx(i % kTracks + 1, 0, 0.1, true);
        tracks.FadeOutGroup(L"ambience", true, 0.05);
        tracks.Update();
        speaker->Render(441);
    }
    // The thread uses tracks by reference and has to finish before the groups of all ids can be
    // checked.
    loader.join();
    for (int id = 1; id <= kTracks; ++id) EXPECT_EQ(tracks.GetTrackGroup(id), id % 3 ? L"music" : L"ambience");
    tracks.PlayTrack(1, 0, true);
    EXPECT_TRUE(tracks.IsTrackPlaying(1));
    // Position 0 passes too, since nothing has been rendered after this last PlayTrack.
    EXPECT_GT(mixer.GetStreamPosition(1), -1);
}

}  // namespace
