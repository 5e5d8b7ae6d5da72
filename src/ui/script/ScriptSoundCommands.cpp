// The untargeted commands that play and stop sound effects, looping sounds and music tracks.
#include "data/ScriptServices.h"
#include "media/SoundManager.h"
#include "media/SoundPlayer.h"
#include "media/TrackInterface.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/BuiltInCommands.h"
#include "ui/script/LoopingSoundOwner.h"
#include "ui/widgets/UiHost.h"

using namespace std::literals;

namespace {

using enum ScriptGroup;

// A fade of 0 or below would never finish: the change then completes in one step.
double MusicFade(float fade) { return fade > 0 ? double(fade) : 1.0; }

ScriptOutcome Sound(ScriptCall& call) {
    const int id = call.GetSoundParameter(L"name"sv);
    const float volume = call.GetRealParameterOr(L"volume"sv, 1);
    GetUiHost().PlaySoundEffect(id, call.GetIntParameter(L"delay"sv), volume);
    return ScriptOutcome::kNext;
}

ScriptOutcome StopSound(ScriptCall& call) {
    const int id = call.GetSoundParameter(L"name"sv);
    // Without a sound manager there is nothing to stop, and the script simply goes on to its next
    // command.
    if (SoundManager* sounds = GetUiHost().FindSoundManager()) sounds->StopSound(id);
    return ScriptOutcome::kNext;
}

ScriptOutcome StopSounds(ScriptCall&) {
    if (SoundManager* sounds = GetUiHost().FindSoundManager()) sounds->StopAllSounds();
    return ScriptOutcome::kNext;
}

ScriptOutcome PlayTrack(ScriptCall& call) {
    const int id = call.GetTrackParameter(L"name"sv);
    // An omitted fade gives 0.004, while a script that writes 0 or a negative number gets 1.0 and
    // so the immediate change.
    const double fade = MusicFade(call.GetRealParameterOr(L"fade"sv, 0.004f));
    const bool sole = call.GetBoolParameterOr(L"sole"sv, true);
    const bool loop = call.GetBoolParameterOr(L"loop"sv, true);
    TrackInterface* tracks = GetUiHost().FindTrackInterface();
    if (!tracks) return ScriptOutcome::kNext;
    // Asked before the group fades out, which may include the track itself.
    const bool playing = tracks->IsTrackPlaying(id);
    // This has to come before PlayTrackEx: the other way round, the fade would also catch the
    // track just started when it belongs to the same group.
    if (sole) tracks->FadeOutGroup(tracks->GetTrackGroup(id), true, fade);
    tracks->PlayTrackEx(id, playing ? -1 : 0, fade, loop);
    return ScriptOutcome::kNext;
}

ScriptOutcome StopTrack(ScriptCall& call) {
    const double fade = MusicFade(call.GetRealParameterOr(L"fade"sv, 0.004f));
    const int id = call.GetTrackParameter(L"name"sv);
    if (TrackInterface* tracks = GetUiHost().FindTrackInterface()) tracks->FadeOutTrack(id, true, fade);
    return ScriptOutcome::kNext;
}

ScriptOutcome StopTracks(ScriptCall& call) {
    const double fade = MusicFade(call.GetRealParameterOr(L"fade"sv, 0.004f));
    TrackInterface* tracks = GetUiHost().FindTrackInterface();
    if (!tracks) return ScriptOutcome::kNext;
    // A "context" limits the command to the group of that name; without one it reaches all tracks.
    // Pausing and resuming choose in the same way.
    if (call.HasParameter(L"context"sv)) tracks->FadeOutGroup(call.GetStringParameter(L"context"sv), true, fade);
    else tracks->FadeOutAllTracks(true, fade);
    return ScriptOutcome::kNext;
}

ScriptOutcome PauseTracks(ScriptCall& call) {
    TrackInterface* tracks = GetUiHost().FindTrackInterface();
    if (!tracks) return ScriptOutcome::kNext;
    if (call.HasParameter(L"context"sv)) tracks->PauseGroup(call.GetStringParameter(L"context"sv));
    else tracks->PauseAllTracks();
    return ScriptOutcome::kNext;
}

ScriptOutcome ResumeTracks(ScriptCall& call) {
    TrackInterface* tracks = GetUiHost().FindTrackInterface();
    if (!tracks) return ScriptOutcome::kNext;
    if (call.HasParameter(L"context"sv)) tracks->ResumeGroup(call.GetStringParameter(L"context"sv));
    else tracks->ResumeAllTracks();
    return ScriptOutcome::kNext;
}

// Shared by the start and stop commands. It goes through the widget instead of straight to the
// player, because the widget has to count its running loops for SilenceLoops to end them later.
ScriptOutcome ChangeSoundLoop(ScriptCall& call, bool start) {
    const int id = GetAssetService().GetSoundId(call.GetStringParameter(L"name"sv));
    const float fade = call.GetRealParameter(L"fade"sv);
    call.GetWidget().ChangeLoopingSound(id, fade, start);
    return ScriptOutcome::kNext;
}

ScriptOutcome StartSoundloop(ScriptCall& call) { return ChangeSoundLoop(call, true); }
ScriptOutcome StopSoundloop(ScriptCall& call) { return ChangeSoundLoop(call, false); }

// The handlers here take no target widget, and they return kNext even when the sound or track
// service is absent. The last field gives the parameter that holds a sound or track name; only the
// three commands that start something fill it in.
constexpr ScriptVerb kSoundCommands[] = {
    {L"sound", kUntargeted, Sound, {.sound = L"name"}},
    {L"stop-sound", kUntargeted, StopSound},
    {L"stop-sounds", kUntargeted, StopSounds},
    {L"play-track", kUntargeted, PlayTrack, {.track = L"name"}},
    {L"stop-track", kUntargeted, StopTrack},
    {L"stop-tracks", kUntargeted, StopTracks},
    {L"pause-tracks", kUntargeted, PauseTracks},
    {L"resume-tracks", kUntargeted, ResumeTracks},
    {L"start-soundloop", kUntargeted, StartSoundloop, {.sound = L"name"}},
    {L"stop-soundloop", kUntargeted, StopSoundloop},
};

}  // namespace

// The span refers to a constant array with static storage, so callers may keep it for the life of
// the program.
std::span<const ScriptVerb> SoundCommands() { return kSoundCommands; }

// Passes the change to the pause owner when that is a LoopingSoundOwner, otherwise to the sound
// player, and then counts it here in both cases. The count changes even if neither exists.
void AnimationWidget::ChangeLoopingSound(int soundId, float fade, bool start) {
    if (auto* owner = dynamic_cast<LoopingSoundOwner*>(GetPauseOwner())) {
        if (start) owner->StartLoopingSound(soundId, fade);
        else owner->StopLoopingSound(soundId, fade);
    } else if (SoundPlayer* player = GetUiHost().FindSoundPlayer()) {
        // Without a menu to count for it, the widget's own count is the only bookkeeping.
        if (start) player->StartLoop(soundId, fade);
        else player->StopLoop(soundId, fade);
    }
    // The map holds one positive count for each sound: two starts give 2, one stop leaves 1, and
    // the second stop removes the entry. A stop without a start makes a temporary entry that drops
    // to -1 and is erased at once, so no negative count stays behind to cancel a later start.
    if (start) {
        ++m_loopingSounds[soundId];
    } else if (--m_loopingSounds[soundId] <= 0) {
        m_loopingSounds.erase(soundId);
    }
}

void AnimationWidget::SilenceLoops() {
    // The owner is looked up now, not remembered from the start. The stops balance the earlier
    // starts only if GetPauseOwner still gives the same owner as then.
    auto* owner = dynamic_cast<LoopingSoundOwner*>(GetPauseOwner());
    SoundPlayer* player = GetUiHost().FindSoundPlayer();
    for (const auto& [id, count] : m_loopingSounds) {
        // Sends one stop for each start still open, so a sound with count 3 gets three.
        // ChangeLoopingSound can't be used for this, as it would erase entries from the map while
        // the loop walks it.
        for (int i = 0; i < count; ++i) {
            if (owner) owner->StopLoopingSound(id, 0);
            else if (player) player->StopLoop(id, 0);
        }
    }
    // With the counts gone, a second call finds nothing to stop.
    m_loopingSounds.clear();
}
