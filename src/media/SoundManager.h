#pragma once
#include <memory>
#include <string>

#include "platform/Messages.h"

namespace platform {
class AudioMixer;
}

class SoundInstance;

// The sound effects of the program by id (0 to 1023), and their playing instances. Paths carry
// no extension: the manager finds the file.
class SoundManager {
public:
    static constexpr int kSoundIds = 1024;
    static constexpr int kInstanceSlots = 32;

    virtual ~SoundManager() = default;
    // True when there is a device to play on.
    virtual bool IsInitialized() = 0;
    // The id loaded from the path, else a newly loaded one; -1 when no id is free or the load fails.
    virtual int FindSoundId(const std::string& path) = 0;
    // Frees the id first. Without a device, true with nothing loaded.
    virtual bool LoadSound(int id, const std::string& path) = 0;
    // Ids outside 0-1023 are ignored.
    virtual void ReleaseSound(int id) = 0;
    // The master volume over every instance.
    virtual void SetVolume(double volume) = 0;
    // What every new instance of the id starts with.
    virtual bool SetBaseVolume(int id, double volume) = 0;
    virtual bool SetBasePan(int id, int pan) = 0;
    // A new instance owned by the manager (end its use with Release), or null when the id has no
    // sound or all 32 slots are busy.
    virtual SoundInstance* GetSoundInstance(int id) = 0;
    // The first instance of the id that plays; null once the sound has finished.
    virtual SoundInstance* GetPlayingInstance(int id) = 0;
    // Frees every sound; the names stay recorded.
    virtual void ReleaseAllSounds() = 0;
    // Deletes every instance at once: pointers callers still hold become invalid.
    virtual void ReleaseAllInstances() = 0;
    // The output's master level, 0 to 1: the stand-in for the system's wave-out volume.
    virtual double GetMixerVolume() = 0;
    virtual void SetMixerVolume(double volume) = 0;
    virtual void SetWindow(platform::WindowHandle window, bool windowed) = 0;
    // Stops instances but leaves their auto-release as it was, so they are still recycled.
    virtual void StopAllSounds() = 0;
    virtual void StopSound(int id) = 0;
    // The lowest id without a sound; -1 when all are in use.
    virtual int GetFreeSoundId() = 0;
    virtual int GetLoadedSoundCount() = 0;
};

// Over the application's mixer; with none, sounds "load" without loading and every instance is
// silent.
std::unique_ptr<SoundManager> MakeSoundManager(platform::AudioMixer* mixer);
