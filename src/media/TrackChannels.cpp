/*
 * Carries each channel call to the matching stream call of the mixer, narrowing volumes to float
 * on the way. It keeps no state beyond the mixer reference: a channel is the mixer's own stream
 * number, and playing state, loop flag and position are all left to the mixer.
 */
#include "media/TrackChannels.h"

#include "platform/AudioMixer.h"

namespace {

class MixerTrackChannels final : public TrackChannels {
public:
    explicit MixerTrackChannels(platform::AudioMixer& mixer) : m_mixer(mixer) {}

    Channel CreateStream(std::unique_ptr<platform::AudioStreamSource> source) override {
        return m_mixer.CreateStream(std::move(source));
    }
    void FreeStream(Channel channel) override { m_mixer.DestroyStream(channel); }
    void SetGlobalStreamVolume(double volume) override { m_mixer.SetStreamGlobalVolume(float(volume)); }
    void Stop(Channel channel) override { m_mixer.StopStream(channel); }
    void Play(Channel channel, bool restart) override { m_mixer.PlayStream(channel, restart); }
    void Pause(Channel channel) override { m_mixer.PauseStream(channel); }
    void SetLoop(Channel channel, bool loop) override { m_mixer.SetStreamLoop(channel, loop); }
    void SetVolume(Channel channel, double volume) override { m_mixer.SetStreamVolume(channel, float(volume)); }
    void SetPosition(Channel channel, int64_t bytes) override { m_mixer.SetStreamPosition(channel, bytes); }
    // The mixer's state goes out as a bare number, so its values have to agree with kStopped,
    // kPlaying and kPaused.
    int IsActive(Channel channel) override { return int(m_mixer.GetStreamState(channel)); }

private:
    platform::AudioMixer& m_mixer;
};

}  // namespace

std::unique_ptr<TrackChannels> MakeMixerTrackChannels(platform::AudioMixer& mixer) {
    return std::make_unique<MixerTrackChannels>(mixer);
}
