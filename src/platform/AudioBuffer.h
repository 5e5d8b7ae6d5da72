#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// How the samples of a buffer are laid out: 1 or 2 interleaved channels of unsigned 8-bit or
// signed 16-bit (little-endian) samples.
struct AudioFormat {
    int channels = 1;
    int rate = 22050;
    int bits = 16;

    int BlockAlign() const { return channels * bits / 8; }
    bool operator==(const AudioFormat&) const = default;
};

constexpr int kMinBufferRate = 100;
constexpr int kMaxBufferRate = 200000;
// The largest buffer the mixer takes, in bytes. Readers check sizes from files against it
// before they allocate anything.
constexpr uint32_t kMaxAudioBufferBytes = 0x0FFFFFFF;

// Empty when the format is one the mixer plays; otherwise why not, for the reader's error.
std::string CheckAudioFormat(const AudioFormat& format);

// Immutable PCM, shared by reference count between the sound that loaded it and every voice
// playing it, so a sound released while a voice plays it stays whole until the voice goes.
class AudioBuffer {
public:
    // Null when the format is refused, the data hold no whole frame or exceed
    // kMaxAudioBufferBytes. A trailing part of a frame is kept but never played.
    static std::shared_ptr<const AudioBuffer> Make(const AudioFormat& format, std::vector<uint8_t> bytes);

    const AudioFormat& Format() const { return m_format; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    int64_t Frames() const { return m_frames; }

private:
    AudioBuffer(const AudioFormat& format, std::vector<uint8_t> bytes);

    AudioFormat m_format;
    std::vector<uint8_t> m_bytes;
    int64_t m_frames;
};

}  // namespace platform
