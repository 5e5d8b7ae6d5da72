/*
 * Keeps the wanted volumes apart from what the devices are told, so a mute can silence them and
 * the last unmute can restore them. The volume setters store first and pass the value on only if
 * the device exists; ApplyNamedVolumes and SetSfxVolume replay stored values to a device made
 * later. The volumes and the mute count share m_lock, and methods call each other while holding
 * it, so the lock must be reentrant.
 */
#include "app/SoundFacade.h"

#include "media/SoundInstance.h"
#include "media/SoundManager.h"
#include "media/TrackInterface.h"

SoundFacade::SoundFacade() = default;
SoundFacade::~SoundFacade() = default;

void SoundFacade::SetSoundManager(std::unique_ptr<SoundManager> manager) { m_soundManager = std::move(manager); }
void SoundFacade::SetTrackInterface(std::unique_ptr<TrackInterface> tracks) { m_trackInterface = std::move(tracks); }

void SoundFacade::ReleaseDevices() {
    m_trackInterface.reset();
    m_soundManager.reset();
}

// The music interface must be set before this call; the pointer is not tested here.
void SoundFacade::ApplyNamedVolumes() {
    CriticalSectionGuard guard(m_lock);
    for (const auto& [name, volume] : m_namedVolumes) m_trackInterface->SetGroupVolume(name, IsMuted() ? 0.0 : volume);
}

void SoundFacade::PlaySoundById(int soundId, int pan) {
    if (soundId < 0 || !m_soundManager) return;
    SoundInstance* instance = m_soundManager->GetSoundInstance(soundId);
    if (!instance) return;
    instance->SetPan(pan);
    instance->Play(false, true);
}

void SoundFacade::PlaySoundById(int soundId) {
    if (soundId < 0 || !m_soundManager) return;
    SoundInstance* instance = m_soundManager->GetSoundInstance(soundId);
    if (instance) instance->Play(false, true);
}

void SoundFacade::PlayTrack(int trackId, int position, bool loop) {
    if (trackId < 0 || !m_trackInterface) return;
    m_trackInterface->PlayTrack(trackId, position, loop);
}

// Asks the device, unlike GetSfxVolume, so without a mixer this is 0.0 even while 0.85 is stored.
double SoundFacade::GetMixerVolume() const { return m_soundManager ? m_soundManager->GetMixerVolume() : 0.0; }

double SoundFacade::GetNamedVolume(const std::wstring& name) const {
    CriticalSectionGuard guard(m_lock);
    auto it = m_namedVolumes.find(name);
    return it == m_namedVolumes.end() ? 0.0 : it->second;
}

std::map<std::wstring, double> SoundFacade::GetNamedVolumes() const {
    CriticalSectionGuard guard(m_lock);
    return m_namedVolumes;
}

double SoundFacade::GetSfxVolume() const {
    CriticalSectionGuard guard(m_lock);
    return m_sfxVolume;
}

bool SoundFacade::IsMuted() const { return GetMuteCount() > 0; }

int SoundFacade::GetMuteCount() const {
    CriticalSectionGuard guard(m_lock);
    return m_muteCount;
}

void SoundFacade::SetMixerVolume(double volume) {
    CriticalSectionGuard guard(m_lock);
    m_sfxVolume = volume;
    if (m_soundManager) m_soundManager->SetMixerVolume(volume);
}

void SoundFacade::EnsureNamedVolume(const std::wstring& name) {
    CriticalSectionGuard guard(m_lock);
    // Test and insert happen under one lock; otherwise a volume set by another thread in between
    // would be overwritten with the default.
    if (m_namedVolumes.count(name)) return;
    SetNamedVolume(name, kDefaultVolume);
}

void SoundFacade::SetNamedVolume(const std::wstring& name, double volume) {
    CriticalSectionGuard guard(m_lock);
    m_namedVolumes[name] = volume;
    // Settings are read before the music interface exists; Init passes the map on when it does.
    if (m_trackInterface) m_trackInterface->SetGroupVolume(name, IsMuted() ? 0.0 : volume);
}

void SoundFacade::SetSfxVolume(double volume) {
    CriticalSectionGuard guard(m_lock);
    m_sfxVolume = volume;
    if (m_soundManager) m_soundManager->SetVolume(IsMuted() ? 0.0 : volume);
}

void SoundFacade::StoreSfxVolume(double volume) {
    CriticalSectionGuard guard(m_lock);
    m_sfxVolume = volume;
}

void SoundFacade::Mute() {
    CriticalSectionGuard guard(m_lock);
    // The count goes up first because SetSfxVolume asks IsMuted: it stores the same volume again
    // and sends 0.0.
    ++m_muteCount;
    SetSfxVolume(m_sfxVolume);
    if (m_trackInterface) {
        m_trackInterface->SetMasterVolume(0.0);
        m_trackInterface->PauseAllTracks();
    }
}

void SoundFacade::Unmute() {
    CriticalSectionGuard guard(m_lock);
    // The count stops at 0, since a negative one would swallow the next Mute. After two mutes, one
    // unmute leaves 1 and the devices stay silent.
    if (m_muteCount > 0) --m_muteCount;
    if (!IsMuted() && m_trackInterface) {
        m_trackInterface->SetMasterVolume(1.0);
        m_trackInterface->ResumeAllTracks();
        // A group set during the mute got silence; it gets its stored volume back now.
        for (const auto& [name, volume] : m_namedVolumes) m_trackInterface->SetGroupVolume(name, volume);
    }
    SetSfxVolume(m_sfxVolume);
}
