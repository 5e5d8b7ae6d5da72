/*
 * Replaces the three sound outputs by subclasses whose overrides turn a call and its arguments
 * into one line of text. Each holds a plain pointer to a log it does not own, so the log must
 * outlive them, and giving all three the same log keeps the order of calls across devices. Fades
 * and volumes pass through one formatter to keep the lines short and comparable. State is not
 * simulated: playing a track does not make it report as playing.
 */
#pragma once
// Sound devices that load whatever they are given and write every call into a shared log, one
// short text a call, so a test can compare what the scripts asked of them in order.
#include <set>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "media/DSoundManager.h"
#include "media/SoundPlayer.h"
#include "media/TrackInterface.h"

using SoundLog = std::vector<std::string>;

// std::to_string writes six decimals, and the trailing zeros are cut: 0.5 goes from "0.500000" to
// "0.5". The rounding also hides float noise, so 0.1f still reads "0.1".
inline std::string SoundNumber(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    // The point stops the trimming, so 100 becomes "100." and then "100", keeping the zeros of the
    // whole part.
    if (text.back() == '.') text.pop_back();
    return text;
}

// Without a mixer every load succeeds, so the asset registry gives each sound its id.
class RecordingSoundManager final : public DSoundManager {
public:
    explicit RecordingSoundManager(SoundLog* log) : DSoundManager(nullptr), m_log(log) {}
    void StopSound(int soundId) override { m_log->push_back("StopSound " + std::to_string(soundId)); }
    void StopAllSounds() override { m_log->push_back("StopAllSounds"); }

private:
    SoundLog* m_log;
};

class RecordingSoundPlayer final : public SoundPlayer {
public:
    explicit RecordingSoundPlayer(SoundLog* log) : SoundPlayer(nullptr, nullptr), m_log(log) {}
    void PlayOnce(int soundId, int minimumGap, double volume) override {
        m_log->push_back("PlayOnce " + std::to_string(soundId) + " " + std::to_string(minimumGap) + " " +
                         SoundNumber(volume));
    }
    void StartLoop(int soundId, float fade) override {
        m_log->push_back("StartLoop " + std::to_string(soundId) + " " + SoundNumber(fade));
    }
    void StopLoop(int soundId, float fade) override {
        m_log->push_back("StopLoop " + std::to_string(soundId) + " " + SoundNumber(fade));
    }
    void StopAllLoops() override { m_log->push_back("StopAllLoops"); }
    // The set hands out its ids in ascending order, so the text does not depend on how they were
    // inserted: 7 and 3 give "SilenceLoops on 3 7". An empty set logs the state alone.
    void SilenceLoops(bool silence, const std::set<int>& soundIds) override {
        std::string text = silence ? "SilenceLoops on" : "SilenceLoops off";
        for (int id : soundIds) text += " " + std::to_string(id);
        m_log->push_back(text);
    }

private:
    SoundLog* m_log;
};

// Loads every track into the group it names; the tracks in `playing` report that they play.
class RecordingTrackInterface final : public TrackInterface {
public:
    explicit RecordingTrackInterface(SoundLog* log) : m_log(log) {}
    // Succeeds whatever the arguments are and is not logged, so loading leaves no lines among the
    // calls a test compares.
    bool LoadTrack(int, const std::string&, const std::wstring&) override { return true; }
    // Track 21 is the one member of "music"; any other id counts as "ambience".
    std::wstring GetTrackGroup(int trackId) override { return trackId == 21 ? L"music" : L"ambience"; }
    bool IsTrackPlaying(int trackId) override { return playing.contains(trackId); }
    void PlayTrackEx(int trackId, int option, double fade, bool loop) override {
        // A looping call reads, for example, "PlayTrackEx 21 0 1.5 loop".
        m_log->push_back("PlayTrackEx " + std::to_string(trackId) + " " + std::to_string(option) + " " +
                         SoundNumber(fade) + (loop ? " loop" : " once"));
    }
    void FadeOutTrack(int trackId, bool flag, double fade) override {
        m_log->push_back("FadeOutTrack " + std::to_string(trackId) + (flag ? " true " : " false ") + SoundNumber(fade));
    }
    void FadeOutAllTracks(bool flag, double fade) override {
        m_log->push_back(std::string("FadeOutAllTracks") + (flag ? " true " : " false ") + SoundNumber(fade));
    }
    void FadeOutGroup(const std::wstring& group, bool flag, double fade) override {
        m_log->push_back("FadeOutGroup " + WideToNarrow(group) + (flag ? " true " : " false ") + SoundNumber(fade));
    }
    void PauseAllTracks() override { m_log->push_back("PauseAllTracks"); }
    void ResumeAllTracks() override { m_log->push_back("ResumeAllTracks"); }
    void PauseGroup(const std::wstring& group) override { m_log->push_back("PauseGroup " + WideToNarrow(group)); }
    void ResumeGroup(const std::wstring& group) override { m_log->push_back("ResumeGroup " + WideToNarrow(group)); }

    // Filled by the test itself; PlayTrackEx does not add to it and the fade-outs do not remove
    // from it.
    std::set<int> playing;

private:
    SoundLog* m_log;
};
