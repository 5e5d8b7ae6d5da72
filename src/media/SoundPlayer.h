#pragma once
#include <set>

class GameApp;

// The game's sound-effect player; its timers and fades advance once per tick. This form plays
// nothing; the mixer's own comes with real audio.
class SoundPlayer {
public:
    explicit SoundPlayer(GameApp* app) : m_app(app) {}
    virtual ~SoundPlayer() = default;
    virtual void Update() { ++m_updates; }
    // Plays the sound once unless it played within the last minimumGap updates, its volume scaled.
    virtual void PlayOnce(int soundId, int minimumGap, double volume) {}
    // A loop already running gains a reference; a new one starts silent and rises by fade per
    // update, or at full volume when fade is 0.
    virtual void StartLoop(int soundId, double fade) {}
    // Drops one reference; the last fades out by fade per update, or stops at once when fade is 0.
    virtual void StopLoop(int soundId, double fade) {}
    virtual void StopAllLooping() {}
    // The loops of these ids go silent, or get their volume back; silenced loops keep their place.
    virtual void SilenceLoops(bool silence, const std::set<int>& soundIds) {}
    int GetUpdateCount() const { return m_updates; }

private:
    GameApp* m_app;
    int m_updates = 0;
};
