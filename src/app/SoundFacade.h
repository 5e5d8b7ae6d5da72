#pragma once
#include <map>
#include <memory>
#include <string>

#include "core/CriticalSection.h"

class SoundManager;
class TrackInterface;

// The application's sound: the effect mixer and the music interface it owns, the effect volume,
// the named group volumes and the nested mute that decides what the two devices hear. Calls made
// before the devices exist are stored and reach them once they do.
class SoundFacade {
public:
    static constexpr double kDefaultVolume = 0.85;

    SoundFacade();
    ~SoundFacade();

    void SetSoundManager(std::unique_ptr<SoundManager> manager);
    void SetTrackInterface(std::unique_ptr<TrackInterface> tracks);
    SoundManager* GetSoundManager() const { return m_soundManager.get(); }
    TrackInterface* GetTrackInterface() const { return m_trackInterface.get(); }
    // The music interface goes before the mixer.
    void ReleaseDevices();
    // A new music interface hears every stored group volume.
    void ApplyNamedVolumes();

    // Sound ids of -1 (not loaded) and calls before the devices exist do nothing.
    void PlaySoundById(int soundId, int pan);
    void PlaySoundById(int soundId);
    void PlayTrack(int trackId, int position, bool loop);

    double GetMixerVolume() const;
    // 0.0 for a group that was never entered.
    double GetNamedVolume(const std::wstring& name) const;
    std::map<std::wstring, double> GetNamedVolumes() const;
    double GetSfxVolume() const;
    bool IsMuted() const;
    int GetMuteCount() const;  // mutes nest
    // Also remembered as the effect volume.
    void SetMixerVolume(double volume);
    // Enters an unknown group at the default volume; a known one keeps its own.
    void EnsureNamedVolume(const std::wstring& name);
    void SetNamedVolume(const std::wstring& name, double volume);
    void SetSfxVolume(double volume);
    // Kept for the mixer made later, as "settings.xml" gives it.
    void StoreSfxVolume(double volume);
    // Mute and unmute nest; the stored volumes stay as they are, only the devices hear silence.
    void Mute();
    void Unmute();

private:
    std::unique_ptr<SoundManager> m_soundManager;
    std::unique_ptr<TrackInterface> m_trackInterface;
    double m_sfxVolume = kDefaultVolume;
    int m_muteCount = 0;
    std::map<std::wstring, double> m_namedVolumes;
    // The asset pass enters music groups from the loading thread while the window logic mutes and
    // unmutes on the main thread: the volumes, the mute count and what the devices get go together.
    mutable CriticalSection m_lock;
};
