/*
 * Gives the WAV, AU and Ogg readers small files and checks the format and samples they return, or
 * the exact message they refuse with. The files are fixtures or are built here the way the formats
 * nest: Fmt and Chunk make chunks, Riff wraps them, and Au makes a whole AU file. WAV cases run as
 * one parameterized test each, AU refusals as a loop in one test. A refused file gives null and a
 * message, a missing one null alone. The last test turns round and compares the cache writer's
 * output with these builders.
 */
#include "media/SoundReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "SoundRig.h"
#include "media/SoundFile.h"

namespace {

using platform::AudioFormat;

// Lowest byte first, in as many bytes as asked: Le(44100, 4) gives 44 AC 00 00. Higher bytes that
// do not fit are dropped.
std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// Highest byte first, as AU headers have it: 24 gives 00 00 00 18.
std::string Be(uint32_t value) {
    std::string out;
    for (int i = 3; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// The size is that of the body, and an odd body gets no pad byte: "junk" with "abc" takes 4 + 4 +
// 3 = 11 bytes.
std::string Chunk(const std::string& id, const std::string& body) { return id + Le(uint32_t(body.size()), 4) + body; }
// A chunk whose size field says something else than its body.
std::string Chunk(const std::string& id, uint32_t size, const std::string& body) { return id + Le(size, 4) + body; }

// Derives the two dependent fields: stereo 16-bit at 44100 Hz has frames of 2 * 16 / 8 = 4 bytes
// and 176400 bytes a second. The body is 16 bytes long.
std::string Fmt(int tag, int channels, int rate, int bits) {
    const int align = channels * bits / 8;
    return Chunk("fmt ", Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2));
}

// The size field counts "WAVE" and the chunks but not the 8 bytes before them, hence the 4.
std::string Riff(const std::string& chunks) { return "RIFF" + Le(uint32_t(chunks.size() + 4), 4) + "WAVE" + chunks; }

// The length is given because the literal holds zero bytes; without it the string would end after
// the first byte.
const std::string kFour = std::string("\x10\x00\x20\x00", 4);  // two 16-bit samples: 16, 32

// One file and what loading it must give. Refusals leave out format and dataBytes, and the test
// returns before it looks at them.
struct WavCase {
    const char* name;
    std::string bytes;
    std::string error;  // empty: loads
    AudioFormat format;
    size_t dataBytes;
};
// GoogleTest finds this by the type's namespace and prints the name in place of the struct's raw
// bytes.
void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

// The reader stops at the data chunk, so a later fmt is not seen and the default format applies.
// substr(8) strips the id and size from Fmt, to wrap its 16-byte body in a longer chunk. The limit
// on sample bytes comes before the check that they are all there: 0xFFFFFFF0 is reported as too
// many, 100 as more than the 4 that follow.
const WavCase kWavCases[] = {
    {"data before fmt plays as 22050 Hz mono 16-bit", Riff(Chunk("data", kFour) + Fmt(1, 2, 44100, 16)), "",
     {1, 22050, 16}, 4},
    {"stereo 8-bit", Riff(Fmt(1, 2, 11025, 8) + Chunk("data", kFour)), "", {2, 11025, 8}, 4},
    {"an odd chunk skipped with no pad byte", Riff(Fmt(1, 1, 8000, 16) + Chunk("junk", "abc") + Chunk("data", kFour)),
     "", {1, 8000, 16}, 4},
    {"fmt longer than 16 bytes", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16).substr(8) + "xx") + Chunk("data", kFour)),
     "", {1, 8000, 16}, 4},
    {"float refused", Riff(Fmt(3, 1, 44100, 32) + Chunk("data", kFour)),
     "LoadWav: 'x.wav' has format tag 3, expected 1 (PCM)"},
    {"short data refused", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", 100, kFour)),
     "LoadWav: 'x.wav' has a \"data\" chunk of 100 bytes, but 4 follow"},
    {"data size past 4 GiB of memory", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", 0xFFFFFFF0u, kFour)),
     "LoadWav: 'x.wav' has 4294967280 bytes of samples, at most 268435455 are played"},
    {"fmt under 16 bytes", Riff(Chunk("fmt ", Le(1, 2) + Le(1, 2) + Le(22050, 4)) + Chunk("data", kFour)),
     "LoadWav: 'x.wav' has a \"fmt \" chunk of 8 bytes, expected at least 16"},
    {"no channels", Riff(Fmt(1, 0, 22050, 16) + Chunk("data", kFour)),
     "LoadWav: 'x.wav' has 0 channels, expected 1 or 2"},
    {"three channels", Riff(Fmt(1, 3, 22050, 16) + Chunk("data", kFour)),
     "LoadWav: 'x.wav' has 3 channels, expected 1 or 2"},
    {"rate 0", Riff(Fmt(1, 1, 0, 16) + Chunk("data", kFour)), "LoadWav: 'x.wav' has 0 Hz, expected 100 to 200000"},
    {"12 bits", Riff(Fmt(1, 1, 22050, 12) + Chunk("data", kFour)),
     "LoadWav: 'x.wav' has 12 bits a sample, expected 8 or 16"},
    {"less than a frame", Riff(Fmt(1, 2, 22050, 16) + Chunk("data", "ab")),
     "LoadWav: 'x.wav' holds no whole sample frame"},
    {"a chunk past the end", Riff(Fmt(1, 1, 22050, 16) + Chunk("LIST", 500, "abcd")),
     "LoadWav: 'x.wav' has a chunk \"LIST\" of 500 bytes, past which no \"data\" chunk follows"},
    {"no data chunk", Riff(Fmt(1, 1, 22050, 16)),
     "LoadWav: 'x.wav' has a chunk \"fmt \" of 16 bytes, past which no \"data\" chunk follows"},
    {"nothing after the header", Riff(""), "LoadWav: 'x.wav' ends before its \"data\" chunk"},
    {"a cut chunk header", Riff("dat"), "LoadWav: 'x.wav' ends inside a chunk header"},
    {"a cut fmt chunk", Riff(Chunk("fmt ", 16, Le(1, 2))), "LoadWav: 'x.wav' ends inside its \"fmt \" chunk"},
    {"not RIFF", "RIFX" + Riff(Chunk("data", kFour)).substr(4), "LoadWav: 'x.wav' is not a RIFF/WAVE file"},
    {"empty file", "", "LoadWav: 'x.wav' is not a RIFF/WAVE file"},
};

class WavReaderTest : public testing::TestWithParam<WavCase> {};

TEST_P(WavReaderTest, LoadsOrSaysWhy) {
    const WavCase& c = GetParam();
    SoundRig rig;
    rig.Put("x.wav", c.bytes);
    std::string error;
    auto buffer = LoadWav("x.wav", &error);
    // Compared for files that load too: success must leave the message empty.
    EXPECT_EQ(error, c.error);
    // Null exactly when a message is expected. It ends the test on a mismatch, so the buffer is
    // not used when it is null.
    ASSERT_EQ(buffer != nullptr, c.error.empty());
    if (!buffer) return;
    EXPECT_EQ(buffer->Format(), c.format);
    EXPECT_EQ(buffer->Bytes().size(), c.dataBytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, WavReaderTest, testing::ValuesIn(kWavCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores: "stereo
                             // 8-bit" becomes "stereo_8_bit". Names in the table must still differ
                             // after this, since GoogleTest refuses duplicates.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(SoundReadersTest, MissingFileIsNoError) {
    SoundRig rig;
    // Shared by the three calls, so a message from one of them would show at the end. Callers can
    // thus tell an absent file from a bad one.
    std::string error;
    EXPECT_EQ(LoadWav("none.wav", &error), nullptr);
    EXPECT_EQ(LoadOgg("none.ogg", &error), nullptr);
    EXPECT_EQ(LoadAu("none.au", &error), nullptr);
    EXPECT_EQ(error, "");
}

// "dep " names a file whose write time must still be the one stored.
TEST(SoundReadersTest, DependencyMustMatchTheWriteTime) {
    SoundRig rig;
    rig.Put("source.ogg", "x");
    const uint64_t written = GetFileWriteTime("source.ogg");
    // 0 is the time of a missing file, so a real one must have another.
    ASSERT_NE(written, 0u);
    // The chunk holds the name's length in 2 bytes, the name, and the 64-bit time as two 32-bit
    // halves, the low one first.
    auto withDependency = [](const std::string& name, uint64_t time) {
        return Riff(Fmt(1, 1, 22050, 16) +
                    Chunk("dep ", Le(uint32_t(name.size()), 2) + name + Le(uint32_t(time), 4) + Le(uint32_t(time >> 32), 4)) +
                    Chunk("data", kFour));
    };
    rig.Put("same.wav", withDependency("source.ogg", written));
    // Off by one is enough: the times must be equal, it is not a question of which is newer.
    rig.Put("changed.wav", withDependency("source.ogg", written + 1));
    rig.Put("gone.wav", withDependency("missing.ogg", 0));
    std::string error;
    EXPECT_NE(LoadWav("same.wav", &error), nullptr) << error;
    EXPECT_NE(LoadWav("gone.wav", &error), nullptr) << "a missing file counts as time 0";
    EXPECT_EQ(LoadWav("changed.wav", &error), nullptr);
    EXPECT_EQ(error, "LoadWav: 'changed.wav' depends on 'source.ogg' as written at " + std::to_string(written + 1) +
                         ", which now has " + std::to_string(written));
}

TEST(SoundReadersTest, XorKeyUnscramblesTheSamples) {
    SoundRig rig;
    auto plain = LoadWav(kMediaFixtures + "tone.wav");
    auto scrambled = LoadWav(kMediaFixtures + "tone_xor.wav");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(scrambled, nullptr);
    // The same tone in both files, so after loading no byte may differ.
    EXPECT_EQ(scrambled->Bytes(), plain->Bytes());
    EXPECT_EQ(plain->Frames(), 2205);

    rig.Put("empty_key.wav", Riff(Fmt(1, 1, 22050, 16) + Chunk("xor ", "") + Chunk("data", kFour)));
    auto unkeyed = LoadWav("empty_key.wav");
    ASSERT_NE(unkeyed, nullptr);
    EXPECT_EQ(std::string(unkeyed->Bytes().begin(), unkeyed->Bytes().end()), kFour) << "an empty key is none";
}

TEST(SoundReadersTest, MuLawBytes) {
    // Bytes are stored inverted, with the top bit set for positive samples. The values fit ((m * 8
    // + 128) << e) - 128, where e is the upper three and m the lower four of the remaining bits.
    // 0xC0 inverts to 0x3F, so e is 3, m is 15, and the sample is 248 * 8 - 128 = 1856. Zero has
    // two codes, 0xFF and 0x7F.
    const std::pair<int, int> cases[] = {{255, 0},      {240, 120},     {0x80, 31616}, {0x00, -31616},
                                         {0x70, -120},  {0x7F, 0},      {0x81, 30592}, {0xC0, 1856},
                                         {0x90, 15744}, {0xA0, 7808}};
    for (const auto& [byte, sample] : cases) EXPECT_EQ(DecodeMuLaw(uint8_t(byte)), sample) << byte;
}

// The default size is a marker for the true length of the data, which leaves 0xFFFFFFFF free to be
// written as AU's "unknown size". The header is six 4-byte fields, 24 bytes. Another offset
// changes only the field, not where the data lies.
std::string Au(uint32_t encoding, uint32_t rate, uint32_t channels, const std::string& data,
               uint32_t size = 0xFFFFFFFEu, uint32_t offset = 24) {
    return ".snd" + Be(offset) + Be(size == 0xFFFFFFFEu ? uint32_t(data.size()) : size) + Be(encoding) + Be(rate) +
           Be(channels) + data;
}

TEST(SoundReadersTest, AuEncodings) {
    SoundRig rig;
    // Signed 8-bit in the file, unsigned in the buffer: the sign bit flips.
    rig.Put("linear.au", Au(2, 8000, 1, std::string("\x00\x7F\x80\xFF", 4)));
    auto linear = LoadAu("linear.au");
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->Format(), (AudioFormat{1, 8000, 8}));
    EXPECT_EQ(linear->Bytes(), (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F}));

    // Each mu-law byte becomes a 16-bit sample, so 4 bytes in two channels give 2 frames of 4
    // bytes.
    rig.Put("mulaw.au", Au(1, 8000, 2, std::string("\xFF\xF0\x80\x00", 4)));
    auto mulaw = LoadAu("mulaw.au");
    ASSERT_NE(mulaw, nullptr);
    EXPECT_EQ(mulaw->Format(), (AudioFormat{2, 8000, 16}));
    std::vector<int16_t> samples(4);
    std::memcpy(samples.data(), mulaw->Bytes().data(), 8);
    EXPECT_EQ(samples, (std::vector<int16_t>{0, 120, 31616, -31616}));

    // The generator's tone, mu-law coded, comes back close to the plain one.
    auto tone = LoadAu(kMediaFixtures + "tone.au");
    auto plain = LoadWav(kMediaFixtures + "tone.wav");
    ASSERT_NE(tone, nullptr);
    // Only format and size are compared, since mu-law is lossy and the samples differ a little.
    EXPECT_EQ(tone->Format(), plain->Format());
    EXPECT_EQ(tone->Bytes().size(), plain->Bytes().size());
}

TEST(SoundReadersTest, AuRefusals) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // The 28 bytes in the messages are the 24 of the header and the 4 of "abcd". The cut header
    // keeps 12 of its 24 bytes, and the last case only swaps the first four.
    const Case cases[] = {
        {"16-bit linear", Au(3, 8000, 1, "abcd"), "has encoding 3, expected 1 (mu-law) or 2 (8-bit linear)"},
        {"unknown size", Au(1, 8000, 1, "abcd", 0xFFFFFFFFu), "does not tell its data size"},
        {"size past the end", Au(1, 8000, 1, "abcd", 5), "has 5 bytes of data at offset 24, past the end of its 28 bytes"},
        {"offset past the end", Au(1, 8000, 1, "abcd", 4, 1000),
         "has 4 bytes of data at offset 1000, past the end of its 28 bytes"},
        {"no channels", Au(1, 8000, 0, "abcd"), "has 0 channels, expected 1 or 2"},
        {"rate 0", Au(2, 0, 1, "abcd"), "has 0 Hz, expected 100 to 200000"},
        {"cut header", Au(1, 8000, 1, "").substr(0, 12), "ends inside its header"},
        {"not AU", "RIFF" + Au(1, 8000, 1, "abcd").substr(4), "is not a Sun AU file"},
    };
    SoundRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so the file name in the messages stays the same.
        rig.Put("x.au", c.bytes);
        std::string error;
        EXPECT_EQ(LoadAu("x.au", &error), nullptr);
        EXPECT_EQ(error, std::string("LoadAu: 'x.au' ") + c.error);
    }
}

TEST(SoundReadersTest, OggDecodesWhole) {
    SoundRig rig;
    auto ogg = LoadOgg(kMediaFixtures + "tone.ogg");
    auto plain = LoadWav(kMediaFixtures + "tone.wav");
    ASSERT_NE(ogg, nullptr);
    EXPECT_EQ(ogg->Format(), (AudioFormat{1, 22050, 16}));
    EXPECT_EQ(ogg->Frames(), 2205);
    std::vector<int16_t> decoded(2205), original(2205);
    // 2205 frames of 2 bytes.
    std::memcpy(decoded.data(), ogg->Bytes().data(), 4410);
    std::memcpy(original.data(), plain->Bytes().data(), 4410);
    // Vorbis is lossy, so the bytes cannot match. The level may differ by 5 percent, but the
    // pitch, counted in zero crossings, must be the same.
    EXPECT_NEAR(audio_test::Rms(decoded), audio_test::Rms(original), audio_test::Rms(original) * 0.05);
    EXPECT_EQ(audio_test::RisingZeroCrossings(decoded), audio_test::RisingZeroCrossings(original));

    // Starts with the signature of an Ogg page, so looking at the first four bytes alone would not
    // refuse it.
    rig.Put("text.ogg", "OggS is how it starts, but this is text");
    std::string error;
    EXPECT_EQ(LoadOgg("text.ogg", &error), nullptr);
    EXPECT_EQ(error, "LoadOgg: 'text.ogg' is not an Ogg Vorbis stream");
}

TEST(SoundReadersTest, CachedWavHasThePlainHeader) {
    SoundRig rig;
    auto buffer = platform::AudioBuffer::Make({2, 11025, 8}, {1, 2, 3, 4, 5, 6});
    // The writer has to create the folders on the way.
    ASSERT_TRUE(WriteCachedWav(*buffer, rig.data + "cached/a/b.wav"));
    EXPECT_EQ(ReadFile(rig.data + "cached/a/b.wav"),
              Riff(Fmt(1, 2, 11025, 8) + Chunk("data", std::string("\1\2\3\4\5\6", 6))));
    // CachedCopyPath returns an empty path for a sound that gets no copy, and writing to it fails
    // quietly.
    EXPECT_FALSE(WriteCachedWav(*buffer, ""));
}

}  // namespace
