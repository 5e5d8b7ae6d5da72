#pragma once
#include <functional>
#include <map>
#include <set>

class SoundInstance;
class SoundManager;

// One-shot effects with a least gap between repeats of a sound, and loops by sound id with a
// reference count, so that several owners can ask for one loop and it ends with the last. Loops
// fade in and out by a step per update and can be silenced without losing their place. Main
// thread only.
class SoundPlayer {
public:
    // The sound-effect volume, read whenever a fade or silencing sets a loop's volume.
    using VolumeSource = std::function<double()>;

    SoundPlayer(SoundManager* sounds, VolumeSource sfxVolume);
    // Loops still running are left to the sound manager, which deletes their instances.
    virtual ~SoundPlayer();

    // Nothing when the sound played within the last `minimumGap` updates (0: within this one).
    virtual void PlayOnce(int soundId, int minimumGap, double volume);
    // A loop already running gains a reference; a new one starts silent and rises by `fadeIn`
    // each update, or at full volume when it is 0.
    virtual void StartLoop(int soundId, float fadeIn);
    // Drops a reference; the last falls by `fadeOut` each update until it ends, or ends at once
    // when it is 0.
    virtual void StopLoop(int soundId, float fadeOut);
    virtual void StopAllLoops();
    // The listed loops go silent, or get their volume back; either way they keep playing.
    virtual void SilenceLoops(bool silence, const std::set<int>& soundIds);
    // Once per update step, before the widgets.
    virtual void Update();
    // Some loop still fades in or out: the coming updates change its volume.
    bool IsFading() const;

private:
    struct Loop {
        SoundInstance* instance = nullptr;  // the manager's; released when the loop ends
        float fadeStep = 0.0f;
        float fadeVolume = 1.0f;
        int count = 0;
    };

    double SfxVolume() const { return m_sfxVolume ? m_sfxVolume() : 1.0; }

    SoundManager* m_sounds;
    VolumeSource m_sfxVolume;
    std::map<int, int> m_lastPlayed;  // sound id -> frame of its last one-shot
    std::map<int, Loop> m_loops;
    int m_frame = 0;
};
