/*
 * Plays music files as streams. LoadTrack reads a file whole, makes a stream of it and enters it
 * in a table under the caller's id; the playing, fading and pausing calls then find the track
 * there and pass orders to the channels. A fade is only a step stored with the track, so Update
 * has to be called regularly to move the level and send the new volume on. The helpers ending in
 * Locked expect the caller to hold the lock. Some public methods call others while holding it, so
 * the lock must let the same thread enter twice.
 */
#include "media/BassTrackInterface.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "media/SoundFile.h"
#include "media/TrackSource.h"
#include "platform/AudioBuffer.h"

namespace {

void LogRefusal(const std::string& file, const std::string& why) {
    WriteLogLine(NarrowToWide("BassTrackInterface: '" + file + "' " + why), true);
}

// The whole file, through the archive-aware sound-file functions. False when it cannot be opened
// or read whole. Read as the data come, so a size that a file cannot back (a folder tells the
// largest one) costs nothing.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    PakFileHandle* file = SoundFileOpen(path);
    if (!file) return false;
    // Stays -1 when the seek to the end fails, so the range check below refuses the file.
    long size = -1;
    if (SoundFileSeek(file, 0, SEEK_END) == 0) size = SoundFileTell(file);
    bool read = size >= 0 && uint64_t(size) <= platform::kMaxAudioBufferBytes && SoundFileSeek(file, 0, SEEK_SET) == 0;
    constexpr size_t kChunk = size_t{1} << 20;
    // A file of 2.5 MiB arrives in pieces of 1, 1 and 0.5 MiB. A short piece clears the flag and
    // ends the loop. An empty file skips the loop and counts as read, with no bytes.
    while (read && bytes.size() < size_t(size)) {
        const size_t held = bytes.size();
        const size_t want = std::min(kChunk, size_t(size) - held);
        bytes.resize(held + want);
        read = SoundFileRead(bytes.data() + held, 1, want, file) == want;
    }
    SoundFileClose(file);
    if (!read) {
        LogRefusal(path, size > 0 && uint64_t(size) > platform::kMaxAudioBufferBytes
                             ? "has " + std::to_string(size) + " bytes, more than music is read from"
                             : "could not be read whole");
        // Part of a file must not pass for the whole, so the caller gets an empty buffer on
        // failure.
        bytes = {};
    }
    return read;
}

}  // namespace

// The channels are used at once and must not be null. The initial 40 percent becomes a global
// stream factor of 0.4, separate from the master volume that ComputeVolumeLocked applies.
BassTrackInterface::BassTrackInterface(std::unique_ptr<TrackChannels> channels) : m_channels(std::move(channels)) {
    m_channels->SetGlobalStreamVolume(m_streamVolumePercent / 100.0);
}

// The streams are freed here, while m_channels still exists; the member itself goes only after
// this body.
BassTrackInterface::~BassTrackInterface() {
    CriticalSectionGuard guard(m_lock);
    for (auto& [id, track] : m_tracks) m_channels->FreeStream(track.stream);
}

bool BassTrackInterface::LoadTrack(int trackId, const std::string& file, const std::wstring& group) {
    const size_t dot = file.find_last_of('.');
    // "Theme.OGG" gives "ogg". A name without a dot gives an empty extension and is refused below.
    const std::string extension = dot == std::string::npos ? std::string() : ToLowerNarrow(file.substr(dot + 1));
    if (extension != "wav" && extension != "ogg" && extension != "mp3") {
        LogRefusal(file, "is not a \".wav\", \".ogg\" or \".mp3\" file; no other music is played");
        return false;
    }
    // Read and opened outside the lock: the main thread plays on meanwhile.
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes)) return false;
    std::string why;
    std::unique_ptr<platform::AudioStreamSource> source = MakeTrackSource(std::move(bytes), &why);
    if (!source) {
        LogRefusal(file, why);
        return false;
    }
    const TrackChannels::Channel stream = m_channels->CreateStream(std::move(source));
    if (!stream) {
        LogRefusal(file, "cannot be played as a stream");
        return false;
    }
    // The id is looked up and entered under one hold of the lock, so two loads of the same id
    // cannot both enter a stream.
    CriticalSectionGuard guard(m_lock);
    if (m_tracks.count(trackId)) {
        // The first track loaded under the id stays; the new stream would belong to nothing.
        m_channels->FreeStream(stream);
        return true;
    }
    // The new entry starts at level 0 with a ceiling of 1 and no fade. No volume goes to the
    // stream yet; the play calls do that before they start it.
    TrackInfo& track = m_tracks[trackId];
    track.stream = stream;
    track.group = group;
    return true;
}

BassTrackInterface::TrackInfo* BassTrackInterface::FindLocked(int trackId) {
    auto it = m_tracks.find(trackId);
    return it == m_tracks.end() ? nullptr : &it->second;
}

// With a group at 0.5, a level of 0.8 and a master volume of 0.5 the result is 0.2. The product is
// not clamped here.
double BassTrackInterface::ComputeVolumeLocked(const TrackInfo& track) const {
    auto group = m_groupVolumes.find(track.group);
    const double g = group == m_groupVolumes.end() ? 0.0 : group->second;
    return g * track.level * m_masterVolume;
}

void BassTrackInterface::ApplyVolumeLocked(const TrackInfo& track) {
    m_channels->SetVolume(track.stream, ComputeVolumeLocked(track));
}

// Position -1 plays on without a restart, 0 restarts at the beginning, and 5 restarts and then
// moves to 5. The move comes after Play because a restart would undo it.
void BassTrackInterface::PlayStreamLocked(const TrackInfo& track, int position, bool loop) {
    m_channels->SetLoop(track.stream, loop);
    m_channels->Play(track.stream, position != -1);
    if (position > 0) m_channels->SetPosition(track.stream, position);
}

// Level 0 makes a later PlayTrackEx fade in from silence. That value reaches the channel only at
// the next ApplyVolumeLocked.
void BassTrackInterface::StopLocked(TrackInfo& track) {
    track.level = 0.0;
    m_channels->Stop(track.stream);
}

void BassTrackInterface::PlayTrack(int trackId, int position, bool loop) {
    CriticalSectionGuard guard(m_lock);
    TrackInfo* track = FindLocked(trackId);
    if (!track) return;
    // Plays at the full ceiling and cancels a running fade. The volume is set before the stream
    // starts, so it does not begin at the old one.
    track->level = track->ceiling;
    track->step = 0.0;
    track->stopAtSilence = !loop;
    ApplyVolumeLocked(*track);
    m_channels->Stop(track->stream);
    PlayStreamLocked(*track, position, loop);
}

// Unlike PlayTrack, this keeps the current level and lets Update move it by fadeStep. A stopped
// track with a step of 0.25 and a ceiling of 1 passes through 0.25, 0.5 and 0.75 on its way up.
void BassTrackInterface::PlayTrackEx(int trackId, int position, double fadeStep, bool loop) {
    CriticalSectionGuard guard(m_lock);
    TrackInfo* track = FindLocked(trackId);
    if (!track) return;
    track->step = fadeStep;
    track->stopAtSilence = !loop;
    m_channels->Stop(track->stream);
    ApplyVolumeLocked(*track);
    PlayStreamLocked(*track, position, loop);
}

void BassTrackInterface::StopTrack(int trackId) {
    CriticalSectionGuard guard(m_lock);
    if (TrackInfo* track = FindLocked(trackId)) StopLocked(*track);
}

void BassTrackInterface::StopAllTracks() {
    CriticalSectionGuard guard(m_lock);
    for (auto& [id, track] : m_tracks) StopLocked(track);
}

void BassTrackInterface::PauseTrack(int trackId) {
    CriticalSectionGuard guard(m_lock);
    if (TrackInfo* track = FindLocked(trackId)) m_channels->Pause(track->stream);
}

void BassTrackInterface::ResumeTrack(int trackId) {
    CriticalSectionGuard guard(m_lock);
    if (TrackInfo* track = FindLocked(trackId)) m_channels->Play(track->stream, false);
}

// Ids are added to the set without clearing it first. A second call skips the tracks that are
// already paused, yet they stay remembered for ResumeAllTracks.
void BassTrackInterface::PauseAllTracks() {
    CriticalSectionGuard guard(m_lock);
    for (auto& [id, track] : m_tracks) {
        if (m_channels->IsActive(track.stream) != TrackChannels::kPlaying) continue;
        m_channels->Pause(track.stream);
        m_pausedByPauseAll.insert(id);
    }
}

void BassTrackInterface::ResumeAllTracks() {
    CriticalSectionGuard guard(m_lock);
    // A track that is gone or no longer paused is passed over. The set is then emptied, so a
    // second call resumes nothing.
    for (int id : m_pausedByPauseAll) {
        TrackInfo* track = FindLocked(id);
        if (track && m_channels->IsActive(track->stream) == TrackChannels::kPaused) m_channels->Play(track->stream, false);
    }
    m_pausedByPauseAll.clear();
}

void BassTrackInterface::PauseGroup(const std::wstring& group) {
    CriticalSectionGuard guard(m_lock);
    for (auto& [id, track] : m_tracks)
        if (track.group == group && m_channels->IsActive(track.stream) == TrackChannels::kPlaying)
            m_channels->Pause(track.stream);
}

// Resumes every paused track of the group, whichever call paused it, including PauseAllTracks.
void BassTrackInterface::ResumeGroup(const std::wstring& group) {
    CriticalSectionGuard guard(m_lock);
    for (auto& [id, track] : m_tracks)
        if (track.group == group && m_channels->IsActive(track.stream) == TrackChannels::kPaused)
            m_channels->Play(track.stream, false);
}

void BassTrackInterface::ReleaseTrack(int trackId) {
    CriticalSectionGuard guard(m_lock);
    if (!FindLocked(trackId)) return;
    // StopTrack takes the lock again on this thread. The stream is freed before the entry is
    // erased because the entry holds its handle.
    StopTrack(trackId);
    m_channels->FreeStream(m_tracks[trackId].stream);
    m_tracks.erase(trackId);
    m_pausedByPauseAll.erase(trackId);
}

void BassTrackInterface::ReleaseAllTracks() {
    CriticalSectionGuard guard(m_lock);
    StopAllTracks();
    for (auto& [id, track] : m_tracks) m_channels->FreeStream(track.stream);
    m_tracks.clear();
    // A remembered id must not outlive its track: a new track loaded under the same id could
    // otherwise be resumed by mistake.
    m_pausedByPauseAll.clear();
}

// An unknown id gives the same empty text as a track loaded with an empty group name.
std::wstring BassTrackInterface::GetTrackGroup(int trackId) {
    CriticalSectionGuard guard(m_lock);
    const TrackInfo* track = FindLocked(trackId);
    return track ? track->group : std::wstring();
}

// Callers pass the step as a positive amount; the sign is turned here. A step of 0.25 takes a
// track from level 1 to 0 in four updates, and the fifth ends the fade.
void BassTrackInterface::FadeOutLocked(TrackInfo& track, bool stopAtSilence, double fadeStep) {
    track.step = -fadeStep;
    track.stopAtSilence = stopAtSilence;
}

void BassTrackInterface::FadeOutTrack(int trackId, bool stopAtSilence, double fadeStep) {
    CriticalSectionGuard guard(m_lock);
    TrackInfo* track = FindLocked(trackId);
    if (!track) return;
    if (track->level != 0.0) FadeOutLocked(*track, stopAtSilence, fadeStep);
    else track->stopAtSilence = stopAtSilence;
}

// Tracks already at level 0 get the step too, unlike in FadeOutTrack. With a positive fadeStep the
// next Update takes them below 0, ends the fade and stops them if asked.
void BassTrackInterface::FadeOutAllTracks(bool stopAtSilence, double fadeStep) {
    CriticalSectionGuard guard(m_lock);
    for (auto& [id, track] : m_tracks) FadeOutLocked(track, stopAtSilence, fadeStep);
}

void BassTrackInterface::FadeOutGroup(const std::wstring& group, bool stopAtSilence, double fadeStep) {
    CriticalSectionGuard guard(m_lock);
    for (auto& [id, track] : m_tracks)
        if (track.group == group) FadeOutLocked(track, stopAtSilence, fadeStep);
}

bool BassTrackInterface::IsTrackPlaying(int trackId) {
    CriticalSectionGuard guard(m_lock);
    const TrackInfo* track = FindLocked(trackId);
    return track && m_channels->IsActive(track->stream) == TrackChannels::kPlaying;
}

void BassTrackInterface::SetMasterVolume(double volume) {
    CriticalSectionGuard guard(m_lock);
    m_masterVolume = volume;
    for (auto& [id, track] : m_tracks) ApplyVolumeLocked(track);
}

void BassTrackInterface::SetGroupVolume(const std::wstring& group, double volume) {
    CriticalSectionGuard guard(m_lock);
    // Kept even when no track has this group yet; tracks loaded later pick it up when their volume
    // is first applied.
    m_groupVolumes[group] = volume;
    for (auto& [id, track] : m_tracks)
        if (track.group == group) ApplyVolumeLocked(track);
}

double BassTrackInterface::GetGroupVolume(const std::wstring& group) {
    CriticalSectionGuard guard(m_lock);
    auto it = m_groupVolumes.find(group);
    return it == m_groupVolumes.end() ? 0.0 : it->second;
}

void BassTrackInterface::SetTrackVolume(int trackId, double level) {
    CriticalSectionGuard guard(m_lock);
    TrackInfo* track = FindLocked(trackId);
    if (!track) return;
    // The level is not held to the ceiling here, and a running fade goes on from the new value.
    track->level = level;
    ApplyVolumeLocked(*track);
}

void BassTrackInterface::SetTrackVolumeLimit(int trackId, double ceiling) {
    CriticalSectionGuard guard(m_lock);
    TrackInfo* track = FindLocked(trackId);
    if (!track) return;
    track->ceiling = ceiling;
    // Lowering the ceiling to 0.6 brings a level of 0.9 down to 0.6 but leaves one of 0.3 alone.
    track->level = std::min(track->level, ceiling);
    ApplyVolumeLocked(*track);
}

// Tells whether a step is still set, so it stays true until the Update that ends the last fade.
bool BassTrackInterface::IsFading() {
    CriticalSectionGuard guard(m_lock);
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const auto& entry) { return entry.second.step != 0.0; });
}

void BassTrackInterface::Update() {
    CriticalSectionGuard guard(m_lock);
    for (auto& [id, track] : m_tracks) {
        if (track.step == 0.0) continue;
        track.level += track.step;
        // The test is strict: a level that lands exactly on the ceiling keeps its step, and the
        // next update passes above it and ends the fade.
        if (track.level > track.ceiling) {
            track.level = track.ceiling;
            track.step = 0.0;
        } else if (track.level < 0.0) {
            // Exactly 0 keeps the fade running: the next update passes below and ends it.
            track.level = 0.0;
            track.step = 0.0;
            // Without the flag the stream runs on unheard at level 0.
            if (track.stopAtSilence) m_channels->Stop(track.stream);
        }
        ApplyVolumeLocked(track);
    }
}
