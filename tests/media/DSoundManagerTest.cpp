/*
 * Runs the sound registry against a rig with a mixer, a settable clock and separate game and data
 * folders. The first tests follow a load: a name is looked up among loose files or in an archive,
 * decoded, and kept as a plain WAV below the data folder, where file times decide whether it is
 * used again. The next ones follow instances from request through Play to release, with the
 * mixer's voice count showing which still exist. The last two use the registry without a mixer,
 * and from three threads at once.
 */
#include "media/DSoundManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SoundRig.h"
#include "data/PakInterface.h"
#include "data/PakWriter.h"
#include "media/SoundReaders.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using namespace audio_test;

// Lowest byte first, as RIFF stores numbers: 22050 is 0x5622 and becomes 22 56 00 00.
std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A string, so that samples compare directly with what ReadFile returns.
std::string Bytes(const platform::AudioBuffer& buffer) { return std::string(buffer.Bytes().begin(), buffer.Bytes().end()); }

// What the cached copy of a sound must hold: the 44-byte header, then the samples.
std::string PlainWav(const platform::AudioBuffer& buffer) {
    // The expected bytes come from WriteCachedWav itself, so comparing with them tells which sound
    // is cached, not whether the header is right. DecodedSoundIsCachedForTheNextStart spells the
    // header out for that.
    TempFolder temp;
    EXPECT_TRUE(WriteCachedWav(buffer, temp / "x.wav"));
    return ReadFile(temp / "x.wav");
}

// The time is set relative to the other file and not to the present, so the order holds however
// fast the test runs and however coarse the file system's times are.
void MakeOlder(const std::string& path, const std::string& than, int seconds) {
    fs::last_write_time(path, fs::last_write_time(than) - std::chrono::seconds(seconds));
}

TEST(DSoundManagerTest, CachedCopyPaths) {
    SoundRig rig;
    // An empty result means the sound gets no copy. A ".." counts only as a whole path component,
    // after either kind of slash, so "sounds/..x/click" passes while "sounds/.." does not.
    // Backslashes are kept as they are in the result.
    const std::pair<const char*, std::string> cases[] = {
        {"sounds/click", rig.data + "cached/sounds/click.wav"},
        {"sounds\\click", rig.data + "cached/sounds\\click.wav"},
        {"abc", rig.data + "cached/abc.wav"},
        {"ab", ""},  // too short to count as relative
        {"/usr/share/click", ""},
        {"\\sounds\\click", ""},
        {"c:sounds", ""},
        {"sounds/../../escape", ""},
        {"..\\escape", ""},
        {"sounds/..", ""},
        {"sounds/..x/click", rig.data + "cached/sounds/..x/click.wav"},
    };
    for (const auto& [path, copy] : cases) EXPECT_EQ(DSoundManager::CachedCopyPath(path), copy) << path;
}

// An Ogg-only sound is decoded once; its plain copy serves the next start, also once the Ogg file
// is gone.
TEST(DSoundManagerTest, DecodedSoundIsCachedForTheNextStart) {
    SoundRig rig;
    rig.PutFixture("sounds/click.ogg", "click.ogg");
    ASSERT_TRUE(rig.sounds->LoadSound(5, "sounds/click"));
    const std::string copy = rig.data + "cached/sounds/click.wav";
    // Decoded apart from the manager, as the reference for the samples.
    auto decoded = LoadOgg(kMediaFixtures + "click.ogg");
    ASSERT_NE(decoded, nullptr);
    const std::string cached = ReadFile(copy);
    // Must stop the test on a mismatch: substr(44) below throws on a shorter file.
    ASSERT_EQ(cached.size(), 44 + decoded->Bytes().size());
    const uint32_t length = uint32_t(decoded->Bytes().size());
    // The RIFF size leaves out its own first 8 bytes, hence 36 more than the samples. The fields
    // after it say PCM, one channel, 22050 Hz, 44100 bytes a second (22050 * 2), 2 bytes a frame
    // and 16 bits. The s suffix keeps the zero bytes, at which a plain literal would end.
    const std::string header = "RIFF" + Le32(length + 36) + "WAVEfmt " + Le32(16) + "\x01\0\x01\0"s + Le32(22050) +
                               Le32(44100) + "\x02\0\x10\0"s + "data" + Le32(length);
    EXPECT_EQ(cached.substr(0, 44), header);
    EXPECT_EQ(cached.substr(44), Bytes(*decoded));

    // With the source gone, only the copy can satisfy the next load.
    fs::remove(rig.game + "sounds/click.ogg");
    // A second manager starts with an empty registry, as after a restart, but sees the same
    // folders.
    DSoundManager next(rig.mixer.get());
    EXPECT_TRUE(next.LoadSound(5, "sounds/click"));
    EXPECT_EQ(next.FindSoundId("sounds/click"), 5);
}

TEST(DSoundManagerTest, PathsOutsideTheCacheAreNeverCached) {
    SoundRig rig;
    rig.PutFixture("sounds/click.ogg", "click.ogg");
    // Both names lead to the file just put in place, and both load. The cache judges the spelling
    // of a name, not where it ends up, so neither gets a copy.
    EXPECT_TRUE(rig.sounds->LoadSound(1, rig.game + "sounds/click"));
    EXPECT_TRUE(rig.sounds->LoadSound(2, "sounds/../sounds/click"));
    EXPECT_EQ(rig.sounds->GetLoadedSoundCount(), 2);
    EXPECT_FALSE(fs::exists(rig.data + "cached")) << "nothing written below the per-user folder";
}

// A copy older than its source is decoded again and rewritten; a source that no longer decodes
// leaves the old copy in use.
TEST(DSoundManagerTest, CopyOlderThanItsSourceIsRefreshed) {
    SoundRig rig;
    const std::string source = rig.game + "sounds/click.ogg";
    const std::string copy = rig.data + "cached/sounds/click.wav";
    // Two different sounds, so the content of the copy tells which source it was made from.
    auto click = LoadOgg(kMediaFixtures + "click.ogg");
    auto tone = LoadOgg(kMediaFixtures + "tone.ogg");
    rig.PutFixture("sounds/click.ogg", "click.ogg");
    ASSERT_TRUE(rig.sounds->LoadSound(0, "sounds/click"));

    // Replaced by an older file: the copy stands.
    rig.PutFixture("sounds/click.ogg", "tone.ogg");
    // The source now holds the tone but is 10 seconds older than the copy. Only the times count,
    // so the click stays cached.
    MakeOlder(source, copy, 10);
    ASSERT_TRUE(rig.sounds->LoadSound(0, "sounds/click"));
    EXPECT_EQ(ReadFile(copy), PlainWav(*click));

    // Replaced by a newer one: decoded, and the copy follows.
    MakeOlder(copy, source, 10);
    // The source stood 10 seconds before the copy, so the copy has moved to 20 seconds before its
    // first time and is now the older of the two.
    ASSERT_TRUE(rig.sounds->LoadSound(0, "sounds/click"));
    EXPECT_EQ(ReadFile(copy), PlainWav(*tone));

    // A newer source that does not decode: the copy it would have replaced plays.
    rig.Put("sounds/click.ogg", "not an ogg");
    // The rewritten copy and the new source may carry nearly the same time, so the order is set
    // explicitly.
    MakeOlder(copy, source, 10);
    EXPECT_TRUE(rig.sounds->LoadSound(0, "sounds/click"));
    // A failed decode must neither delete nor overwrite the copy.
    EXPECT_EQ(ReadFile(copy), PlainWav(*tone));
}

// An archived source counts with the time its entry stores.
TEST(DSoundManagerTest, ArchivedSourceNewerThanItsCopy) {
    SoundRig rig;
    const std::string copy = rig.data + "cached/sounds/click.wav";
    auto click = LoadOgg(kMediaFixtures + "click.ogg");
    auto tone = LoadOgg(kMediaFixtures + "tone.ogg");
    // Written by hand, so that its time is known before the archive entries are dated around it.
    ASSERT_TRUE(WriteCachedWav(*click, copy));
    const uint64_t copyTime = GetFileWriteTime(copy);
    // The older entry has to come first. Were the newer one loaded first, the copy would already
    // hold the tone and the click could no longer be expected.
    for (const auto& [entryTime, expected] : {std::pair{copyTime - 10000000, click}, std::pair{copyTime + 10000000, tone}}) {
        PakWriter writer;
        // Both archives hold the same tone, so the entry time alone decides. The entry is named
        // with a backslash and asked for with a slash.
        ASSERT_TRUE(writer.AddFile("sounds\\click.ogg", ReadFile(kMediaFixtures + "tone.ogg"), entryTime));
        WriteFile(rig.game + "main.pak", writer.Build());
        // The manager is not given this object: mounting alone has to make the entry visible to
        // LoadSound.
        PakInterface pak;
        ASSERT_TRUE(pak.MountArchive("main.pak"));
        ASSERT_TRUE(rig.sounds->LoadSound(0, "sounds/click"));
        EXPECT_EQ(ReadFile(copy), PlainWav(*expected)) << entryTime;
    }
}

// A format the WAV reader refuses is no end: the chain goes on to the other files.
TEST(DSoundManagerTest, RefusedWavFallsThroughToAu) {
    SoundRig rig;
    // A fmt chunk with tag 3, one channel, 44100 Hz and 32 bits; the reader takes tag 1 only.
    rig.Put("sounds/x.wav", "RIFF\x04\0\0\0WAVEfmt \x10\0\0\0\x03\0\x01\0\x44\xAC\0\0\0\0\0\0\x04\0\x20\0"s);
    rig.PutFixture("sounds/x.au", "tone.au");
    EXPECT_TRUE(rig.sounds->LoadSound(7, "sounds/x"));
    // The copy of the AU sound is named x.wav too, but lies in the data folder, apart from the
    // refused file.
    EXPECT_EQ(ReadFile(rig.data + "cached/sounds/x.wav"), PlainWav(*LoadAu(kMediaFixtures + "tone.au")));
}

TEST(DSoundManagerTest, FailedLoadLeavesTheIdFree) {
    SoundRig rig;
    // The data chunk claims 0x64 = 100 bytes and 4 follow, so the file is found but refused.
    rig.Put("sounds/short.wav", "RIFF\x04\0\0\0WAVEdata\x64\0\0\0abcd"s);
    EXPECT_FALSE(rig.sounds->LoadSound(0, "sounds/short"));
    EXPECT_EQ(rig.sounds->GetLoadedSoundCount(), 0);
    EXPECT_EQ(rig.sounds->GetFreeSoundId(), 0);
    // FindSoundId loads a name it does not know, so this is a second attempt at the broken file.
    EXPECT_EQ(rig.sounds->FindSoundId("sounds/short"), -1);
    EXPECT_EQ(rig.sounds->GetSoundInstance(0), nullptr);
    // Valid ids run from 0 to 1023; these two lie just outside.
    EXPECT_FALSE(rig.sounds->LoadSound(1024, "sounds/short"));
    EXPECT_FALSE(rig.sounds->LoadSound(-1, "sounds/short"));
}

TEST(DSoundManagerTest, FindSoundIdMatchesOnlyLoadedNames) {
    SoundRig rig;
    rig.PutFixture("sounds/tone.wav", "tone.wav");
    EXPECT_EQ(rig.sounds->FindSoundId("sounds/tone"), 1023) << "the highest free id";
    EXPECT_EQ(rig.sounds->FindSoundId("sounds/tone"), 1023) << "found, not loaded again";
    // Only tone.wav exists, so the file lookup has to ignore case while the registry does not. The
    // same sound then takes up two ids.
    EXPECT_EQ(rig.sounds->FindSoundId("sounds/TONE"), 1022) << "names compare exactly";
    // FindSoundId hands out ids from the top, which leaves the low ones to callers that choose
    // their own.
    EXPECT_EQ(rig.sounds->GetFreeSoundId(), 0);
    EXPECT_EQ(rig.sounds->GetLoadedSoundCount(), 2);

    rig.sounds->ReleaseAllSounds();
    EXPECT_EQ(rig.sounds->GetLoadedSoundCount(), 0);
    const int id = rig.sounds->FindSoundId("sounds/tone");
    EXPECT_EQ(id, 1023);
    EXPECT_NE(rig.sounds->GetSoundInstance(id), nullptr) << "loaded again, not a name without a sound";

    // The registry keeps -1 for a failed load and releases it later.
    rig.sounds->ReleaseSound(-1);
    rig.sounds->ReleaseSound(1024);
    EXPECT_EQ(rig.sounds->GetLoadedSoundCount(), 1);
    rig.sounds->ReleaseSound(id);
    EXPECT_EQ(rig.sounds->GetLoadedSoundCount(), 0);
}

// A rig with a 100 ms tone under kId. At 44100 Hz that is 4410 frames, so Render(4410) plays it
// exactly once.
struct LoadedRig : SoundRig {
    static constexpr int kId = 3;
    LoadedRig() {
        // 4410 frames hold 100 whole periods of 1000 Hz, so a loop joins without a jump.
        PutWav("sounds/tone.wav", Sine(44100, 1000, 4410), 44100);  // 100 ms
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(sounds->LoadSound(kId, "sounds/tone"));
    }
};

TEST(DSoundManagerTest, ThirtyTwoInstancesAtMost) {
    LoadedRig rig;
    std::vector<SoundInstance*> playing;
    for (int i = 0; i < 32; ++i) {
        SoundInstance* instance = rig.sounds->GetSoundInstance(LoadedRig::kId);
        ASSERT_NE(instance, nullptr) << i;
        // Play takes looping first, then auto-release. A loop without auto-release never gives its
        // slot back by itself.
        EXPECT_TRUE(instance->Play(true, false));
        playing.push_back(instance);
    }
    EXPECT_EQ(rig.sounds->GetSoundInstance(LoadedRig::kId), nullptr) << "the 33rd";
    EXPECT_EQ(rig.sounds->GetPlayingInstance(LoadedRig::kId), playing[0]);

    // A released instance's slot is taken again at once.
    playing[5]->Release();
    SoundInstance* again = rig.sounds->GetSoundInstance(LoadedRig::kId);
    EXPECT_NE(again, nullptr);
    // Still 32: the released instance's voice went when its slot was taken over.
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 32);
    // The new instance has not played, yet it holds its slot. Being unreleased is what counts.
    EXPECT_EQ(rig.sounds->GetSoundInstance(LoadedRig::kId), nullptr);

    rig.sounds->ReleaseAllInstances();
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 0);
}

// Finished fire-and-forget instances are deleted at most once a second, when an instance is asked for.
TEST(DSoundManagerTest, SweepRunsOnTheClock) {
    LoadedRig rig;
    // Far enough on for the first request to sweep, which sets the last sweep to 50000.
    rig.clock.now = 50000;
    rig.sounds->GetSoundInstance(LoadedRig::kId)->Play(false, true);  // sweeps, and starts the second
    for (int i = 0; i < 4; ++i) rig.sounds->GetSoundInstance(LoadedRig::kId)->Play(false, true);
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 5);
    rig.Render(4410);  // every one has ended
    EXPECT_EQ(rig.sounds->GetPlayingInstance(LoadedRig::kId), nullptr);

    // 51000 is exactly 1000 after the last sweep, and a sweep needs more than that. The request
    // replaces the finished instance in slot 0, so the count stays at 5.
    rig.clock.now += 1000;
    (void)rig.sounds->GetSoundInstance(LoadedRig::kId);  // no sweep yet: only slot 0 is reused
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 5);
    // 51001 is past the limit. The four finished instances go, the unplayed one in slot 0 stays
    // and the new one joins it: 5 - 4 + 1 = 2.
    rig.clock.now += 1;
    (void)rig.sounds->GetSoundInstance(LoadedRig::kId);
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 2) << "the four finished ones swept; two never played";
}

TEST(DSoundManagerTest, StoppingAllKeepsAutoRelease) {
    LoadedRig rig;
    // Three kinds of ownership: one that frees itself, one kept by the caller, and one that turns
    // from the first into the second through Stop.
    SoundInstance* fireAndForget = rig.sounds->GetSoundInstance(LoadedRig::kId);
    SoundInstance* owned = rig.sounds->GetSoundInstance(LoadedRig::kId);
    SoundInstance* stoppedByHand = rig.sounds->GetSoundInstance(LoadedRig::kId);
    fireAndForget->Play(false, true);
    owned->Play(true, false);
    stoppedByHand->Play(false, true);
    stoppedByHand->Stop();
    rig.sounds->StopAllSounds();
    EXPECT_FALSE(fireAndForget->IsPlaying());
    EXPECT_FALSE(owned->IsPlaying());
    EXPECT_TRUE(fireAndForget->IsReleased()) << "still recycled";
    EXPECT_FALSE(owned->IsReleased());
    EXPECT_FALSE(stoppedByHand->IsReleased()) << "Stop itself clears auto-release";

    // This request may reuse the slot of fireAndForget, so that pointer must not be used from here
    // on.
    SoundInstance* other = rig.sounds->GetSoundInstance(LoadedRig::kId);
    other->Play(false, true);
    rig.sounds->StopSound(LoadedRig::kId + 1);
    EXPECT_TRUE(other->IsPlaying()) << "another id";
    rig.sounds->StopSound(LoadedRig::kId);
    EXPECT_FALSE(other->IsPlaying());
    EXPECT_TRUE(other->IsReleased());
}

TEST(DSoundManagerTest, InstancesHearTheBaseAndMasterVolumes) {
    LoadedRig rig;
    rig.sounds->SetBaseVolume(LoadedRig::kId, 0.5);
    rig.sounds->SetBasePan(LoadedRig::kId, 5000);
    EXPECT_FALSE(rig.sounds->SetBaseVolume(1024, 0.5));
    EXPECT_FALSE(rig.sounds->SetBasePan(-1, 0));
    SoundInstance* instance = rig.sounds->GetSoundInstance(LoadedRig::kId);
    const auto voice = rig.Voice(instance);
    // In hundredths of a decibel: 10^(-605 / 2000) is about 0.498.
    EXPECT_EQ(rig.mixer->GetVolume(voice), -605);
    EXPECT_EQ(rig.mixer->GetPan(voice), 5000);
    // Adds to the base pan of 5000 and does not replace it.
    instance->SetPan(8000);
    EXPECT_EQ(rig.mixer->GetPan(voice), 10000) << "13000, kept in range by the voice";
    instance->Play(true, false);
    const std::vector<int16_t> out = rig.Render(4410);
    // Full right pan leaves nothing in the left channel; the right one carries the tone at the
    // base volume.
    EXPECT_TRUE(AllSilent(Channel(out, 0)));
    EXPECT_NEAR(Rms(Channel(out, 1)), Rms(Sine(44100, 1000, 4410)) * std::pow(10.0, -605 / 2000.0), 2.0);

    // Reaches an instance that is already playing, not only later ones.
    rig.sounds->SetVolume(0.0);
    EXPECT_EQ(rig.mixer->GetVolume(voice), -10000) << "a master of 0 silences every instance";
    EXPECT_EQ(rig.sounds->GetVolume(), 0.0);

    // A separate control from SetVolume: it sets the mixer's own gain. 0.5 * 65535 = 32767.5 is
    // cut to 32767, and the getter returns that rounded value.
    rig.sounds->SetMixerVolume(0.5);
    EXPECT_EQ(rig.mixer->GetMasterGain(), 32767);
    EXPECT_EQ(rig.sounds->GetMixerVolume(), 32767 / 65535.0);
}

TEST(DSoundManagerTest, NoDeviceModeLoadsNothingAndPlaysSilence) {
    DSoundManager sounds(nullptr);
    EXPECT_FALSE(sounds.IsInitialized());
    // Reports success without a file, so a game without a sound device carries on as usual.
    EXPECT_TRUE(sounds.LoadSound(3, "no/such/sound"));
    EXPECT_EQ(sounds.GetLoadedSoundCount(), 0);
    // Not null, so callers can set volume and pitch without asking whether there is a device. An
    // id out of range still gives null.
    SoundInstance* instance = sounds.GetSoundInstance(3);
    ASSERT_NE(instance, nullptr);
    instance->SetVolume(0.5);
    instance->AdjustPitch(12);
    EXPECT_FALSE(instance->Play(false, true));
    EXPECT_FALSE(instance->IsPlaying());
    EXPECT_TRUE(instance->IsReleased()) << "played once, so released at the first check";
    EXPECT_EQ(sounds.GetSoundInstance(1024), nullptr);
    EXPECT_EQ(sounds.FindSoundId("anything"), 1023);
    // 0.25 * 65535 = 16383.75 is cut to 16383, the same rounding as with a mixer.
    sounds.SetMixerVolume(0.25);
    EXPECT_EQ(sounds.GetMixerVolume(), 16383 / 65535.0);
}

// The loading thread loads and releases while the main thread plays and stops, and the audio
// thread renders. Run under ThreadSanitizer to see the locks at work.
TEST(DSoundManagerTest, LoadsOnAThreadWhileTheMainThreadPlays) {
    LoadedRig rig;
    rig.PutFixture("sounds/click.ogg", "click.ogg");
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done) rig.Render(512);
    });
    std::thread loader([&] {
        // Ids 100 to 103 are loaded over and over. The parity of i picks both id and name, so 100
        // and 102 get the tone, 101 and 103 the click.
        for (int i = 0; i < 40; ++i) {
            (void)rig.sounds->LoadSound(100 + i % 4, i % 2 ? "sounds/click" : "sounds/tone");
            if (i % 5 == 0) rig.sounds->ReleaseSound(100 + i % 4);
            (void)rig.sounds->FindSoundId("sounds/click");
        }
    });
    for (int i = 0; i < 400; ++i) {
        // Null is normal here: the id may not be loaded yet, may just have been released, or all
        // 32 slots may be taken.
        if (SoundInstance* instance = rig.sounds->GetSoundInstance(100 + i % 4)) {
            instance->Play(i % 3 == 0, i % 3 != 0);
            if (i % 7 == 0) instance->Release();
        }
        if (i % 50 == 0) rig.sounds->StopAllSounds();
        (void)rig.sounds->GetPlayingInstance(LoadedRig::kId);
        // 400 rounds move the clock by 4000, so sweeps happen during the run as well.
        rig.clock.now += 10;
    }
    // The loader ends first and only then is done set, so rendering goes on through every load.
    loader.join();
    done = true;
    audio.join();
    rig.sounds->ReleaseAllInstances();
    EXPECT_EQ(rig.mixer->GetVoiceCount(), 0);
}

}  // namespace
