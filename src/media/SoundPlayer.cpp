/*
 * Plays one-shot effects and reference-counted loops on instances borrowed from the sound manager.
 * Update counts the frames, which both moves the fades on and serves as the clock for the gaps
 * between one-shots. A loop's instance has to be released before its map entry goes, since the
 * entry holds the pointer to it.
 */
#include "media/SoundPlayer.h"

#include <algorithm>

#include "media/SoundInstance.h"
#include "media/SoundManager.h"

SoundPlayer::SoundPlayer(SoundManager* sounds, VolumeSource sfxVolume)
    : m_sounds(sounds), m_sfxVolume(std::move(sfxVolume)) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::PlayOnce(int soundId, int minimumGap, double volume) {
    auto last = m_lastPlayed.find(soundId);
    // With a gap of 3, a sound played at frame 10 is refused up to frame 13 and allowed again at
    // 14.
    if (last != m_lastPlayed.end() && m_frame - last->second <= minimumGap) return;
    if (SoundInstance* instance = m_sounds ? m_sounds->GetSoundInstance(soundId) : nullptr) {
        instance->SetVolume(instance->GetVolume() * volume);
        instance->Play(false, true);
    }
    // Noted even when no instance was to be had, so a failed try starts the gap too.
    m_lastPlayed[soundId] = m_frame;
}

void SoundPlayer::StartLoop(int soundId, float fadeIn) {
    if (auto it = m_loops.find(soundId); it != m_loops.end()) {
        // A fade that runs goes on, whichever way.
        ++it->second.count;
        return;
    }
    SoundInstance* instance = m_sounds ? m_sounds->GetSoundInstance(soundId) : nullptr;
    if (!instance) return;
    instance->Play(true, false);
    float fadeVolume = 1.0f;
    if (fadeIn != 0.0f) {
        instance->SetVolume(0.0);
        fadeVolume = 0.0f;
    }
    m_loops[soundId] = Loop{instance, fadeIn, fadeVolume, 1};
}

void SoundPlayer::StopLoop(int soundId, float fadeOut) {
    auto it = m_loops.find(soundId);
    if (it == m_loops.end()) return;
    Loop& loop = it->second;
    if (--loop.count > 0) return;
    if (fadeOut != 0.0f) {
        // The entry stays in the map with its count at 0; Update releases it once the fade reaches
        // silence.
        loop.fadeStep = -fadeOut;
        return;
    }
    loop.instance->Release();
    m_loops.erase(it);
}

void SoundPlayer::StopAllLoops() {
    for (auto& [id, loop] : m_loops) loop.instance->Release();
    m_loops.clear();
}

void SoundPlayer::SilenceLoops(bool silence, const std::set<int>& soundIds) {
    for (int id : soundIds) {
        auto it = m_loops.find(id);
        if (it == m_loops.end()) continue;
        // fadeVolume itself is not changed, so it can be restored: 0.4 under an effects volume of
        // 0.5 comes back as 0.2.
        it->second.instance->SetVolume((silence ? 0.0 : it->second.fadeVolume) * SfxVolume());
    }
}

bool SoundPlayer::IsFading() const {
    return std::any_of(m_loops.begin(), m_loops.end(), [](const auto& entry) { return entry.second.fadeStep != 0.0f; });
}

void SoundPlayer::Update() {
    ++m_frame;
    for (auto it = m_loops.begin(); it != m_loops.end(); ++it) {
        Loop& loop = it->second;
        if (loop.fadeStep == 0.0f) continue;
        loop.fadeVolume += loop.fadeStep;
        if (loop.fadeVolume >= 1.0f) {
            loop.fadeVolume = 1.0f;
            loop.fadeStep = 0.0f;
        }
        if (loop.fadeVolume <= 0.0f) {
            // The loops after this one fade at the next update.
            loop.instance->Release();
            // Erasing ends the life of both the iterator and the loop reference, so the release
            // comes first and the walk stops here.
            m_loops.erase(it);
            return;
        }
        loop.instance->SetVolume(loop.fadeVolume * SfxVolume());
    }
}
