#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"

// A sound file's bytes behind a cursor: a file read through the sound-file functions, or a whole
// file in memory.
class SoundBytes {
public:
    virtual ~SoundBytes() = default;
    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    // False, staying put, outside 0..Size().
    virtual bool SeekTo(int64_t position) = 0;
    // All `count` bytes or false.
    virtual bool Bytes(void* out, size_t count) = 0;

    int64_t Remaining() const;
    bool Tag(char (&tag)[5]);
    bool Little(uint32_t& value, int bytes);
    bool Big32(uint32_t& value);
};

// What the chunks of a RIFF/WAVE file say about its samples.
struct WavLayout {
    platform::AudioFormat format{1, 22050, 16};
    std::vector<uint8_t> key;  // "xor ": XORed over the samples, repeated; empty for none
    uint32_t dataLength = 0;
};

// Walks the chunks up to "data" and checks what they say against the file, leaving the cursor at
// the first sample. Empty when the file is played, else why not. "dep " names a file whose write
// time must match the one stored; chunks are read without a pad byte after odd sizes.
std::string ReadWavLayout(SoundBytes& in, WavLayout& layout);

// Empty when samples of `bytes` bytes in this format are played, else why not.
std::string CheckSoundDataSize(const platform::AudioFormat& format, uint64_t bytes);
