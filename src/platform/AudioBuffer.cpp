/*
 * Checks PCM formats against what the mixer plays and wraps samples that pass in shared, immutable
 * buffers. Make is the way in, as the private constructor divides by the frame size and relies on
 * the checks made there.
 */
#include "platform/AudioBuffer.h"

namespace platform {

std::string CheckAudioFormat(const AudioFormat& format) {
    if (format.channels != 1 && format.channels != 2)
        return std::to_string(format.channels) + " channels, expected 1 or 2";
    if (format.bits != 8 && format.bits != 16)
        return std::to_string(format.bits) + " bits a sample, expected 8 or 16";
    if (format.rate < kMinBufferRate || format.rate > kMaxBufferRate)
        return std::to_string(format.rate) + " Hz, expected " + std::to_string(kMinBufferRate) + " to " +
               std::to_string(kMaxBufferRate);
    return std::string();
}

std::shared_ptr<const AudioBuffer> AudioBuffer::Make(const AudioFormat& format, std::vector<uint8_t> bytes) {
    if (!CheckAudioFormat(format).empty()) return nullptr;
    if (bytes.size() < static_cast<size_t>(format.BlockAlign()) || bytes.size() > kMaxAudioBufferBytes)
        return nullptr;
    return std::shared_ptr<const AudioBuffer>(new AudioBuffer(format, std::move(bytes)));
}

// The count rounds down: 10 bytes of 16-bit stereo make 2 frames. It reads m_bytes, which must
// stay declared ahead of m_frames.
AudioBuffer::AudioBuffer(const AudioFormat& format, std::vector<uint8_t> bytes)
    : m_format(format), m_bytes(std::move(bytes)), m_frames(int64_t(m_bytes.size()) / format.BlockAlign()) {}

}  // namespace platform
