#pragma once

// One playing copy of a loaded sound. This form is silent; the mixer's instances override it.
class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    virtual void SetPan(int pan) { m_pan = pan; }
    // With autoRelease the instance frees itself once it has finished.
    virtual void Play(bool looping, bool autoRelease) {}
    int GetPan() const { return m_pan; }

private:
    int m_pan = 0;
};
