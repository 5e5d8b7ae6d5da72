#pragma once
#include <memory>

#include "media/SoundInstance.h"
#include "platform/AudioMixer.h"

class DSoundManager;

// The attenuation, in hundredths of a decibel, that a volume factor stands for: 0 at 1.0, and
// -10000 (silence) below a factor of about 0.04 and for 0, negative factors and NaN.
int ToDirectSoundVolume(double volume);

// An instance as a voice of the mixer over the id's buffer, shared with the sound itself.
// Without a mixer or buffer it is silent and accepts every call.
class DSoundInstance final : public SoundInstance {
public:
    DSoundInstance(DSoundManager* manager, platform::AudioMixer* mixer, int soundId,
                   std::shared_ptr<const platform::AudioBuffer> source);
    ~DSoundInstance() override;
    DSoundInstance(const DSoundInstance&) = delete;
    DSoundInstance& operator=(const DSoundInstance&) = delete;

    void Release() override;
    void SetBaseVolume(double volume) override;
    void SetBasePan(int pan) override;
    void AdjustPitch(double steps) override;
    void SetVolume(double volume) override;
    void SetPan(int pan) override;
    bool Play(bool looping, bool autoRelease) override;
    void Stop() override;
    bool IsPlaying() override;
    bool IsReleased() override;
    double GetVolume() override { return m_volume; }

    int GetSoundId() const { return m_soundId; }
    // The mixer's voice; 0 for a silent instance.
    platform::AudioMixer::VoiceId GetVoice() const { return m_voice; }
    bool GetAutoRelease() const { return m_autoRelease; }
    void SetAutoRelease(bool autoRelease) { m_autoRelease = autoRelease; }
    // Follows the manager's master volume.
    void RefreshVolume();

private:
    void RefreshPan();

    DSoundManager* m_manager;
    platform::AudioMixer* m_mixer;
    platform::AudioMixer::VoiceId m_voice = 0;
    bool m_autoRelease = false;
    bool m_hasPlayed = false;
    bool m_released = false;
    int m_soundId;
    int m_basePan = 0;
    double m_baseVolume = 1.0;
    int m_pan = 0;
    double m_volume = 1.0;
    int m_defaultFrequency = 44100;
};
