#pragma once
#include <memory>

#include "platform/Messages.h"

class SoundInstance;
struct SoundDefinition;

// The sound-effect mixer as the frame uses it. This form plays nothing: it keeps the volumes so
// that what the user set survives until the mixer exists.
class SoundManager {
public:
    virtual ~SoundManager() = default;
    virtual void SetVolume(double volume) { m_volume = volume; }
    double GetVolume() const { return m_volume; }
    virtual double GetMixerVolume() const { return m_mixerVolume; }
    virtual void SetMixerVolume(double volume) { m_mixerVolume = volume; }
    virtual void SetWindow(platform::WindowHandle window, bool windowed) {}
    virtual void StopSound(int soundId) {}
    virtual void StopAllSounds() {}
    virtual int GetSoundCount() const { return 0; }
    // True when the sound is loaded under the id. The silent mixer loads nothing, so every sound
    // registers as not loaded and is never asked to play.
    virtual bool LoadSound(int soundId, const SoundDefinition& definition) { return false; }
    virtual void ReleaseSound(int soundId) {}
    // A new instance of the sound, or null when there is no such sound (the silent mixer has none).
    virtual SoundInstance* GetSoundInstance(int soundId) { return nullptr; }
    // True while an instance of the sound plays (a script may wait for it to end).
    virtual bool IsSoundPlaying(int soundId) const { return false; }

private:
    double m_volume = 1.0;
    double m_mixerVolume = 1.0;
};

// Made with the main window, or with none when sound is off.
std::unique_ptr<SoundManager> MakeSoundManager(platform::WindowHandle window);
