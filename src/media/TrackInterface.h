#pragma once
#include <map>
#include <string>

// The music interface. This is the silent one: it remembers volumes and plays nothing.
class TrackInterface {
public:
    virtual ~TrackInterface() = default;
    virtual void SetMasterVolume(double volume) { m_masterVolume = volume; }
    virtual void SetGroupVolume(const std::wstring& group, double volume) { m_groupVolumes[group] = volume; }
    virtual void Update() {}
    virtual bool LoadTrack(int trackId, const std::string& file, const std::wstring& group) { return false; }
    virtual void PlayTrack(int trackId, bool loop, double fade) {}
    virtual bool IsTrackPlaying(int trackId) { return false; }
    virtual double GetGroupVolume(const std::wstring& group) { return 0.0; }
    virtual void StopAllTracks() {}
    virtual void PauseAllTracks() {}
    virtual void ResumeAllTracks() {}

    double GetMasterVolume() const { return m_masterVolume; }
    const std::map<std::wstring, double>& GetGroupVolumes() const { return m_groupVolumes; }

private:
    double m_masterVolume = 1.0;
    std::map<std::wstring, double> m_groupVolumes;
};
