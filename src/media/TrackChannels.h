#pragma once
#include <cstdint>
#include <memory>

#include "platform/AudioStream.h"

namespace platform {
class AudioMixer;
}

// The channel calls the music interface makes, one a call, so that a test can record them.
class TrackChannels {
public:
    using Channel = uint32_t;  // 0 is never a channel
    static constexpr int kStopped = 0;
    static constexpr int kPlaying = 1;
    static constexpr int kPaused = 3;

    virtual ~TrackChannels() = default;
    // 0 when the source cannot be played; it is then freed.
    virtual Channel CreateStream(std::unique_ptr<platform::AudioStreamSource> source) = 0;
    // The stream and its source.
    virtual void FreeStream(Channel channel) = 0;
    // A factor over every stream.
    virtual void SetGlobalStreamVolume(double volume) = 0;
    virtual void Stop(Channel channel) = 0;
    virtual void Play(Channel channel, bool restart) = 0;
    virtual void Pause(Channel channel) = 0;
    virtual void SetLoop(Channel channel, bool loop) = 0;
    virtual void SetVolume(Channel channel, double volume) = 0;
    // In bytes of the decoded 16-bit audio.
    virtual void SetPosition(Channel channel, int64_t bytes) = 0;
    // kStopped, kPlaying or kPaused.
    virtual int IsActive(Channel channel) = 0;
};

// Streams of the mixer, which must outlive the channels.
std::unique_ptr<TrackChannels> MakeMixerTrackChannels(platform::AudioMixer& mixer);
