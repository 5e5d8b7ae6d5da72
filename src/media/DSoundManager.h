#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CriticalSection.h"
#include "media/SoundManager.h"
#include "platform/AudioBuffer.h"

namespace platform {
class AudioMixer;
}

class DSoundInstance;

// The sound manager over the application's mixer. Loads come from the loading thread while the
// main thread plays, so the id tables and the instance slots are locked; decoding runs outside
// the lock.
class DSoundManager : public SoundManager {
public:
    // A null mixer is the no-device mode.
    explicit DSoundManager(platform::AudioMixer* mixer);
    ~DSoundManager() override;
    DSoundManager(const DSoundManager&) = delete;
    DSoundManager& operator=(const DSoundManager&) = delete;

    bool IsInitialized() override { return m_mixer != nullptr; }
    int FindSoundId(const std::string& path) override;
    bool LoadSound(int id, const std::string& path) override;
    void ReleaseSound(int id) override;
    void SetVolume(double volume) override;
    bool SetBaseVolume(int id, double volume) override;
    bool SetBasePan(int id, int pan) override;
    SoundInstance* GetSoundInstance(int id) override;
    SoundInstance* GetPlayingInstance(int id) override;
    void ReleaseAllSounds() override;
    void ReleaseAllInstances() override;
    double GetMixerVolume() override;
    void SetMixerVolume(double volume) override;
    void SetWindow(platform::WindowHandle window, bool windowed) override {}
    void StopAllSounds() override;
    void StopSound(int id) override;
    int GetFreeSoundId() override;
    int GetLoadedSoundCount() override;

    // The master volume.
    double GetVolume();
    // Where the decoded copy of a sound loaded from `path` is kept: "<per-user folder>cached/<path>.wav";
    // empty for a path that is absolute, has a drive letter or a ".." component.
    static std::string CachedCopyPath(const std::string& path);

private:
    // The whole chain: the cached copy (unless its source is newer), ".wav", ".ogg", ".au".
    std::shared_ptr<const platform::AudioBuffer> LoadFromFiles(const std::string& path);
    // An empty slot, or one whose instance has been released; -1 when none.
    int FindFreeInstanceSlotLocked();
    void StopInstancesLocked(int id);  // every id when negative

    platform::AudioMixer* m_mixer;
    CriticalSection m_lock;
    std::array<std::shared_ptr<const platform::AudioBuffer>, kSoundIds> m_buffers;
    std::array<std::string, kSoundIds> m_names;
    std::array<double, kSoundIds> m_baseVolumes;
    std::array<int, kSoundIds> m_basePans{};
    std::array<std::unique_ptr<DSoundInstance>, kInstanceSlots> m_instances;
    double m_masterVolume = 1.0;
    int64_t m_lastSweep = 0;
    // The master level kept without a mixer, so that what the player set reads back.
    int m_storedMixerGain;
};
