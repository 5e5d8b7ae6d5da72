#pragma once

class GameApp;

// The game's sound-effect player; its timers and fades advance once per tick.
class SoundPlayer {
public:
    explicit SoundPlayer(GameApp* app) : m_app(app) {}
    virtual ~SoundPlayer() = default;
    virtual void Update() { ++m_updates; }
    virtual void StopAllLooping() {}
    int GetUpdateCount() const { return m_updates; }

private:
    GameApp* m_app;
    int m_updates = 0;
};
