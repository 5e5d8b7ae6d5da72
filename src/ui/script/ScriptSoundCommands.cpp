// The untargeted commands that play and stop sound effects, looping sounds and music tracks.
#include "data/ScriptServices.h"
#include "media/SoundManager.h"
#include "media/SoundPlayer.h"
#include "media/TrackInterface.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/LoopingSoundOwner.h"
#include "ui/widgets/UiHost.h"

using namespace std::literals;

namespace {

// A fade of 0 or below would never finish: the change then completes in one step.
double MusicFade(float fade) { return fade > 0 ? double(fade) : 1.0; }

}  // namespace

AnimationWidget::Outcome AnimationWidget::ExecuteSoundCommand(ScriptKeyword keyword) {
    using K = ScriptKeyword;
    SoundManager* sounds = GetScriptHost().FindSoundManager();
    TrackInterface* tracks = GetScriptHost().FindTrackInterface();
    switch (keyword) {
        case K::kPutInFront:
            return PutAgainst(true);
        case K::kPutBehind:
            return PutAgainst(false);
        case K::kAnalyze:
            return Analyze();
        case K::kSound: {
            const int id = GetSoundParameter(L"name"sv);
            const float volume = GetRealParameterOr(L"volume"sv, 1);
            GetUiHost().PlaySoundEffect(id, GetIntParameter(L"delay"sv), volume);
            break;
        }
        case K::kStopSound: {
            const int id = GetSoundParameter(L"name"sv);
            if (sounds) sounds->StopSound(id);
            break;
        }
        case K::kStopSounds:
            if (sounds) sounds->StopAllSounds();
            break;
        case K::kPlayTrack:
            return PlayTrack();
        case K::kStopTrack: {
            const double fade = MusicFade(GetRealParameterOr(L"fade"sv, 0.004f));
            const int id = GetTrackParameter(L"name"sv);
            if (tracks) tracks->FadeOutTrack(id, true, fade);
            break;
        }
        case K::kStopTracks: {
            const double fade = MusicFade(GetRealParameterOr(L"fade"sv, 0.004f));
            if (!tracks) break;
            if (HasParameter(L"context"sv)) tracks->FadeOutGroup(GetStringParameter(L"context"sv), true, fade);
            else tracks->FadeOutAllTracks(true, fade);
            break;
        }
        case K::kPauseTracks:
            if (!tracks) break;
            if (HasParameter(L"context"sv)) tracks->PauseGroup(GetStringParameter(L"context"sv));
            else tracks->PauseAllTracks();
            break;
        case K::kResumeTracks:
            if (!tracks) break;
            if (HasParameter(L"context"sv)) tracks->ResumeGroup(GetStringParameter(L"context"sv));
            else tracks->ResumeAllTracks();
            break;
        case K::kStartSoundloop:
            ChangeSoundLoop(true);
            break;
        case K::kStopSoundloop:
            ChangeSoundLoop(false);
            break;
        default:
            break;
    }
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::PlayTrack() {
    const int id = GetTrackParameter(L"name"sv);
    const double fade = MusicFade(GetRealParameterOr(L"fade"sv, 0.004f));
    const bool sole = GetBoolParameterOr(L"sole"sv, true);
    const bool loop = GetBoolParameterOr(L"loop"sv, true);
    TrackInterface* tracks = GetScriptHost().FindTrackInterface();
    if (!tracks) return Outcome::kNext;
    // Asked before the group fades out, which may include the track itself.
    const bool playing = tracks->IsTrackPlaying(id);
    if (sole) tracks->FadeOutGroup(tracks->GetTrackGroup(id), true, fade);
    tracks->PlayTrackEx(id, playing ? -1 : 0, fade, loop);
    return Outcome::kNext;
}

void AnimationWidget::ChangeSoundLoop(bool start) {
    const int id = GetAssetService().GetSoundId(GetStringParameter(L"name"sv));
    const float fade = GetRealParameter(L"fade"sv);
    if (auto* owner = dynamic_cast<LoopingSoundOwner*>(GetPauseOwner())) {
        if (start) owner->StartLoopingSound(id, fade);
        else owner->StopLoopingSound(id, fade);
    } else if (SoundPlayer* player = GetScriptHost().FindSoundPlayer()) {
        // Without a menu to count for it, the widget's own count is the only bookkeeping.
        if (start) player->StartLoop(id, fade);
        else player->StopLoop(id, fade);
    }
    if (start) {
        ++m_loopingSounds[id];
    } else if (--m_loopingSounds[id] <= 0) {
        m_loopingSounds.erase(id);
    }
}

void AnimationWidget::SilenceLoops() {
    auto* owner = dynamic_cast<LoopingSoundOwner*>(GetPauseOwner());
    SoundPlayer* player = GetScriptHost().FindSoundPlayer();
    for (const auto& [id, count] : m_loopingSounds) {
        for (int i = 0; i < count; ++i) {
            if (owner) owner->StopLoopingSound(id, 0);
            else if (player) player->StopLoop(id, 0);
        }
    }
    m_loopingSounds.clear();
}
