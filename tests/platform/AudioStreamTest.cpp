// Streams in the mixer, over sources in memory and over the Ogg and MP3 fixtures.
#include "platform/AudioStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioMixer.h"
#include "platform/AudioSignals.h"
#include "platform/FakeClock.h"
#include "support/Files.h"

namespace {

using namespace audio_test;
using platform::AudioMixer;
using platform::StreamState;

const std::string kFixtures = std::string(CORVANE_FIXTURES) + "/media/";

std::vector<uint8_t> FixtureBytes(const std::string& name) {
    const std::string bytes = ReadFile(kFixtures + name);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Samples in memory; the data may end before the length it tells.
class MemorySource final : public platform::AudioStreamSource {
public:
    MemorySource(std::vector<int16_t> samples, int rate, int channels = 1, int64_t told = -1)
        : m_samples(std::move(samples)), m_format{channels, rate, 16},
          m_told(told >= 0 ? told : int64_t(m_samples.size()) / channels) {}

    platform::AudioFormat Format() const override { return m_format; }
    int64_t Frames() const override { return m_told; }
    int Read(int16_t* samples, int frames) override {
        const int64_t held = int64_t(m_samples.size()) / m_format.channels;
        const int n = int(std::max<int64_t>(0, std::min<int64_t>(frames, held - m_next)));
        std::copy_n(m_samples.begin() + m_next * m_format.channels, n * m_format.channels, samples);
        m_next += n;
        return n;
    }
    bool Seek(int64_t frame) override {
        if (frame < 0 || frame >= m_told) return false;
        m_next = frame;
        return true;
    }

private:
    std::vector<int16_t> m_samples;
    platform::AudioFormat m_format;
    int64_t m_told;
    int64_t m_next = 0;
};

std::vector<int16_t> Ramp(int frames) {
    std::vector<int16_t> ramp(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) ramp[size_t(i)] = int16_t(i * 7 - 15000);
    return ramp;
}

struct StreamRig {
    platform::ManualAudioOutput* output;
    std::unique_ptr<AudioMixer> mixer;

    StreamRig() {
        auto o = std::make_unique<platform::ManualAudioOutput>();
        output = o.get();
        mixer = std::make_unique<AudioMixer>(std::move(o));
    }
    AudioMixer::StreamId Add(std::vector<int16_t> samples, int rate, int channels = 1, int64_t told = -1) {
        return mixer->CreateStream(std::make_unique<MemorySource>(std::move(samples), rate, channels, told));
    }
    std::vector<int16_t> Render(int frames) { return output->Render(frames); }
};

// The longest run of samples within +-2 of zero.
size_t LongestQuietRun(const std::vector<int16_t>& samples) {
    size_t longest = 0, run = 0;
    for (int16_t s : samples) {
        run = std::abs(s) <= 2 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(AudioStreamTest, FixturesDecodeToTheirLengthsAndSeekToAnyFrame) {
    struct Case {
        const char* file;
        bool mp3;
        int channels, rate;
        int64_t frames;
    };
    const Case cases[] = {
        {"tune_a.ogg", false, 1, 22050, 11025},
        {"tune_b.mp3", true, 1, 22050, 11025},
        {"tune_stereo.mp3", true, 2, 44100, 11025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto source = c.mp3 ? platform::MakeMp3StreamSource(FixtureBytes(c.file), &error)
                            : platform::MakeOggStreamSource(FixtureBytes(c.file), &error);
        ASSERT_NE(source, nullptr) << error;
        EXPECT_EQ(source->Format(), (platform::AudioFormat{c.channels, c.rate, 16}));
        EXPECT_EQ(source->Frames(), c.frames);
        const int64_t room = c.frames + 1000;
        std::vector<int16_t> whole(size_t(room) * c.channels);
        int64_t read = 0;
        while (read + 1000 <= room)
            if (int n = source->Read(whole.data() + read * c.channels, 1000)) read += n;
            else break;
        EXPECT_EQ(read, c.frames) << "the decoded length is the one told";
        EXPECT_GT(Rms(whole), 3000.0);

        ASSERT_TRUE(source->Seek(c.frames / 2));
        std::vector<int16_t> middle(size_t(100) * c.channels);
        EXPECT_EQ(source->Read(middle.data(), 100), 100);
        EXPECT_TRUE(std::equal(middle.begin(), middle.end(), whole.begin() + c.frames / 2 * c.channels));
        for (int64_t outside : {c.frames, int64_t{-1}}) EXPECT_FALSE(source->Seek(outside)) << outside;
    }
}

// The length of an MP3 file with an encoder's Info header is the one the header tells, found
// without walking the file: one cut short still tells it, and its reads end where the data do. A
// file without the header has its frames counted.
TEST(AudioStreamTest, Mp3LengthIsToldByItsInfoHeaderElseCounted) {
    const std::vector<uint8_t> whole = FixtureBytes("tune_b.mp3");
    // The Info header fills the first frame: the second begins at the next header of the same kind.
    size_t second = 4;
    while (second + 1 < whole.size() && !(whole[second] == whole[0] && whole[second + 1] == whole[1])) ++second;
    ASSERT_LT(second + 1, whole.size());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t told;  // -1: as many as decode
        int64_t decodedAtMost;
    };
    const Case cases[] = {
        {"whole", whole, 11025, 11025},
        {"cut after half its bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), 11025, 8000},
        {"without its Info header", std::vector<uint8_t>(whole.begin() + second, whole.end()), -1, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto source = platform::MakeMp3StreamSource(c.bytes, &error);
        ASSERT_NE(source, nullptr) << error;
        std::vector<int16_t> whole(size_t(c.decodedAtMost) + 1000);
        int64_t decoded = 0;
        while (int n = source->Read(whole.data() + decoded, 1000)) decoded += n;
        EXPECT_LE(decoded, c.decodedAtMost);
        EXPECT_GT(decoded, 4000);
        EXPECT_EQ(source->Frames(), c.told >= 0 ? c.told : decoded);

        // A seek in a file just opened, whose frames nothing has walked yet, is as precise.
        auto fresh = platform::MakeMp3StreamSource(c.bytes);
        ASSERT_TRUE(fresh->Seek(decoded / 2));
        std::vector<int16_t> middle(100);
        EXPECT_EQ(fresh->Read(middle.data(), 100), 100);
        EXPECT_TRUE(std::equal(middle.begin(), middle.end(), whole.begin() + decoded / 2));
    }
}

TEST(AudioStreamTest, BytesThatHoldNoStreamAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool mp3;
        const char* error;
    };
    const Case cases[] = {
        {"empty as Ogg", {}, false, "holds no Ogg Vorbis stream"},
        {"text as Ogg", {'O', 'g', 'g', 'S', 'x', 'y'}, false, "holds no Ogg Vorbis stream"},
        {"empty as MP3", {}, true, "holds no MPEG audio frame"},
        {"a lone sync as MP3", {0xFF, 0xFB, 0x90, 0x00}, true, "holds no MPEG audio frame"},
        {"an Ogg file as MP3", FixtureBytes("tune_a.ogg"), true, "holds no MPEG audio frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto source = c.mp3 ? platform::MakeMp3StreamSource(c.bytes, &error)
                            : platform::MakeOggStreamSource(c.bytes, &error);
        EXPECT_EQ(source, nullptr);
        EXPECT_EQ(error, c.error);
    }
}

// At the output's rate and full volume a 16-bit stream comes out bit for bit, and a loop goes on
// at its first frame right after its last, across as many decoded chunks as it takes.
TEST(AudioStreamTest, LoopWrapsWithNoGap) {
    StreamRig rig;
    const std::vector<int16_t> ramp = Ramp(5000);
    const auto stream = rig.Add(ramp, 44100);
    rig.mixer->SetStreamLoop(stream, true);
    ASSERT_TRUE(rig.mixer->PlayStream(stream, true));
    const std::vector<int16_t> out = Channel(rig.Render(12345), 0);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], ramp[i % ramp.size()]) << "frame " << i;
    EXPECT_EQ(rig.mixer->GetStreamState(stream), StreamState::Playing);
}

// Decoded, resampled from 22050 Hz and looped: no silence where the end meets the start.
TEST(AudioStreamTest, DecodedLoopHasNoSilentSeam) {
    for (const char* file : {"tune_a.ogg", "tune_b.mp3"}) {
        SCOPED_TRACE(file);
        StreamRig rig;
        const bool mp3 = std::string(file).ends_with(".mp3");
        const auto stream = rig.mixer->CreateStream(mp3 ? platform::MakeMp3StreamSource(FixtureBytes(file))
                                                        : platform::MakeOggStreamSource(FixtureBytes(file)));
        ASSERT_NE(stream, 0u);
        rig.mixer->SetStreamLoop(stream, true);
        rig.mixer->PlayStream(stream, true);
        // Three times round: 0.5 s each at 44100 Hz.
        const std::vector<int16_t> out = Channel(rig.Render(3 * 22050), 0);
        EXPECT_LE(LongestQuietRun(std::vector<int16_t>(out.begin() + 20000, out.end())), 4u);
        const double hz = mp3 ? 550 : 220;
        EXPECT_NEAR(RisingZeroCrossings(out), 1.5 * hz, 2);
    }
}

TEST(AudioStreamTest, StatesAndPositions) {
    StreamRig rig;
    const std::vector<int16_t> ramp = Ramp(1000);
    const auto stream = rig.Add(ramp, 44100);
    EXPECT_EQ(rig.mixer->GetStreamState(stream), StreamState::Stopped);
    rig.mixer->PlayStream(stream, true);
    EXPECT_EQ(rig.mixer->GetStreamState(stream), StreamState::Playing);
    rig.Render(300);
    EXPECT_EQ(rig.mixer->GetStreamPosition(stream), 600) << "bytes of 16-bit mono";

    // Stopped, it keeps its place: played without a restart it goes on at the same frame.
    rig.mixer->StopStream(stream);
    EXPECT_EQ(rig.mixer->GetStreamState(stream), StreamState::Stopped);
    EXPECT_TRUE(AllSilent(rig.Render(100)));
    rig.mixer->PlayStream(stream, false);
    EXPECT_EQ(Channel(rig.Render(1), 0)[0], ramp[300]);

    rig.mixer->PauseStream(stream);
    EXPECT_EQ(rig.mixer->GetStreamState(stream), StreamState::Paused);
    EXPECT_TRUE(AllSilent(rig.Render(100)));
    rig.mixer->PlayStream(stream, false);
    EXPECT_EQ(Channel(rig.Render(1), 0)[0], ramp[301]);

    struct Move {
        int64_t bytes;
        int64_t frame;  // where it plays from
    };
    const Move moves[] = {{1000, 500}, {1001, 500}, {1998, 999}, {2000, 0}, {999999, 0}, {-2, 0}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.bytes);
        rig.mixer->SetStreamPosition(stream, m.bytes);
        EXPECT_EQ(rig.mixer->GetStreamPosition(stream), 2 * m.frame);
        rig.mixer->PlayStream(stream, false);
        EXPECT_EQ(Channel(rig.Render(1), 0)[0], ramp[size_t(m.frame)]);
    }

    // Played to its end without a loop, it stops and starts over when played again.
    rig.mixer->SetStreamPosition(stream, 1990);
    rig.mixer->PlayStream(stream, false);
    rig.Render(10);
    EXPECT_EQ(rig.mixer->GetStreamState(stream), StreamState::Stopped);
    EXPECT_TRUE(AllSilent(rig.Render(10)));
    rig.mixer->PlayStream(stream, false);
    EXPECT_EQ(Channel(rig.Render(1), 0)[0], ramp[0]);

    // A paused stream restarts from its start.
    rig.mixer->PauseStream(stream);
    rig.mixer->PlayStream(stream, true);
    EXPECT_EQ(Channel(rig.Render(1), 0)[0], ramp[0]);
}

TEST(AudioStreamTest, VolumeTimesTheGlobalStreamVolumeScalesTheRms) {
    StreamRig rig;
    const std::vector<int16_t> tone = Sine(44100, 1000, 44100);
    const auto stream = rig.Add(tone, 44100);
    rig.mixer->SetStreamGlobalVolume(0.4f);
    rig.mixer->SetStreamLoop(stream, true);
    rig.mixer->PlayStream(stream, true);
    for (float volume : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(volume);
        rig.mixer->SetStreamVolume(stream, volume);
        const std::vector<int16_t> out = rig.Render(44100);
        EXPECT_NEAR(Rms(Channel(out, 0)), 0.4 * volume * Rms(tone), 1.0);
        EXPECT_NEAR(Rms(Channel(out, 1)), 0.4 * volume * Rms(tone), 1.0);
    }
    EXPECT_EQ(rig.mixer->GetStreamState(stream), StreamState::Playing) << "silent, yet playing";
}

// Each output sample is the voice's plus half the stream's, rounded half away from zero and
// clipped, on every path the convert takes (eight at a time and the rest). The voice, mixed
// first, ends two frames early: what it leaves of the chunk holds nothing of the last render.
TEST(AudioStreamTest, SumsAreRoundedHalfAwayFromZeroAndClipped) {
    struct Row {
        const char* name;
        int16_t stream;  // at volume 0.5
        int16_t voice;   // at full volume
        int16_t out;
    };
    const Row rows[] = {
        {"zero", 0, 0, 0},
        {"a half up", 1, 0, 1},
        {"a half down", -1, 0, -1},
        {"one and a half", 3, 0, 2},
        {"minus one and a half", -3, 0, -2},
        {"whole", 4, -7, -5},
        {"rounds to the highest", 32767, 16383, 32767},
        {"rounds past the highest", 32767, 16384, 32767},
        {"rounds to the lowest", -32767, -16384, -32768},
        {"clipped high", 32767, 30000, 32767},
        {"clipped low", -32768, -30000, -32768},
        {"past the voice", 5, 0, 3},
        {"past the voice, negative", -32768, 0, -16384},
    };
    const int frames = int(std::size(rows));
    std::vector<int16_t> stream, voice, expected;
    for (const Row& row : rows) {
        stream.push_back(row.stream);
        voice.push_back(row.voice);
        expected.push_back(row.out);
    }
    voice.resize(size_t(frames) - 2);
    StreamRig rig;
    const auto s = rig.Add(stream, 44100);
    rig.mixer->SetStreamVolume(s, 0.5f);
    const auto v = rig.mixer->CreateVoice(Pcm16(voice, 44100));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        rig.mixer->PlayStream(s, true);
        rig.mixer->Rewind(v);
        rig.mixer->Play(v, false);
        const std::vector<int16_t> out = rig.Render(frames);
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(out[size_t(2 * i)], expected[size_t(i)]) << rows[i].name;
            EXPECT_EQ(out[size_t(2 * i + 1)], expected[size_t(i)]) << rows[i].name;
        }
    }
}

TEST(AudioStreamTest, StreamsAreResampledToTheOutputRate) {
    StreamRig rig;
    const auto stream = rig.Add({0, 1000, 3000, 3000}, 22050);
    rig.mixer->PlayStream(stream, true);
    EXPECT_EQ(Channel(rig.Render(8), 0), (std::vector<int16_t>{0, 500, 1000, 2000, 3000, 3000, 3000, 3000}));
    EXPECT_EQ(rig.mixer->GetStreamState(stream), StreamState::Stopped);

    // Stereo at 11025 Hz: each side keeps its own tone, a second of it in a second.
    std::vector<int16_t> stereo;
    const std::vector<int16_t> low = Sine(11025, 300, 11025), high = Sine(11025, 1000, 11025);
    for (size_t i = 0; i < low.size(); ++i) stereo.insert(stereo.end(), {low[i], high[i]});
    const auto two = rig.Add(stereo, 11025, 2);
    rig.mixer->PlayStream(two, true);
    const std::vector<int16_t> out = rig.Render(44100);
    EXPECT_NEAR(RisingZeroCrossings(Channel(out, 0)), 300, 1);
    EXPECT_NEAR(RisingZeroCrossings(Channel(out, 1)), 1000, 1);
}

// A source whose data end before the length it told: the stream ends (or loops) there, without
// reading past what was decoded and without spinning.
TEST(AudioStreamTest, DataEndingEarlyEndTheStreamThere) {
    StreamRig rig;
    const std::vector<int16_t> ramp = Ramp(600);
    const auto once = rig.Add(ramp, 44100, 1, 1000);
    rig.mixer->PlayStream(once, true);
    const std::vector<int16_t> out = Channel(rig.Render(1000), 0);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), out.begin()));
    EXPECT_EQ(rig.mixer->GetStreamState(once), StreamState::Stopped);

    const auto looping = rig.Add(ramp, 44100, 1, 1000);
    rig.mixer->SetStreamLoop(looping, true);
    rig.mixer->PlayStream(looping, true);
    const std::vector<int16_t> loop = Channel(rig.Render(1500), 0);
    for (size_t i = 0; i < loop.size(); ++i) ASSERT_EQ(loop[i], ramp[i % 600]) << "frame " << i;

    rig.mixer->StopStream(looping);
    const auto empty = rig.Add({}, 44100, 1, 1000);
    rig.mixer->SetStreamLoop(empty, true);
    rig.mixer->PlayStream(empty, true);
    EXPECT_TRUE(AllSilent(rig.Render(100)));
    EXPECT_EQ(rig.mixer->GetStreamState(empty), StreamState::Stopped);
}

// With no device, streams move on with the clock and end when they would have.
TEST(AudioStreamTest, NullOutputPlaysStreamsInRealTime) {
    platform::FakeClock clock;
    AudioMixer mixer(platform::MakeNullAudioOutput());
    const auto stream = mixer.CreateStream(std::make_unique<MemorySource>(Ramp(4410), 44100));  // 100 ms
    const auto looping = mixer.CreateStream(std::make_unique<MemorySource>(Ramp(4410), 44100));
    mixer.SetStreamLoop(looping, true);
    mixer.PlayStream(stream, true);
    mixer.PlayStream(looping, true);
    clock.now += 50;
    EXPECT_EQ(mixer.GetStreamState(stream), StreamState::Playing);
    EXPECT_EQ(mixer.GetStreamPosition(stream), 2 * 2205);
    clock.now += 60;
    EXPECT_EQ(mixer.GetStreamState(stream), StreamState::Stopped);
    EXPECT_EQ(mixer.GetStreamState(looping), StreamState::Playing);
    EXPECT_EQ(mixer.GetStreamPosition(looping), 2 * (4851 - 4410));
}

TEST(AudioStreamTest, RefusedSourcesMakeNoStream) {
    StreamRig rig;
    EXPECT_EQ(rig.mixer->CreateStream(nullptr), 0u);
    EXPECT_EQ(rig.Add({}, 44100, 1, 0), 0u) << "no frames";
    EXPECT_EQ(rig.Add({1, 2}, 50), 0u) << "rate below 100 Hz";
    EXPECT_EQ(rig.Add({1, 2}, 44100, 1, platform::kMaxStreamFrames + 1), 0u) << "a length past the position's range";
    EXPECT_FALSE(rig.mixer->PlayStream(12345, true));
    EXPECT_EQ(rig.mixer->GetStreamState(12345), StreamState::Stopped);
    const auto stream = rig.Add(Ramp(100), 44100);
    rig.mixer->DestroyStream(stream);
    EXPECT_FALSE(rig.mixer->PlayStream(stream, true));
}

}  // namespace
