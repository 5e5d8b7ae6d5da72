#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AudioBuffer.h"
#include "platform/AudioOutput.h"

namespace platform {

// Volumes and pans in hundredths of a decibel.
constexpr int kSilentMillibels = -10000;
constexpr int kMaxPan = 10000;
constexpr int kMinVoiceFrequency = 100;
constexpr int kMaxVoiceFrequency = 100000;
constexpr int kMaxMasterGain = 65535;

// The factor of an attenuation: 10^(mB / 2000), and exactly 0 at -10000 and below.
float MillibelsToGain(int millibels);

// Plays voices over buffers into one output. Every call is safe from the main, loading and
// audio threads; the output renders under the same lock, so what a call changes is heard whole.
class AudioMixer final : private AudioRenderer {
public:
    using VoiceId = uint32_t;  // 0 is never a voice

    // Starts the output at once; it stops before the mixer goes.
    explicit AudioMixer(std::unique_ptr<AudioOutput> output);
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // A stopped voice at the start of the buffer, at full volume, centred, at the buffer's own
    // rate; 0 for a null buffer.
    VoiceId CreateVoice(std::shared_ptr<const AudioBuffer> buffer);
    void DestroyVoice(VoiceId voice);

    // From where the voice stands. False for an unknown voice.
    bool Play(VoiceId voice, bool loop);
    // Keeps the position.
    void Stop(VoiceId voice);
    void Rewind(VoiceId voice);
    bool IsPlaying(VoiceId voice);

    // -10000 (silent) to 0; values outside are clamped.
    void SetVolume(VoiceId voice, int millibels);
    int GetVolume(VoiceId voice);
    // Attenuation of the other side: positive values quieten the left, negative the right;
    // clamped to +-10000. A mono voice sounds on both sides.
    void SetPan(VoiceId voice, int pan);
    int GetPan(VoiceId voice);
    // Clamped to 100..100000 Hz; resampled linearly to the output rate.
    void SetFrequency(VoiceId voice, int hz);
    // 0 for an unknown voice.
    int GetFrequency(VoiceId voice);

    // 0..65535 over everything the mixer plays: the stand-in for the system's wave-out volume.
    void SetMasterGain(int gain);
    int GetMasterGain();
    // Voices made and not yet destroyed.
    int GetVoiceCount();

private:
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const AudioBuffer> buffer;
        uint64_t position = 0;  // frames, 32.32 fixed point
        uint64_t step = 0;      // frames a output frame, 32.32
        int frequency = 0;
        int volume = 0;
        int pan = 0;
        float gainLeft = 1.0f;
        float gainRight = 1.0f;
        bool playing = false;
        bool looping = false;
    };

    void Render(int16_t* samples, int frames) override;
    void Skip(int64_t frames) override;

    Voice* FindLocked(VoiceId voice);
    // Under the lock, after the output has caught up; false for an unknown voice.
    template <class Change>
    bool ChangeVoice(VoiceId voice, Change change);
    int ReadVoice(VoiceId voice, int Voice::*field);
    static void UpdateGains(Voice& voice);
    static void MixVoice(Voice& voice, float* mix, int frames);

    std::unique_ptr<AudioOutput> m_output;
    std::mutex m_lock;
    std::vector<Voice> m_voices;
    VoiceId m_nextId = 1;
    int m_masterGain = kMaxMasterGain;
    std::vector<float> m_mix;  // the render scratch, used under the lock
};

}  // namespace platform
