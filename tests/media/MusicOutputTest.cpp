// Music through SDL's disk driver: what the device would have played lands in a file that the
// test reads back and listens to, window by window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/BassTrackInterface.h"
#include "platform/AudioMixer.h"
#include "platform/AudioSignals.h"
#include "support/EnvironmentValue.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"

namespace {

using namespace std::chrono_literals;

const std::string kFixtures = std::string(CORVANE_FIXTURES) + "/media/";
constexpr int kWindow = 1024;

// The power of one frequency in a window (Goertzel).
double Power(const std::vector<int16_t>& samples, size_t first, double hz) {
    const double k = 2 * std::cos(2 * M_PI * hz / 44100);
    double a = 0, b = 0;
    for (size_t i = first; i < first + kWindow; ++i) {
        const double next = samples[i] + k * a - b;
        b = a;
        a = next;
    }
    return a * a + b * b - k * a * b;
}

// 'A', 'B' or 'C' for the tone that sounds loudest in a window, '-' for silence, '?' for a quiet
// window between the two.
char Hear(const std::vector<int16_t>& samples, size_t first) {
    const std::vector<int16_t> window(samples.begin() + first, samples.begin() + first + kWindow);
    if (audio_test::AllSilent(window)) return '-';
    if (audio_test::Rms(window) < 300) return '?';
    const double a = Power(samples, first, 220), b = Power(samples, first, 550), c = Power(samples, first, 1000);
    return a > b && a > c ? 'A' : b > c ? 'B' : 'C';
}

void Wait(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

// A looping track; a second of the same group fading in while the first fades out, as "play-track"
// with "sole" asks; then a third that does not loop, and silence after it.
TEST(MusicOutputTest, TracksFollowEachOtherThenSilence) {
    TempFolder temp;
    WorkingFolder cwd(temp.path());
    WriteFile(temp / "a.ogg", ReadFile(kFixtures + "tune_a.ogg"));  // 220 Hz
    WriteFile(temp / "b.mp3", ReadFile(kFixtures + "tune_b.mp3"));  // 550 Hz
    WriteFile(temp / "c.wav", ReadFile(kFixtures + "tone.wav"));    // 1 kHz, 0.1 s
    const std::string file = temp / "output.raw";
    EnvironmentValue driver("SDL_AUDIODRIVER", "disk");
    EnvironmentValue path("SDL_DISKAUDIOFILE", file);
    EnvironmentValue delay("SDL_DISKAUDIODELAY", "2");  // about twenty times faster than real time
    {
        std::unique_ptr<platform::AudioOutput> output = platform::MakeSdlAudioOutput();
        ASSERT_NE(output, nullptr) << "SDL's disk driver opens no device";
        platform::AudioMixer mixer(std::move(output));
        BassTrackInterface tracks(MakeMixerTrackChannels(mixer));
        tracks.SetGroupVolume(L"music", 1.0);
        ASSERT_TRUE(tracks.LoadTrack(1, "a.ogg", L"music"));
        ASSERT_TRUE(tracks.LoadTrack(2, "b.mp3", L"music"));
        ASSERT_TRUE(tracks.LoadTrack(3, "c.wav", L"music"));

        tracks.PlayTrack(1, 0, true);
        Wait(100ms);
        tracks.FadeOutGroup(L"music", true, 0.05);
        tracks.PlayTrackEx(2, 0, 0.05, true);
        for (int i = 0; i < 25; ++i) {
            tracks.Update();
            Wait(3ms);
        }
        EXPECT_FALSE(tracks.IsTrackPlaying(1)) << "faded out and stopped";
        EXPECT_TRUE(tracks.IsTrackPlaying(2));
        Wait(100ms);
        tracks.FadeOutGroup(L"music", true, 1.0);
        tracks.PlayTrackEx(3, 0, 1.0, false);
        tracks.Update();
        tracks.Update();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (tracks.IsTrackPlaying(3) && std::chrono::steady_clock::now() < deadline) Wait(1ms);
        EXPECT_FALSE(tracks.IsTrackPlaying(3));
        EXPECT_FALSE(tracks.IsTrackPlaying(2));
        Wait(50ms);
    }

    const std::string bytes = ReadFile(file);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const std::vector<int16_t> left = audio_test::Channel(samples, 0);
    std::string heard;
    for (size_t at = 0; at + kWindow <= left.size(); at += kWindow) {
        const char c = Hear(left, at);
        if (heard.empty() || heard.back() != c) heard += c;
    }
    std::string tones;
    for (char c : heard)
        if (c != '-' && c != '?') tones += c;
    EXPECT_EQ(tones, "ABC") << "heard " << heard;
    EXPECT_EQ(heard.back(), '-') << "heard " << heard;
}

}  // namespace
