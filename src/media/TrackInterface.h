#pragma once
#include <map>
#include <string>

// The music interface: tracks by id, each in a named volume group. This one is silent: every call
// succeeds quietly, loading reports false, and it remembers the volumes it was given so they can
// be passed on once music plays.
class TrackInterface {
public:
    virtual ~TrackInterface() = default;
    virtual bool LoadTrack(int trackId, const std::string& file, const std::wstring& group) { return false; }
    // Position -1 plays on from where the track stands, 0 from the start, a larger value from
    // that byte of the decoded audio.
    virtual void PlayTrack(int trackId, int position, bool loop) {}
    virtual void StopTrack(int trackId) {}
    virtual void PauseTrack(int trackId) {}
    virtual void ResumeTrack(int trackId) {}
    virtual void StopAllTracks() {}
    virtual void ReleaseTrack(int trackId) {}
    virtual void ReleaseAllTracks() {}
    virtual void PauseAllTracks() {}
    virtual void ResumeAllTracks() {}
    virtual void PauseGroup(const std::wstring& group) {}
    virtual void ResumeGroup(const std::wstring& group) {}
    virtual std::wstring GetTrackGroup(int trackId) { return std::wstring(); }
    // Plays as PlayTrack does, fading in by `fadeStep` an update from the level the track has.
    virtual void PlayTrackEx(int trackId, int position, double fadeStep, bool loop) {}
    // The fade-outs lower a track by `fadeStep` an update; with `stopAtSilence` it stops at 0.
    virtual void FadeOutTrack(int trackId, bool stopAtSilence, double fadeStep) {}
    virtual void FadeOutAllTracks(bool stopAtSilence, double fadeStep) {}
    virtual void FadeOutGroup(const std::wstring& group, bool stopAtSilence, double fadeStep) {}
    virtual bool IsTrackPlaying(int trackId) { return false; }
    virtual void SetMasterVolume(double volume) { m_masterVolume = volume; }
    virtual void SetGroupVolume(const std::wstring& group, double volume) { m_groupVolumes[group] = volume; }
    virtual double GetGroupVolume(const std::wstring& group) { return 0.0; }
    virtual void SetTrackAmplify(int trackId, double amplify) {}
    // Once per tick: fades advance here.
    virtual void Update() {}
    // A fade is running: the ticks must come.
    virtual bool IsFading() { return false; }

    double GetMasterVolume() const { return m_masterVolume; }
    const std::map<std::wstring, double>& GetGroupVolumes() const { return m_groupVolumes; }

private:
    double m_masterVolume = 1.0;
    std::map<std::wstring, double> m_groupVolumes;
};
