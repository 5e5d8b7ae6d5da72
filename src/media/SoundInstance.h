#pragma once

// One playing copy of a loaded sound, made and owned by the sound manager. Volumes are factors
// from 0 to 1; pans run from -10000 (left) to 10000 (right).
class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    // Stops the instance and hands it back: the caller must not use it afterwards.
    virtual void Release() = 0;
    virtual void SetBaseVolume(double volume) = 0;
    virtual void SetBasePan(int pan) = 0;
    // Semitones from the sound's own frequency; calls do not add up.
    virtual void AdjustPitch(double steps) = 0;
    virtual void SetVolume(double volume) = 0;
    virtual void SetPan(int pan) = 0;
    // With autoRelease the instance releases itself once it has played to its end.
    virtual bool Play(bool looping, bool autoRelease) = 0;
    // Stops and rewinds; clears auto-release.
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsReleased() = 0;
    // The caller's volume factor, without the base or master volume.
    virtual double GetVolume() = 0;
};
