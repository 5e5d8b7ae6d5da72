/*
 * Turns the settings of one sound instance into orders for its mixer voice. Volume is the product
 * of the instance's own, its base and the manager's master volume, and pan is the sum of own and
 * base pan; each setter stores its part and sends the whole again. Release only stops and marks
 * the instance, and IsReleased does the same for an auto-release instance that has finished, so
 * the manager can delete it later.
 */
#include "media/DSoundInstance.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/DebugLog.h"
#include "media/DSoundManager.h"

namespace {

// The twelfth root of 2: twelve steps double the frequency.
constexpr double kSemitone = 1.0594630943592953;

}  // namespace

// A factor of 0.5 gives (log10(5.5) - 1) * 2333, cut to -605. At 0.05 the result is -1956, and at
// 0.04 it falls below -2000 and becomes silence. The first test is written so that NaN fails it
// too.
int ToDirectSoundVolume(double volume) {
    if (!(volume > 0.0)) return platform::kSilentMillibels;
    const double t = (std::log10(volume * 9.0 + 1.0) - 1.0) * 2333.0;
    if (t >= 0.0) return 0;
    const int millibels = static_cast<int>(t);
    return millibels < -2000 ? platform::kSilentMillibels : millibels;
}

DSoundInstance::DSoundInstance(DSoundManager* manager, platform::AudioMixer* mixer, int soundId,
                               std::shared_ptr<const platform::AudioBuffer> source)
    : m_manager(manager), m_mixer(mixer), m_soundId(soundId) {
    if (m_mixer && source) {
        m_voice = m_mixer->CreateVoice(std::move(source));
        if (m_voice) {
            m_defaultFrequency = m_mixer->GetFrequency(m_voice);
        } else {
            WriteLogLine(L"DSoundInstance: sound " + std::to_wstring(soundId) + L" got no voice; it stays silent",
                         true);
        }
    }
    // Sent at once, so the voice does not start with a volume that ignores the manager's.
    RefreshVolume();
}

DSoundInstance::~DSoundInstance() {
    if (m_voice) m_mixer->DestroyVoice(m_voice);
}

void DSoundInstance::Release() {
    Stop();
    m_released = true;
}

void DSoundInstance::SetBaseVolume(double volume) {
    m_baseVolume = volume;
    RefreshVolume();
}

void DSoundInstance::SetBasePan(int pan) {
    m_basePan = pan;
    RefreshPan();
}

// Counts from the voice's first frequency, not the current one, so repeated calls do not add up:
// 12 steps give about double, -12 about half. The negated test also catches NaN before the cast to
// int.
void DSoundInstance::AdjustPitch(double steps) {
    if (!m_voice) return;
    double hz = std::pow(kSemitone, steps) * m_defaultFrequency;
    if (!(hz > platform::kMinVoiceFrequency)) hz = platform::kMinVoiceFrequency;
    if (hz > platform::kMaxVoiceFrequency) hz = platform::kMaxVoiceFrequency;
    m_mixer->SetFrequency(m_voice, static_cast<int>(hz));
}

void DSoundInstance::SetVolume(double volume) {
    m_volume = volume;
    RefreshVolume();
}

void DSoundInstance::SetPan(int pan) {
    m_pan = pan;
    RefreshPan();
}

bool DSoundInstance::Play(bool looping, bool autoRelease) {
    Stop();
    // Set even without a voice, so IsReleased can recycle a silent auto-release instance. The
    // auto-release flag is stored after Stop, which clears it.
    m_hasPlayed = true;
    m_autoRelease = autoRelease;
    if (!m_voice) return false;
    return m_mixer->Play(m_voice, looping);
}

void DSoundInstance::Stop() {
    if (!m_voice) return;
    m_mixer->Stop(m_voice);
    m_mixer->Rewind(m_voice);
    m_autoRelease = false;
}

bool DSoundInstance::IsPlaying() { return m_hasPlayed && m_voice && m_mixer->IsPlaying(m_voice); }

// Asking can change the state: a played auto-release instance that is no longer playing is
// released here.
bool DSoundInstance::IsReleased() {
    if (!m_released && m_autoRelease && m_hasPlayed && !IsPlaying()) Release();
    return m_released;
}

void DSoundInstance::RefreshVolume() {
    if (m_voice) m_mixer->SetVolume(m_voice, ToDirectSoundVolume(m_volume * m_baseVolume * m_manager->GetVolume()));
}

void DSoundInstance::RefreshPan() {
    // The sum goes to the voice as it is; the voice keeps it within its range.
    if (m_voice) {
        // Added in a wider type, since two large int pans could overflow.
        const long long sum = static_cast<long long>(m_pan) + m_basePan;
        m_mixer->SetPan(m_voice, static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
    }
}
