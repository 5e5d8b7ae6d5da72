#pragma once
// Tones in, measurements out: what the audio tests build buffers from and read output with.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/AudioBuffer.h"

namespace audio_test {

inline std::vector<int16_t> Sine(int rate, double hz, int frames, double amplitude = 16000.0) {
    std::vector<int16_t> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = int16_t(std::lround(amplitude * std::sin(2 * 3.14159265358979323846 * hz * i / rate)));
    return samples;
}

inline std::shared_ptr<const platform::AudioBuffer> Pcm16(const std::vector<int16_t>& samples, int rate,
                                                          int channels = 1) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return platform::AudioBuffer::Make({channels, rate, 16}, std::move(bytes));
}

// One channel of interleaved stereo, from frame `first` for `count` frames (to the end when -1).
inline std::vector<int16_t> Channel(const std::vector<int16_t>& stereo, int channel, size_t first = 0,
                                    long count = -1) {
    std::vector<int16_t> out;
    for (size_t i = first; i < stereo.size() / 2 && (count < 0 || out.size() < size_t(count)); ++i)
        out.push_back(stereo[2 * i + channel]);
    return out;
}

inline double Rms(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return std::sqrt(sum / samples.size());
}

// Sign changes from negative to non-negative: one a period of a tone.
inline int RisingZeroCrossings(const std::vector<int16_t>& samples) {
    int count = 0;
    for (size_t i = 1; i < samples.size(); ++i) count += samples[i - 1] < 0 && samples[i] >= 0;
    return count;
}

inline bool AllSilent(const std::vector<int16_t>& samples) {
    for (int16_t s : samples)
        if (s != 0) return false;
    return true;
}

}  // namespace audio_test
