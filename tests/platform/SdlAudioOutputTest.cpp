// SDL's own output, through its disk driver: what the device would have played lands in a file
// that the test reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioMixer.h"
#include "platform/AudioSignals.h"
#include "support/EnvironmentValue.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace {

using namespace audio_test;

TEST(SdlAudioOutputTest, PlaysAToneThenSilence) {
    TempFolder temp;
    const std::string file = temp / "output.raw";
    EnvironmentValue driver("SDL_AUDIODRIVER", "disk");
    EnvironmentValue path("SDL_DISKAUDIOFILE", file);
    EnvironmentValue delay("SDL_DISKAUDIODELAY", "2");  // about ten times faster than real time

    constexpr int kToneFrames = 8820;  // 200 ms
    const std::vector<int16_t> tone = Sine(44100, 1000, kToneFrames);
    {
        std::unique_ptr<platform::AudioOutput> output = platform::MakeSdlAudioOutput();
        ASSERT_NE(output, nullptr) << "SDL's disk driver opens no device";
        platform::AudioMixer mixer(std::move(output));
        const auto voice = mixer.CreateVoice(Pcm16(tone, 44100));
        mixer.SetPan(voice, 10000);  // right only
        mixer.Play(voice, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mixer.IsPlaying(voice) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(mixer.IsPlaying(voice));
        // A few more callbacks' worth after the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    const std::string bytes = ReadFile(file);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const std::vector<int16_t> left = Channel(samples, 0), right = Channel(samples, 1);
    size_t start = 0;
    while (start < right.size() && right[start] == 0) ++start;
    // The tone's first sample is 0; the next is not.
    ASSERT_GT(start, 0u);
    --start;
    ASSERT_GE(right.size(), start + kToneFrames + 4096) << "the tone and silence after it";

    const std::vector<int16_t> heard(right.begin() + start, right.begin() + start + kToneFrames);
    EXPECT_NEAR(RisingZeroCrossings(heard), 199, 1) << "1 kHz for 200 ms";
    EXPECT_NEAR(Rms(heard), Rms(tone), 1.0);
    EXPECT_TRUE(AllSilent(left)) << "panned fully right";
    EXPECT_TRUE(AllSilent(std::vector<int16_t>(right.begin() + start + kToneFrames, right.end())));
}

}  // namespace
