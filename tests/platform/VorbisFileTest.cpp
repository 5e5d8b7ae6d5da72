/*
 * A fixture is decoded through VorbisFile with C stdio behind its callbacks, and the closes are
 * counted to tell who owns the source. After a successful Open the decoder closes the FILE on
 * Clear; after a refused one the caller still has to. Both tests share the counter, so each resets
 * it first.
 */
#include "platform/VorbisFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kTone = std::string(CORVANE_FIXTURES) + "/media/tone.ogg";

// stdio behind the decoder's callbacks, counting the closes.
int gCloses = 0;
const platform::VorbisCallbacks kStdio{
    [](void* buffer, size_t size, size_t count, void* f) { return std::fread(buffer, size, count, (FILE*)f); },
    [](void* f, int64_t offset, int origin) { return std::fseek((FILE*)f, long(offset), origin); },
    [](void* f) {
        ++gCloses;
        return std::fclose((FILE*)f);
    },
    [](void* f) { return std::ftell((FILE*)f); },
};

TEST(VorbisFileTest, DecodesTheWholeStreamThenClosesTheSource) {
    gCloses = 0;
    platform::VorbisFile vorbis;
    FILE* f = std::fopen(kTone.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(vorbis.Open(f, kStdio));
    EXPECT_EQ(vorbis.Channels(), 1);
    EXPECT_EQ(vorbis.Rate(), 22050);
    EXPECT_EQ(vorbis.TotalFrames(), 2205);
    std::vector<char> pcm;
    char block[1000];
    // Zero ends the loop but a negative result would not, so the assertion stops it before the
    // insert takes a negative length.
    while (long n = vorbis.Read(block, sizeof block)) {
        ASSERT_GT(n, 0);
        pcm.insert(pcm.end(), block, block + n);
    }
    // One channel of 16-bit samples: 2205 frames of 2 bytes are 4410 bytes.
    EXPECT_EQ(pcm.size(), 2205u * 2);
    vorbis.Clear();
    EXPECT_EQ(gCloses, 1);
    vorbis.Clear();
    EXPECT_EQ(gCloses, 1) << "cleared once";
}

TEST(VorbisFileTest, RefusedSourceStaysTheCallers) {
    gCloses = 0;
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("OggS but not really a stream", f);
    std::rewind(f);
    {
        // The inner scope runs the destructor before the closes are counted.
        platform::VorbisFile vorbis;
        EXPECT_FALSE(vorbis.Open(f, kStdio));
        EXPECT_EQ(vorbis.Channels(), 0);
        EXPECT_EQ(vorbis.Read(nullptr, 10), 0);
    }
    EXPECT_EQ(gCloses, 0);
    std::fclose(f);
}

}  // namespace
