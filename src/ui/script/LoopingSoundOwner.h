#pragma once

// The menu that owns a widget's pause keeps count of the looping sounds its widgets started, so
// that it can silence them when it goes; the menu family implements this.
class LoopingSoundOwner {
public:
    virtual ~LoopingSoundOwner() = default;
    // Counts one more reference and starts the loop through the sound player.
    virtual void StartLoopingSound(int soundId, float fade) = 0;
    // Counts one reference less (forgetting the sound at 0) and stops one through the player.
    virtual void StopLoopingSound(int soundId, float fade) = 0;
};
