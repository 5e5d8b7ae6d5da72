#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/CriticalSection.h"
#include "media/TrackChannels.h"
#include "media/TrackInterface.h"

// Music tracks as streams over their channels. A track's volume is its own fade level x its
// group's volume x the master volume; a group never given a volume is silent. Tracks load on the
// loading thread while the main thread plays, fades and sets volumes: every table is locked.
class BassTrackInterface : public TrackInterface {
public:
    explicit BassTrackInterface(std::unique_ptr<TrackChannels> channels);
    ~BassTrackInterface() override;
    BassTrackInterface(const BassTrackInterface&) = delete;
    BassTrackInterface& operator=(const BassTrackInterface&) = delete;

    // "wav", "ogg" and "mp3" files (by the extension after the last '.', in any case), read whole
    // and played by what their bytes hold. An id already loaded keeps its track.
    bool LoadTrack(int trackId, const std::string& file, const std::wstring& group) override;
    void PlayTrack(int trackId, int position, bool loop) override;
    void StopTrack(int trackId) override;
    void PauseTrack(int trackId) override;
    void ResumeTrack(int trackId) override;
    void StopAllTracks() override;
    void ReleaseTrack(int trackId) override;
    void ReleaseAllTracks() override;
    // Pauses what plays; ResumeAllTracks resumes only those, if they are still paused, so a group
    // paused on its own stays paused.
    void PauseAllTracks() override;
    void ResumeAllTracks() override;
    void PauseGroup(const std::wstring& group) override;
    void ResumeGroup(const std::wstring& group) override;
    std::wstring GetTrackGroup(int trackId) override;
    void PlayTrackEx(int trackId, int position, double fadeStep, bool loop) override;
    // A track at level 0 only takes the flag.
    void FadeOutTrack(int trackId, bool stopAtSilence, double fadeStep) override;
    void FadeOutAllTracks(bool stopAtSilence, double fadeStep) override;
    void FadeOutGroup(const std::wstring& group, bool stopAtSilence, double fadeStep) override;
    bool IsTrackPlaying(int trackId) override;
    void SetMasterVolume(double volume) override;
    void SetGroupVolume(const std::wstring& group, double volume) override;
    double GetGroupVolume(const std::wstring& group) override;
    // Amplification applies to modules, which are not played: nothing to do.
    void SetTrackAmplify(int trackId, double amplify) override {}
    // Fades move on, in ascending id order.
    void Update() override;
    bool IsFading() override;

    virtual void SetTrackVolume(int trackId, double level);
    // Where a fade-in stops; a level above it comes down at once.
    virtual void SetTrackVolumeLimit(int trackId, double ceiling);

private:
    struct TrackInfo {
        TrackChannels::Channel stream = 0;
        double level = 0.0;
        double step = 0.0;  // added at every update; 0: no fade
        double ceiling = 1.0;
        bool stopAtSilence = false;
        std::wstring group;
    };

    TrackInfo* FindLocked(int trackId);
    double ComputeVolumeLocked(const TrackInfo& track) const;
    void ApplyVolumeLocked(const TrackInfo& track);
    // Restarts unless the position is -1, then moves to a positive one.
    void PlayStreamLocked(const TrackInfo& track, int position, bool loop);
    void StopLocked(TrackInfo& track);
    void FadeOutLocked(TrackInfo& track, bool stopAtSilence, double fadeStep);

    std::unique_ptr<TrackChannels> m_channels;
    mutable CriticalSection m_lock;
    std::map<int, TrackInfo> m_tracks;
    double m_masterVolume = 1.0;
    int m_streamVolumePercent = 40;
    std::map<std::wstring, double> m_groupVolumes;
    std::set<int> m_pausedByPauseAll;
};
