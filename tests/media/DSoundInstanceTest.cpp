/*
 * Checks single sound instances through a SoundRig and its mixer: the conversion of volume
 * factors, pitch, the end of playback and release, and how an instance's volume combines with the
 * others. Sound advances only when a test calls Render, so the tests can stop one sample before an
 * end.
 */
#include "media/DSoundInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SoundRig.h"

namespace {

using namespace audio_test;

TEST(DSoundInstanceTest, VolumeFactorsBecomeMillibels) {
    // The values fall to -2000 near 0.04322 and then jump straight to -10000. Negative factors and
    // NaN also give -10000, and factors above 1 are capped at 0.
    const std::pair<double, int> cases[] = {
        {1.0, 0},      {0.85, -146},     {0.5, -605},    {0.1, -1682},
        {0.045, -1988}, {0.04322, -2000}, {0.04, -10000}, {0.0, -10000},
        {-0.5, -10000}, {std::numeric_limits<double>::quiet_NaN(), -10000},
        {2.0, 0},      {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [volume, millibels] : cases) EXPECT_EQ(ToDirectSoundVolume(volume), millibels) << volume;
}

// A rig with one loaded sound at a given rate.
struct PitchRig : SoundRig {
    explicit PitchRig(int rate) {
        // A tenth of a second of sound at any rate: 4410 samples at 44100, 800 at 8000.
        PutWav("pitch.wav", Sine(rate, 100, rate / 10), rate);
        EXPECT_TRUE(sounds->LoadSound(0, "pitch"));
    }
};

TEST(DSoundInstanceTest, PitchStepsFromTheSoundsOwnFrequency) {
    struct Case {
        int rate;
        double steps;
        int hz;
    };
    // Twelve steps double the frequency. Results stay within 100 to 100000 Hz: 24 steps up from
    // 44100 would be 176400, and 84 down from 8000 would be 62.5. The 22049 and 499 rows are one
    // below the exact 22050 and 500.
    const Case cases[] = {
        {44100, 12, 88200}, {44100, -12, 22049}, {44100, 24, 100000}, {44100, 0, 44100},
        {8000, -84, 100},   {8000, -48, 499},    {8000, std::numeric_limits<double>::quiet_NaN(), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.steps);
        PitchRig rig(c.rate);
        DSoundInstance* instance = rig.Instance(0);
        ASSERT_NE(instance, nullptr);
        instance->AdjustPitch(5);
        instance->AdjustPitch(c.steps);  // from the sound's own frequency, not from the last call
        EXPECT_EQ(rig.mixer->GetFrequency(instance->GetVoice()), c.hz);
    }
}

TEST(DSoundInstanceTest, AutoReleaseAfterTheEnd) {
    PitchRig rig(44100);  // 100 ms
    DSoundInstance* fireAndForget = rig.Instance(0);
    DSoundInstance* kept = rig.Instance(0);
    DSoundInstance* fresh = rig.Instance(0);
    EXPECT_TRUE(fireAndForget->Play(false, true));
    EXPECT_TRUE(kept->Play(false, false));
    EXPECT_FALSE(fresh->IsPlaying());
    EXPECT_FALSE(fireAndForget->IsReleased()) << "still playing";
    // Plays the sound's full 4410 samples, which ends both instances that were started.
    rig.Render(4410);
    EXPECT_FALSE(fireAndForget->IsPlaying());
    EXPECT_TRUE(fireAndForget->IsReleased());
    EXPECT_FALSE(kept->IsReleased()) << "without auto-release it waits for its owner";
    EXPECT_FALSE(fresh->IsReleased()) << "never played";

    // Played again, a stopped instance starts from the beginning.
    kept->Play(false, false);
    // Had it gone on from sample 4000, the 4409 samples after the restart would run past the end.
    // It still plays, one sample short of it.
    rig.Render(4000);
    kept->Stop();
    kept->Play(false, false);
    rig.Render(4409);
    EXPECT_TRUE(kept->IsPlaying());
    // Releasing a playing instance also ends its playback.
    kept->Release();
    EXPECT_TRUE(kept->IsReleased());
    EXPECT_FALSE(kept->IsPlaying());
}

TEST(DSoundInstanceTest, CallersVolumeIsItsOwn) {
    PitchRig rig(44100);
    rig.sounds->SetVolume(0.5);
    rig.sounds->SetBaseVolume(0, 0.5);
    DSoundInstance* instance = rig.Instance(0);
    instance->SetVolume(0.5);
    EXPECT_EQ(instance->GetVolume(), 0.5);
    // The voice gets master 0.5 times base 0.5 times the instance's own 0.5, which is 0.125, while
    // GetVolume still returns the caller's 0.5. With the master at 1.0 the product is 0.25.
    EXPECT_EQ(rig.mixer->GetVolume(instance->GetVoice()), ToDirectSoundVolume(0.125));
    rig.sounds->SetVolume(1.0);
    EXPECT_EQ(rig.mixer->GetVolume(instance->GetVoice()), ToDirectSoundVolume(0.25))
        << "the master volume reaches live instances";
}

}  // namespace
