/*
 * Plays short, known signals through an AudioMixer and compares what comes out with values worked
 * out by hand. Most tests create a voice from a buffer, set it up, play it and pull an exact
 * number of frames from a manual output, so nothing depends on real time or a sound device.
 * Rendering is what moves those voices on, which lets a test stop one frame before an end. The
 * null output test moves a fake clock instead, and the last test renders on a second thread while
 * voices come and go.
 */
#include "platform/AudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioSignals.h"
#include "platform/FakeClock.h"

namespace {

using namespace audio_test;
using platform::AudioBuffer;
using platform::AudioMixer;

// A mixer over a manual output, rendered by the test.
struct MixerRig {
    // Not owned: the mixer takes the output over, so this pointer is good only while the mixer
    // lives.
    platform::ManualAudioOutput* output;
    std::unique_ptr<AudioMixer> mixer;

    MixerRig() {
        auto o = std::make_unique<platform::ManualAudioOutput>();
        // Taken before the move below, after which o is empty.
        output = o.get();
        mixer = std::make_unique<AudioMixer>(std::move(o));
    }
    std::vector<int16_t> Render(int frames) { return output->Render(frames); }
};

TEST(AudioBufferTest, RefusesWhatTheMixerCannotPlay) {
    struct Case {
        const char* name;
        platform::AudioFormat format;
        size_t bytes;
        const char* why;  // empty: accepted
    };
    const Case cases[] = {
        {"mono 16-bit", {1, 22050, 16}, 4, ""},
        {"stereo 8-bit at the lowest rate", {2, 100, 8}, 2, ""},
        {"at the highest rate", {1, 200000, 16}, 2, ""},
        {"no channels", {0, 22050, 16}, 4, "0 channels, expected 1 or 2"},
        {"three channels", {3, 22050, 16}, 6, "3 channels, expected 1 or 2"},
        {"24 bits", {1, 22050, 24}, 6, "24 bits a sample, expected 8 or 16"},
        {"rate 0", {1, 0, 16}, 2, "0 Hz, expected 100 to 200000"},
        {"rate too high", {1, 200001, 16}, 2, "200001 Hz, expected 100 to 200000"},
        {"less than a frame", {2, 22050, 16}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::CheckAudioFormat(c.format), c.why);
        // A valid format is not enough: the data must hold at least one whole frame. Stereo 16-bit
        // needs 4 bytes, so 3 are refused although the format passes. With no channels the frame
        // size would be 0 and any length would seem enough, hence the second condition.
        const bool whole = c.bytes >= size_t(c.format.channels * c.format.bits / 8) && c.format.channels > 0;
        EXPECT_EQ(AudioBuffer::Make(c.format, std::vector<uint8_t>(c.bytes)) != nullptr, *c.why == '\0' && whole);
    }
}

// The gain is 10 to the power of millibels / 2000, so -2000 gives 0.1. At -10000 and below it is
// exactly 0, where the formula alone would still give 0.00001.
TEST(AudioMixerTest, MillibelsBecomeGains) {
    EXPECT_EQ(platform::MillibelsToGain(0), 1.0f);
    EXPECT_EQ(platform::MillibelsToGain(-10000), 0.0f);
    EXPECT_EQ(platform::MillibelsToGain(-20000), 0.0f);
    EXPECT_NEAR(platform::MillibelsToGain(-2000), 0.1f, 1e-6);
    EXPECT_NEAR(platform::MillibelsToGain(-605), 0.49831f, 1e-5);
}

// A 16-bit voice at full volume at the output's rate comes out bit for bit, on both sides, and a
// loop wraps with no gap.
TEST(AudioMixerTest, LoopWrapsWithNoGap) {
    MixerRig rig;
    std::vector<int16_t> ramp(100);
    // Values run from -15000 to 14700 and none repeats, so a skipped or doubled frame at a wrap
    // shows up as a mismatch. 350 frames cross the seam three times.
    for (int i = 0; i < 100; ++i) ramp[i] = int16_t(i * 300 - 15000);
    const auto voice = rig.mixer->CreateVoice(Pcm16(ramp, 44100));
    ASSERT_TRUE(rig.mixer->Play(voice, true));
    const std::vector<int16_t> out = rig.Render(350);
    for (int i = 0; i < 350; ++i) {
        ASSERT_EQ(out[2 * i], ramp[i % 100]) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], ramp[i % 100]) << "frame " << i;
    }
    EXPECT_TRUE(rig.mixer->IsPlaying(voice));
}

TEST(AudioMixerTest, VoiceEndsAfterItsLastFrame) {
    MixerRig rig;
    const auto voice = rig.mixer->CreateVoice(Pcm16(std::vector<int16_t>(1000, 5000), 44100));
    rig.mixer->Play(voice, false);
    EXPECT_EQ(Channel(rig.Render(999), 0), std::vector<int16_t>(999, 5000));
    // One frame is still to come. The voice stops in the render that mixes its last frame, not in
    // the one after it.
    EXPECT_TRUE(rig.mixer->IsPlaying(voice));
    EXPECT_EQ(Channel(rig.Render(1), 0), std::vector<int16_t>(1, 5000));
    EXPECT_FALSE(rig.mixer->IsPlaying(voice)) << "the last frame played";
    EXPECT_TRUE(AllSilent(rig.Render(500)));
    // Played again, it starts over.
    rig.mixer->Play(voice, false);
    EXPECT_EQ(Channel(rig.Render(10), 0), std::vector<int16_t>(10, 5000));
}

TEST(AudioMixerTest, VolumeScalesTheRms) {
    MixerRig rig;
    const std::vector<int16_t> tone = Sine(44100, 1000, 44100);
    const auto voice = rig.mixer->CreateVoice(Pcm16(tone, 44100));
    rig.mixer->SetVolume(voice, -605);
    rig.mixer->Play(voice, true);
    const std::vector<int16_t> out = rig.Render(44100);
    // One second is exactly one pass of the tone, so the ratio of the two RMS values is the gain
    // itself, about 0.498; the tolerance takes up the rounding to whole samples.
    EXPECT_NEAR(Rms(Channel(out, 0)) / Rms(tone), std::pow(10.0, -605 / 2000.0), 0.001);
    EXPECT_NEAR(Rms(Channel(out, 1)) / Rms(tone), std::pow(10.0, -605 / 2000.0), 0.001);

    rig.mixer->SetVolume(voice, -10000);
    EXPECT_TRUE(AllSilent(rig.Render(1000)));
    EXPECT_TRUE(rig.mixer->IsPlaying(voice)) << "silent, yet playing";
}

TEST(AudioMixerTest, PanAttenuatesTheOtherSide) {
    struct Case {
        int pan;
        double left, right;  // gains
    };
    // Pan is in millibels taken off the side it moves away from, while the other side stays at
    // full gain: 2000 leaves the left at 10^(-2000/2000) = 0.1. At 10000 the far side is silent.
    const Case cases[] = {
        {0, 1.0, 1.0},
        {10000, 0.0, 1.0},
        {-10000, 1.0, 0.0},
        {13000, 0.0, 1.0},  // clamped by the voice
        {2000, 0.1, 1.0},
        {-2000, 1.0, 0.1},
    };
    const std::vector<int16_t> tone = Sine(44100, 1000, 4410);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        // A new mixer for each case, so the looping voice of the last one is not mixed in.
        MixerRig rig;
        const auto voice = rig.mixer->CreateVoice(Pcm16(tone, 44100));
        rig.mixer->SetPan(voice, c.pan);
        rig.mixer->Play(voice, true);
        const std::vector<int16_t> out = rig.Render(4410);
        EXPECT_NEAR(Rms(Channel(out, 0)) / Rms(tone), c.left, 0.001);
        EXPECT_NEAR(Rms(Channel(out, 1)) / Rms(tone), c.right, 0.001);
    }
}

TEST(AudioMixerTest, StereoBuffersKeepTheirSidesAndEightBitIsCentredOn128) {
    MixerRig rig;
    const auto stereo = rig.mixer->CreateVoice(Pcm16({1000, -2000, 3000, -4000}, 44100, 2));
    rig.mixer->Play(stereo, false);
    // Four samples are two stereo frames; the third frame rendered is silence. The voice has ended
    // by then and adds nothing to the 8-bit one below.
    EXPECT_EQ(rig.Render(3), (std::vector<int16_t>{1000, -2000, 3000, -4000, 0, 0}));

    const auto eight = rig.mixer->CreateVoice(AudioBuffer::Make({1, 44100, 8}, {128, 255, 0}));
    rig.mixer->Play(eight, false);
    EXPECT_EQ(Channel(rig.Render(3), 0), (std::vector<int16_t>{0, 127 * 256, -128 * 256}));
}

TEST(AudioMixerTest, FrequencyResamplesLinearly) {
    MixerRig rig;
    // At half the output rate every source frame lasts two output frames, the second halfway on.
    const auto voice = rig.mixer->CreateVoice(Pcm16({0, 1000, 3000, 3000}, 22050));
    EXPECT_EQ(rig.mixer->GetFrequency(voice), 22050);
    rig.mixer->Play(voice, false);
    // The odd frames are midpoints: 500 lies between 0 and 1000, 2000 between 1000 and 3000. The
    // last source frame has no successor and is held at 3000 instead of sliding towards zero.
    EXPECT_EQ(Channel(rig.Render(8), 0), (std::vector<int16_t>{0, 500, 1000, 2000, 3000, 3000, 3000, 3000}));
    EXPECT_FALSE(rig.mixer->IsPlaying(voice));

    // Twelve semitones up: the zero crossings double.
    const std::vector<int16_t> tone = Sine(44100, 441, 44100);
    const auto a = rig.mixer->CreateVoice(Pcm16(tone, 44100));
    rig.mixer->Play(a, true);
    // Half a second of 441 Hz is 220.5 periods, hence 220 give or take one.
    const int base = RisingZeroCrossings(Channel(rig.Render(22050), 0));
    // Changed while the voice plays: it reads the 44100 Hz samples twice as fast from where it is.
    rig.mixer->SetFrequency(a, 88200);
    const int doubled = RisingZeroCrossings(Channel(rig.Render(22050), 0));
    EXPECT_NEAR(base, 220, 1);
    EXPECT_NEAR(doubled, 2 * base, 1);

    // Frequencies are clamped to 100 to 100000 Hz rather than refused. The upper limit is lower
    // than the 200000 Hz a buffer's own format may have.
    rig.mixer->SetFrequency(a, 5);
    EXPECT_EQ(rig.mixer->GetFrequency(a), 100);
    rig.mixer->SetFrequency(a, 500000);
    EXPECT_EQ(rig.mixer->GetFrequency(a), 100000);
}

TEST(AudioMixerTest, MasterGainAndClipping) {
    MixerRig rig;
    const auto a = rig.mixer->CreateVoice(Pcm16({30000, -30000, 10000}, 44100));
    const auto b = rig.mixer->CreateVoice(Pcm16({30000, -30000, 10000}, 44100));
    rig.mixer->Play(a, false);
    rig.mixer->Play(b, false);
    // The sum is clipped, not each voice: 60000 becomes 32767, while 10000 + 10000 passes
    // unchanged.
    EXPECT_EQ(Channel(rig.Render(3), 0), (std::vector<int16_t>{32767, -32768, 20000})) << "summed, then clipped";

    rig.mixer->SetMasterGain(32768);
    rig.mixer->Rewind(a);
    rig.mixer->Play(a, false);
    // 32768 is about half of the full gain of 65535. Only the first voice was started again, so
    // 30000 comes out as 15000.
    EXPECT_EQ(Channel(rig.Render(3), 0), (std::vector<int16_t>{15000, -15000, 5000}));
    rig.mixer->SetMasterGain(70000);
    EXPECT_EQ(rig.mixer->GetMasterGain(), 65535);
}

// The voice holds its share of the PCM: the sound released, it plays to its end.
TEST(AudioMixerTest, BufferReleasedWhileItsVoicePlays) {
    MixerRig rig;
    auto buffer = Pcm16(std::vector<int16_t>(300, 1234), 44100);
    // The weak pointer watches the buffer without keeping it alive. The move below leaves the
    // voice as its only owner.
    std::weak_ptr<const AudioBuffer> watch = buffer;
    const auto voice = rig.mixer->CreateVoice(std::move(buffer));
    rig.mixer->Play(voice, false);
    rig.Render(100);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(Channel(rig.Render(200), 0), std::vector<int16_t>(200, 1234));
    rig.mixer->DestroyVoice(voice);
    // Destroying the voice gives up its share at once, with no further render needed.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(rig.mixer->Play(voice, false)) << "a destroyed voice is unknown";
}

// Without a device, playing state follows the platform clock.
TEST(AudioMixerTest, NullOutputPlaysInRealTime) {
    platform::FakeClock clock;
    AudioMixer mixer(platform::MakeNullAudioOutput());
    const auto once = mixer.CreateVoice(Pcm16(std::vector<int16_t>(22050, 1), 44100));  // 500 ms
    const auto loop = mixer.CreateVoice(Pcm16(std::vector<int16_t>(441, 1), 44100));
    // A voice's time counts from its Play call, not from its creation; otherwise these five
    // seconds would end the 500 ms voice before it began.
    clock.now += 5000;  // before the play: not counted
    mixer.Play(once, false);
    mixer.Play(loop, true);
    clock.now += 499;
    EXPECT_TRUE(mixer.IsPlaying(once));
    clock.now += 1;
    // The end is exact: at 499 ms the voice still plays, at 500 ms it has stopped.
    EXPECT_FALSE(mixer.IsPlaying(once));
    clock.now += 3600 * 1000;
    // The loop lasts 10 ms and an hour has passed, so a looping voice has no end by the clock.
    EXPECT_TRUE(mixer.IsPlaying(loop));
}

// The render thread and the calls of other threads share the voices.
TEST(AudioMixerTest, CallsFromOtherThreadsWhileRendering) {
    // No sound is checked here: the test is that 2000 rounds of calls finish while the other
    // thread renders.
    MixerRig rig;
    const auto buffer = Pcm16(Sine(44100, 1000, 4410), 44100);
    // Read by the render thread and written by this one, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done) rig.Render(256);
    });
    for (int i = 0; i < 2000; ++i) {
        const auto voice = rig.mixer->CreateVoice(buffer);
        rig.mixer->SetVolume(voice, -(i % 3000));
        rig.mixer->SetPan(voice, i % 20000 - 10000);
        rig.mixer->SetFrequency(voice, 8000 + i * 10);
        rig.mixer->Play(voice, i % 2 == 0);
        (void)rig.mixer->IsPlaying(voice);
        // Two voices in three are destroyed, perhaps in the middle of a render; the rest stay, so
        // the mix grows as the loop runs. All of them share one buffer.
        if (i % 3) rig.mixer->DestroyVoice(voice);
    }
    // Set before the join, which would otherwise wait forever. The join in turn keeps the rig
    // alive until the last render is over.
    done = true;
    audio.join();
}

}  // namespace
