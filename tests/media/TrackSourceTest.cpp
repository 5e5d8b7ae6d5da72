/*
 * Feeds whole files, as bytes in memory, to MakeTrackSource and checks the stream it hands back:
 * its format, its length in frames and the samples read from it. WAV results are held against the
 * samples LoadWav gives for the same sound; Ogg and MP3 are held only to format and length. Bytes
 * that give no stream must return null and leave an exact message in the error string.
 */
#include "media/TrackSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/SoundReaders.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace {

const std::string kFixtures = std::string(CORVANE_FIXTURES) + "/media/";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Read counts frames, not samples, so the chunk holds 700 frames times the channels and each
// append is scaled the same way. The loop ends on the first read of 0: 2205 frames take at least
// four reads and then the empty one.
std::vector<int16_t> ReadAll(platform::AudioStreamSource& source) {
    std::vector<int16_t> samples;
    std::vector<int16_t> chunk(size_t(700) * source.Format().channels);
    while (int n = source.Read(chunk.data(), 700)) samples.insert(samples.end(), chunk.begin(), chunk.begin() + n * source.Format().channels);
    return samples;
}

// A file that does not load gives an empty vector. Otherwise the buffer's bytes are taken as
// 16-bit samples, two bytes each, with both sides of a stereo file left interleaved.
std::vector<int16_t> WavSamples(const std::string& file) {
    auto buffer = LoadWav(file);
    std::vector<int16_t> samples(buffer ? buffer->Bytes().size() / 2 : 0);
    if (buffer) std::memcpy(samples.data(), buffer->Bytes().data(), samples.size() * 2);
    return samples;
}

// A 10-byte ID3v2 header with 10 bytes of padding, as taggers put before the first frame.
std::string Id3Tag() { return std::string("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + std::string(10, '\0'); }

TEST(TrackSourceTest, TheBytesChooseTheDecoder) {
    struct Case {
        const char* name;
        std::string bytes;
        int channels, rate;
        int64_t frames;
        std::vector<int16_t> samples;  // empty: not compared
    };
    const Case cases[] = {
        {"Ogg", ReadFile(kFixtures + "tune_a.ogg"), 1, 22050, 11025, {}},
        {"MP3", ReadFile(kFixtures + "tune_b.mp3"), 1, 22050, 11025, {}},
        {"MP3 after an ID3 tag", Id3Tag() + ReadFile(kFixtures + "tune_b.mp3"), 1, 22050, 11025, {}},
        {"WAV", ReadFile(kFixtures + "tone.wav"), 1, 22050, 2205, WavSamples(kFixtures + "tone.wav")},
        {"stereo WAV", ReadFile(kFixtures + "stereo.wav"), 2, 44100, 4410, WavSamples(kFixtures + "stereo.wav")},
        {"scrambled WAV", ReadFile(kFixtures + "tone_xor.wav"), 1, 22050, 2205, WavSamples(kFixtures + "tone.wav")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto source = MakeTrackSource(Bytes(c.bytes), &error);
        ASSERT_NE(source, nullptr) << error;
        EXPECT_EQ(source->Format(), (platform::AudioFormat{c.channels, c.rate, 16}));
        EXPECT_EQ(source->Frames(), c.frames);
        const std::vector<int16_t> samples = ReadAll(*source);
        // Frames are per channel and samples are not: the stereo WAV tells 4410 frames and must
        // yield 8820 samples.
        EXPECT_EQ(int64_t(samples.size()), c.frames * c.channels);
        if (!c.samples.empty()) {
            EXPECT_EQ(samples, c.samples);
        }
    }
}

TEST(TrackSourceTest, EightBitWavIsWidenedAndSeeks) {
    TempFolder temp;
    ASSERT_TRUE(WriteCachedWav(*platform::AudioBuffer::Make({1, 8000, 8}, {128, 255, 0, 64}), temp / "eight.wav"));
    auto source = MakeTrackSource(Bytes(ReadFile(temp / "eight.wav")));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Format(), (platform::AudioFormat{1, 8000, 16}));
    // Unsigned 8-bit samples are centred on 128, so each becomes (byte - 128) * 256: 255 gives
    // 32512, 0 gives -32768 and 64 gives -16384.
    EXPECT_EQ(ReadAll(*source), (std::vector<int16_t>{0, 127 * 256, -128 * 256, -64 * 256}));
    // The source has just been read to its end, so this also shows that a seek brings it back.
    // Frame 2 is the byte 0.
    ASSERT_TRUE(source->Seek(2));
    int16_t one = 0;
    EXPECT_EQ(source->Read(&one, 1), 1);
    EXPECT_EQ(one, -128 * 256);
    // Four frames are numbered 0 to 3, so the length itself is already outside.
    EXPECT_FALSE(source->Seek(4));
}

TEST(TrackSourceTest, WhatNoDecoderTakesIsRefused) {
    std::string wav = ReadFile(kFixtures + "tone.wav");
    std::string float32 = wav;
    float32[20] = 3;  // the format tag of IEEE floats
    // The 2205 mono frames fill 4410 bytes at the end of the file; ten bytes less leaves the 4400
    // the message counts.
    std::string cut = wav.substr(0, wav.size() - 10);
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "is neither Ogg Vorbis, RIFF/WAVE nor MPEG audio"},
        {"text", "hello, music", "is neither Ogg Vorbis, RIFF/WAVE nor MPEG audio"},
        {"RIFF without WAVE", "RIFF\x04\x00\x00\x00AVI ", "is neither Ogg Vorbis, RIFF/WAVE nor MPEG audio"},
        {"float WAV", float32, "has format tag 3, expected 1 (PCM)"},
        {"cut WAV", cut, "has a \"data\" chunk of 4410 bytes, but 4400 follow"},
        {"broken Ogg", "OggS and nothing else", "holds no Ogg Vorbis stream"},
        {"ID3 tag only", Id3Tag(), "holds no MPEG audio frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The generic message is for bytes with no known signature. Once a signature has picked a
        // decoder, the message is about that format, as with "OggS" followed by text.
        EXPECT_EQ(MakeTrackSource(Bytes(c.bytes), &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
