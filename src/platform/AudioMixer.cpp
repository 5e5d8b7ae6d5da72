/*
 * Mixes in-memory voices and gradually decoded streams into interleaved 16-bit stereo. Render
 * works in short chunks: playing sources write or add floats into one shared buffer, which is then
 * scaled by the master gain and clipped, while Skip moves the same sources on without sound.
 * Positions are 32.32 fixed point in source frames, and a step per output frame does the
 * resampling. One lock guards voices, streams and gains, and Render and Skip hold it throughout.
 */
#include "platform/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr int kChunkFrames = 256;
// Frames a stream decodes at a time.
constexpr int kStreamChunkFrames = 4096;
constexpr int kFractionBits = 32;
constexpr uint64_t kFractionOne = uint64_t{1} << kFractionBits;
constexpr uint64_t kFractionMask = kFractionOne - 1;
constexpr float kFractionScale = 1.0f / float(kFractionOne);

// Source frames per output frame, rounded to nearest by adding half the divisor. At kOutputRate it
// is exactly kFractionOne, which MixRun tests for; half that rate gives 2^31, so a source frame
// spans two output frames.
uint64_t StepFor(int hz) { return ((uint64_t(hz) << kFractionBits) + kOutputRate / 2) / kOutputRate; }

// One sample as a float on the 16-bit scale, so that a 16-bit buffer at full volume comes out
// bit for bit.
struct Pcm16 {
    static constexpr int kBytes = 2;
    static float Load(const uint8_t* p) {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return float(v);
    }
};
struct Pcm8 {
    static constexpr int kBytes = 1;
    // Unsigned with 128 as silence: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    static float Load(const uint8_t* p) { return float((int(*p) - 128) * 256); }
};

// How a source's frames go into the mix: the first source of a chunk writes them, so that the
// chunk needs no clearing first, and the others add theirs.
enum class Into { Write, Add };
template <Into kInto>
void Put(float& slot, float value) {
    if constexpr (kInto == Into::Write) {
        slot = value;
    } else {
        slot += value;
    }
}

// Puts `frames` output frames of one voice into the mix, each interpolated linearly between the
// source frame it falls in and the next; the caller keeps the run where that next frame exists.
template <typename Sample, int Channels, Into kInto>
void MixRun(const uint8_t* data, uint64_t& position, uint64_t step, float gainLeft, float gainRight, float* mix,
            int frames) {
    constexpr int kFrameBytes = Sample::kBytes * Channels;
    uint64_t pos = position;
    // Both conditions count: a voice at the output rate that stands at frame 2.5, say after a
    // frequency change, still needs interpolation.
    if (step == kFractionOne && (pos & kFractionMask) == 0) {
        // The source plays at the output rate: no interpolation.
        const uint8_t* p = data + (pos >> kFractionBits) * kFrameBytes;
        for (int i = 0; i < frames; ++i, p += kFrameBytes) {
            const float left = Sample::Load(p);
            const float right = Channels == 2 ? Sample::Load(p + Sample::kBytes) : left;
            Put<kInto>(mix[2 * i], left * gainLeft);
            Put<kInto>(mix[2 * i + 1], right * gainRight);
        }
        position = pos + uint64_t(frames) * step;
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const uint8_t* p = data + (pos >> kFractionBits) * kFrameBytes;
        const float t = float(pos & kFractionMask) * kFractionScale;
        const float a = Sample::Load(p);
        const float left = a + (Sample::Load(p + kFrameBytes) - a) * t;
        float right = left;
        if constexpr (Channels == 2) {
            const float b = Sample::Load(p + Sample::kBytes);
            right = b + (Sample::Load(p + kFrameBytes + Sample::kBytes) - b) * t;
        }
        Put<kInto>(mix[2 * i], left * gainLeft);
        Put<kInto>(mix[2 * i + 1], right * gainRight);
        pos += step;
    }
    position = pos;
}

// The last source frame, interpolated towards the first when looping, else held.
template <typename Sample, int Channels, Into kInto>
void MixLastFrame(const uint8_t* data, int64_t frames, uint64_t position, bool looping, float gainLeft,
                  float gainRight, float* mix) {
    constexpr int kFrameBytes = Sample::kBytes * Channels;
    const uint8_t* p = data + (frames - 1) * kFrameBytes;
    // Looping takes frame 0 as the neighbour, which keeps the seam smooth; otherwise it is the
    // frame itself, so the difference is zero whatever `t` is.
    const uint8_t* next = looping ? data : p;
    const float t = float(position & kFractionMask) * kFractionScale;
    const float a = Sample::Load(p);
    const float left = a + (Sample::Load(next) - a) * t;
    float right = left;
    if constexpr (Channels == 2) {
        const float b = Sample::Load(p + Sample::kBytes);
        right = b + (Sample::Load(next + Sample::kBytes) - b) * t;
    }
    Put<kInto>(mix[0], left * gainLeft);
    Put<kInto>(mix[1], right * gainRight);
}

// Returns the frames put into the mix, from its start: fewer than `frames` when the voice ended.
template <typename Sample, int Channels, Into kInto>
struct VoiceKernel {
    static int Mix(const uint8_t* data, int64_t sourceFrames, uint64_t& position, uint64_t step, bool& playing,
                    bool looping, float gainLeft, float gainRight, float* mix, int frames) {
        const uint64_t end = uint64_t(sourceFrames) << kFractionBits;
        const uint64_t lastFrame = uint64_t(sourceFrames - 1) << kFractionBits;
        int done = 0;
        while (done < frames) {
            if (position >= end) {
                if (!looping) {
                    playing = false;
                    position = 0;
                    return done;
                }
                // The overshoot survives the wrap: with 4 source frames, position 4.5 becomes 0.5.
                // The modulo also covers a step longer than the whole sound.
                position %= end;
            }
            if (position < lastFrame) {
                // Rounded up: the number of outputs that start before the last frame and so have a
                // following frame to read. From 0.5, with the last frame at 3 and a step of 1,
                // that is 3 outputs, at 0.5, 1.5 and 2.5; the next, at 3.5, goes to MixLastFrame.
                const uint64_t untilLast = (lastFrame - position + step - 1) / step;
                const int run = int(std::min<uint64_t>(untilLast, uint64_t(frames - done)));
                MixRun<Sample, Channels, kInto>(data, position, step, gainLeft, gainRight, mix + 2 * done, run);
                done += run;
            } else {
                MixLastFrame<Sample, Channels, kInto>(data, sourceFrames, position, looping, gainLeft, gainRight,
                                               mix + 2 * done);
                position += step;
                ++done;
            }
        }
        // A voice that has just played its last frame reports that it ended.
        if (!looping && position >= end) {
            playing = false;
            position = 0;
        }
        return frames;
    }
};

// Where a voice stands after `frames` more output frames, exactly as rendering would leave it.
void Advance(uint64_t& position, uint64_t step, int64_t sourceFrames, bool looping, bool& playing, int64_t frames) {
    const uint64_t end = uint64_t(sourceFrames) << kFractionBits;
    // Steps stay below 2^35 and positions below 2^60: a stretch of 2^28 frames cannot overflow.
    constexpr int64_t kStretch = int64_t{1} << 28;
    while (frames > 0) {
        const int64_t n = std::min(frames, kStretch);
        // At most 2^35 times 2^28 is 2^63, and 2^60 more still fits 64 bits. Each stretch leaves
        // the position below `end` or ends the voice, which keeps this true for the next.
        position += step * uint64_t(n);
        frames -= n;
        if (looping) {
            position %= end;
        } else if (position >= end) {
            playing = false;
            position = 0;
            return;
        }
    }
}

// Rounded half away from zero and clipped to 16 bits. Clamped as floats, then truncated: the same
// result as truncating and clamping the int, but min/max, one convert and a pack per vector, where
// an int clamp needs compares and blends.
// The compiler turns a clamp of floats into compares and blends after the convert; these are the
// instructions meant, eight samples at a time. max(a, lo) is lo for a NaN, like the scalar tail.
void ToPcm16(const float* mix, float master, int16_t* out, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(master);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 lowest = _mm_set1_ps(-32768.0f);
    const __m128 highest = _mm_set1_ps(32767.0f);
    const auto round = [&](__m128 x) {
        x = _mm_mul_ps(x, scale);
        x = _mm_add_ps(x, _mm_or_ps(_mm_and_ps(x, sign), half));  // x + copysign(0.5, x)
        // Clamping has to come before the conversion: a float out of range converts to the most
        // negative int, which would turn a loud positive peak into -32768.
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, lowest), highest));
    };
    for (; i + 8 <= count; i += 8) {
        const __m128i low = round(_mm_loadu_ps(mix + i));
        const __m128i high = round(_mm_loadu_ps(mix + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
    }
#endif
    for (; i < count; ++i) {
        const float x = mix[i] * master;
        // 2.5 becomes 3.0 and -2.5 becomes -3.0, while 2.4 becomes 2.9, which the cast cuts to 2.
        float rounded = x + std::copysign(0.5f, x);
        rounded = rounded > -32768.0f ? rounded : -32768.0f;
        rounded = rounded < 32767.0f ? rounded : 32767.0f;
        out[i] = static_cast<int16_t>(static_cast<int>(rounded));
    }
}

}  // namespace

// Hundredths of a decibel to a linear factor: -2000 gives 0.1 and -600 about 0.5. The floor gives
// exactly 0, which MixVoice compares against to pass over unheard voices.
float MillibelsToGain(int millibels) {
    if (millibels <= kSilentMillibels) return 0.0f;
    if (millibels >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

AudioMixer::AudioMixer(std::unique_ptr<AudioOutput> output)
    : m_output(output ? std::move(output) : MakeNullAudioOutput()), m_mix(size_t(kChunkFrames) * kOutputChannels) {
    // Left to the body, when all members exist, because the output may call Render or Skip from
    // here on.
    m_output->Start(*this);
}

AudioMixer::~AudioMixer() { m_output->Stop(); }

AudioMixer::VoiceId AudioMixer::CreateVoice(std::shared_ptr<const AudioBuffer> buffer) {
    if (!buffer) return 0;
    // CatchUp comes before the lock because Render and Skip take m_lock themselves; the calls
    // below that use it keep this order.
    m_output->CatchUp();
    std::lock_guard guard(m_lock);
    Voice voice;
    voice.id = m_nextId++;
    // 0 is the answer for a missing buffer, so the counter steps over it on wrapping.
    if (m_nextId == 0) m_nextId = 1;
    voice.frequency = buffer->Format().rate;
    voice.step = StepFor(voice.frequency);
    voice.buffer = std::move(buffer);
    m_voices.push_back(std::move(voice));
    return m_voices.back().id;
}

void AudioMixer::DestroyVoice(VoiceId voice) {
    m_output->CatchUp();
    // Must stay declared before the guard: locals are destroyed in reverse order, so the lock is
    // released first and the samples, if this was their last owner, are freed after it.
    std::shared_ptr<const AudioBuffer> last;  // dropped after the lock, never on the audio thread
    std::lock_guard guard(m_lock);
    auto it = std::find_if(m_voices.begin(), m_voices.end(), [voice](const Voice& v) { return v.id == voice; });
    if (it == m_voices.end()) return;
    last = std::move(it->buffer);
    m_voices.erase(it);
}

// Finds the voice and applies `change` under the lock; the setters and IsPlaying go through here.
// `change` must not call the mixer's public methods, which take the same lock. False for an
// unknown id.
template <class Change>
bool AudioMixer::ChangeVoice(VoiceId voice, Change change) {
    m_output->CatchUp();
    std::lock_guard guard(m_lock);
    Voice* v = FindLocked(voice);
    if (v) change(*v);
    return v != nullptr;
}

// An unknown id reads as 0, which is also full volume and centred pan.
int AudioMixer::ReadVoice(VoiceId voice, int Voice::*field) {
    m_output->CatchUp();
    std::lock_guard guard(m_lock);
    Voice* v = FindLocked(voice);
    return v ? v->*field : 0;
}

// Leaves the position alone, so a stopped voice resumes where it was, while one that played out
// starts over because ending set its position to 0.
bool AudioMixer::Play(VoiceId voice, bool loop) {
    return ChangeVoice(voice, [loop](Voice& v) {
        v.playing = true;
        v.looping = loop;
    });
}

void AudioMixer::Stop(VoiceId voice) {
    ChangeVoice(voice, [](Voice& v) { v.playing = false; });
}

void AudioMixer::Rewind(VoiceId voice) {
    ChangeVoice(voice, [](Voice& v) { v.position = 0; });
}

bool AudioMixer::IsPlaying(VoiceId voice) {
    bool playing = false;
    ChangeVoice(voice, [&playing](Voice& v) { playing = v.playing; });
    return playing;
}

void AudioMixer::SetVolume(VoiceId voice, int millibels) {
    ChangeVoice(voice, [millibels](Voice& v) {
        // Mixing uses only the cached gains, so a change of volume or pan has to be followed by
        // UpdateGains.
        v.volume = std::clamp(millibels, kSilentMillibels, 0);
        UpdateGains(v);
    });
}

void AudioMixer::SetPan(VoiceId voice, int pan) {
    ChangeVoice(voice, [pan](Voice& v) {
        v.pan = std::clamp(pan, -kMaxPan, kMaxPan);
        UpdateGains(v);
    });
}

void AudioMixer::SetFrequency(VoiceId voice, int hz) {
    ChangeVoice(voice, [hz](Voice& v) {
        v.frequency = std::clamp(hz, kMinVoiceFrequency, kMaxVoiceFrequency);
        v.step = StepFor(v.frequency);
    });
}

int AudioMixer::GetVolume(VoiceId voice) { return ReadVoice(voice, &Voice::volume); }
int AudioMixer::GetPan(VoiceId voice) { return ReadVoice(voice, &Voice::pan); }
int AudioMixer::GetFrequency(VoiceId voice) { return ReadVoice(voice, &Voice::frequency); }

void AudioMixer::SetMasterGain(int gain) {
    std::lock_guard guard(m_lock);
    // Render divides this by kMaxMasterGain: 0 is silence and the maximum leaves the mix as it is.
    m_masterGain = std::clamp(gain, 0, kMaxMasterGain);
}

int AudioMixer::GetMasterGain() {
    std::lock_guard guard(m_lock);
    return m_masterGain;
}

int AudioMixer::GetVoiceCount() {
    std::lock_guard guard(m_lock);
    return int(m_voices.size());
}

AudioMixer::Voice* AudioMixer::FindLocked(VoiceId voice) {
    for (Voice& v : m_voices)
        if (v.id == voice) return &v;
    return nullptr;
}

// Panning only lowers the far side: pan 600 takes 600 millibels off the left, about half its
// amplitude, and leaves the right at the voice's gain; -600 does the reverse.
void AudioMixer::UpdateGains(Voice& voice) {
    const float gain = MillibelsToGain(voice.volume);
    voice.gainLeft = gain * MillibelsToGain(std::min(0, -voice.pan));
    voice.gainRight = gain * MillibelsToGain(std::min(0, voice.pan));
}

template <auto kInto>
int AudioMixer::MixVoice(Voice& voice, float* mix, int frames) {
    const AudioBuffer& buffer = *voice.buffer;
    if (voice.gainLeft == 0.0f && voice.gainRight == 0.0f) {
        // Unheard, but it moves on and ends as if it were.
        Advance(voice.position, voice.step, buffer.Frames(), voice.looping, voice.playing, frames);
        // No frames were put, so when this voice comes first in a chunk, Render clears all of it.
        return 0;
    }
    const uint8_t* data = buffer.Bytes().data();
    const auto kernel = buffer.Format().bits == 16 ? (buffer.Format().channels == 2 ? &VoiceKernel<Pcm16, 2, kInto>::Mix
                                                                                    : &VoiceKernel<Pcm16, 1, kInto>::Mix)
                                                   : (buffer.Format().channels == 2 ? &VoiceKernel<Pcm8, 2, kInto>::Mix
                                                                                    : &VoiceKernel<Pcm8, 1, kInto>::Mix);
    return kernel(data, buffer.Frames(), voice.position, voice.step, voice.playing, voice.looping, voice.gainLeft,
           voice.gainRight, mix, frames);
}

// 0 for a source that is refused, which is then destroyed with the parameter. Decode reads into
// 16-bit samples, hence the check on bits, and the frame limit bounds positions, which are frame
// counts shifted left by 32.
AudioMixer::StreamId AudioMixer::CreateStream(std::unique_ptr<AudioStreamSource> source) {
    if (!source) return 0;
    const AudioFormat format = source->Format();
    if (!CheckAudioFormat(format).empty() || format.bits != 16 || source->Frames() <= 0 ||
        source->Frames() > kMaxStreamFrames)
        return 0;
    m_output->CatchUp();
    std::lock_guard guard(m_lock);
    Stream stream;
    stream.id = m_nextStreamId++;
    if (m_nextStreamId == 0) m_nextStreamId = 1;
    stream.format = format;
    stream.length = source->Frames();
    stream.step = StepFor(format.rate);
    stream.source = std::move(source);
    m_streams.push_back(std::move(stream));
    return m_streams.back().id;
}

void AudioMixer::DestroyStream(StreamId stream) {
    m_output->CatchUp();
    std::unique_ptr<AudioStreamSource> last;  // freed after the lock, never on the audio thread
    std::lock_guard guard(m_lock);
    auto it = std::find_if(m_streams.begin(), m_streams.end(), [stream](const Stream& s) { return s.id == stream; });
    if (it == m_streams.end()) return;
    last = std::move(it->source);
    m_streams.erase(it);
}

AudioMixer::Stream* AudioMixer::FindStreamLocked(StreamId stream) {
    for (Stream& s : m_streams)
        if (s.id == stream) return &s;
    return nullptr;
}

template <class Change>
bool AudioMixer::ChangeStream(StreamId stream, Change change) {
    m_output->CatchUp();
    std::lock_guard guard(m_lock);
    Stream* s = FindStreamLocked(stream);
    if (s) change(*s);
    return s != nullptr;
}

// Without `restart` it goes on from the kept position, after a stop as well as a pause. With it,
// Forget must accompany the new position, as the decoded frames belong to the old one.
bool AudioMixer::PlayStream(StreamId stream, bool restart) {
    return ChangeStream(stream, [restart](Stream& s) {
        if (restart) {
            s.position = 0;
            s.Forget();
        }
        s.state = StreamState::Playing;
    });
}

void AudioMixer::StopStream(StreamId stream) {
    ChangeStream(stream, [](Stream& s) { s.state = StreamState::Stopped; });
}

void AudioMixer::PauseStream(StreamId stream) {
    ChangeStream(stream, [](Stream& s) {
        if (s.state == StreamState::Playing) s.state = StreamState::Paused;
    });
}

StreamState AudioMixer::GetStreamState(StreamId stream) {
    StreamState state = StreamState::Stopped;
    ChangeStream(stream, [&state](Stream& s) { state = s.state; });
    return state;
}

void AudioMixer::SetStreamVolume(StreamId stream, float volume) {
    ChangeStream(stream, [volume](Stream& s) { s.volume = std::clamp(volume, 0.0f, 1.0f); });
}

void AudioMixer::SetStreamLoop(StreamId stream, bool loop) {
    ChangeStream(stream, [loop](Stream& s) { s.looping = loop; });
}

void AudioMixer::SetStreamPosition(StreamId stream, int64_t bytes) {
    ChangeStream(stream, [bytes](Stream& s) {
        // Counted in bytes of decoded PCM and rounded down to a frame: in 16-bit stereo, 10 bytes
        // is frame 2. Negative offsets and those at or past the end go to the start.
        const int64_t frame = bytes / s.format.BlockAlign();
        s.position = bytes >= 0 && frame < s.length ? uint64_t(frame) << kFractionBits : 0;
        s.Forget();
    });
}

int64_t AudioMixer::GetStreamPosition(StreamId stream) {
    int64_t bytes = 0;
    ChangeStream(stream, [&bytes](Stream& s) {
        // A looping stream may stand past its end until the next mix wraps it, hence the modulo.
        // The length can be 0 once Decode has cut it, and dividing by it must be avoided.
        if (s.length > 0) bytes = int64_t(s.position >> kFractionBits) % s.length * s.format.BlockAlign();
    });
    return bytes;
}

void AudioMixer::SetStreamGlobalVolume(float volume) {
    std::lock_guard guard(m_lock);
    m_streamGlobalVolume = std::clamp(volume, 0.0f, 1.0f);
}

void AudioMixer::EndStream(Stream& stream) {
    stream.state = StreamState::Stopped;
    stream.position = 0;
    stream.Forget();
}

// Extends the decoded frames, which begin at frame `first`, until they reach `until` or the data
// end. When looping, frame numbers run on past the length and the remainder picks the source
// frame. With a length of 10000 the reads are 4096, 4096 and 1808 frames; frame 10000 is then
// source frame 0 and needs a Seek.
void AudioMixer::Decode(Stream& stream, int64_t until) {
    const int channels = stream.format.channels;
    while (stream.length > 0 && stream.first + stream.DecodedFrames() < until) {
        const int64_t next = stream.first + stream.DecodedFrames();
        if (!stream.looping && next >= stream.length) return;
        // What lies behind the play position is never read again.
        const int64_t index = int64_t(stream.position >> kFractionBits);
        // Holding frames 0 to 4095 with the play position in 4095, this drops 4095 frames and
        // moves one to the front, to be interpolated towards the next one read. A large step may
        // pass everything held; then all of it is dropped and the loop reads on until it catches
        // up.
        if (index > stream.first) {
            const int64_t drop = std::min(index - stream.first, stream.DecodedFrames());
            const auto kept = stream.decoded.begin() + drop * channels;
            std::copy(kept, stream.decoded.begin() + ptrdiff_t(stream.decodedSamples), stream.decoded.begin());
            stream.decodedSamples -= size_t(drop * channels);
            stream.first += drop;
        }
        const int64_t frame = next % stream.length;
        bool readable = true;
        if (stream.sourceNext != frame) readable = stream.source->Seek(frame);
        const int want = int(std::min<int64_t>(kStreamChunkFrames, stream.length - frame));
        const size_t held = stream.decodedSamples;
        // The vector grows but is not shrunk here; decodedSamples, not its size, says how much is
        // valid.
        if (stream.decoded.size() < held + size_t(want) * channels) stream.decoded.resize(held + size_t(want) * channels);
        // The count is clamped because it becomes an offset into the buffer. A failed Seek reads
        // nothing and so counts as the end of the data.
        const int got = readable ? std::clamp(stream.source->Read(stream.decoded.data() + held, want), 0, want) : 0;
        stream.decodedSamples = held + size_t(got) * channels;
        stream.sourceNext = readable ? frame + got : -1;
        // At frame 0 this makes the length 0, and MixStream then ends the stream, looping or not.
        if (got == 0) {
            // The data end before the length the source told: they end here from now on.
            stream.length = frame;
            stream.sourceNext = -1;
            stream.Forget();
            return;
        }
    }
}

template <auto kInto>
int AudioMixer::MixStream(Stream& stream, float* mix, int frames) {
    const float gain = stream.volume * m_streamGlobalVolume;
    const bool stereo = stream.format.channels == 2;
    int done = 0;
    while (done < frames && stream.state == StreamState::Playing) {
        if (stream.length <= 0) {
            EndStream(stream);
            break;
        }
        const int64_t index = int64_t(stream.position >> kFractionBits);
        if (index >= stream.length) {
            if (!stream.looping) {
                EndStream(stream);
                break;
            }
            const uint64_t span = uint64_t(stream.length) << kFractionBits;
            // `first` moves back together with the position, so the decoded frames stay usable
            // across the loop. With a length of 100, position 100.5 and `first` 90 become 0.5 and
            // -10, and the offset into the decoded frames is 10.5 both times.
            stream.position -= span;
            stream.first -= stream.length;
            if (stream.position >= span) {
                stream.position %= span;
                stream.Forget();
            }
            continue;
        }
        Decode(stream, index + 2);
        const int64_t held = stream.first + stream.DecodedFrames() - index;
        if (held <= 0) continue;  // the data ended sooner than told: the top sees the new length
        const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.decoded.data());
        // The position within the decoded frames: whole frames counted from `first`, with the same
        // fraction. The mixing advances this copy, and the difference is added to the stream's
        // position afterwards.
        uint64_t relative = uint64_t(index - stream.first) << kFractionBits | (stream.position & kFractionMask);
        const uint64_t before = relative;
        if (held >= 2) {
            // Every output frame whose source frame and the one after it are held.
            const uint64_t limit = uint64_t(stream.DecodedFrames() - 1) << kFractionBits;
            // Rounded up, as in VoiceKernel: with 3 decoded frames, `relative` at 0.5 and a step
            // of 1, the limit is 2 and the run is 2 outputs, at 0.5 and 1.5. Having two frames
            // held puts `relative` below the limit, so the subtraction cannot wrap.
            const int run = int(std::min<uint64_t>((limit - relative - 1) / stream.step + 1, uint64_t(frames - done)));
            if (stereo) MixRun<Pcm16, 2, kInto>(data, relative, stream.step, gain, gain, mix + 2 * done, run);
            else MixRun<Pcm16, 1, kInto>(data, relative, stream.step, gain, gain, mix + 2 * done, run);
            done += run;
        } else {
            // The last frame of a stream that does not loop is held until its time is up.
            if (stereo) MixLastFrame<Pcm16, 2, kInto>(data, stream.DecodedFrames(), relative, false, gain, gain, mix + 2 * done);
            else MixLastFrame<Pcm16, 1, kInto>(data, stream.DecodedFrames(), relative, false, gain, gain, mix + 2 * done);
            relative += stream.step;
            ++done;
        }
        stream.position += relative - before;
    }
    // A stream that has just played its last frame reports that it ended.
    if (stream.state == StreamState::Playing && !stream.looping && int64_t(stream.position >> kFractionBits) >= stream.length)
        EndStream(stream);
    return done;
}

// The lock is held throughout, so changes from other threads land between calls. Sums stay in
// float, so sources that together exceed 16 bits are clipped once, after the master gain.
void AudioMixer::Render(int16_t* samples, int frames) {
    std::lock_guard guard(m_lock);
    if (std::none_of(m_voices.begin(), m_voices.end(), [](const Voice& v) { return v.playing; }) &&
        std::none_of(m_streams.begin(), m_streams.end(),
                     [](const Stream& s) { return s.state == StreamState::Playing; })) {
        std::memset(samples, 0, sizeof(int16_t) * kOutputChannels * size_t(frames));
        return;
    }
    const float master = float(m_masterGain) / float(kMaxMasterGain);
    float* mix = m_mix.data();
    for (int offset = 0; offset < frames; offset += kChunkFrames) {
        const int n = std::min(kChunkFrames, frames - offset);
        bool fresh = true;  // nothing is in the chunk yet
        // The first source writes; what it leaves of the chunk is cleared.
        const auto put = [&](auto mixSource) {
            // If the first source ends after 100 of 256 frames, slots 0 to 199 are written and 200
            // to 511 cleared, so later sources can add over the whole chunk. The integral_constant
            // carries the mode in its type, which lets the callers pass it on as a template
            // argument.
            if (fresh) {
                const int done = mixSource(std::integral_constant<Into, Into::Write>{});
                std::fill(mix + 2 * done, mix + 2 * n, 0.0f);
                fresh = false;
            } else {
                mixSource(std::integral_constant<Into, Into::Add>{});
            }
        };
        for (Voice& voice : m_voices)
            if (voice.playing) put([&](auto into) { return MixVoice<decltype(into)::value>(voice, mix, n); });
        for (Stream& stream : m_streams)
            if (stream.state == StreamState::Playing)
                put([&](auto into) { return MixStream<decltype(into)::value>(stream, mix, n); });
        // The sources may all have ended in an earlier chunk of this call; without this the chunk
        // would repeat what the buffer last held.
        if (fresh) std::fill(mix, mix + 2 * n, 0.0f);
        ToPcm16(mix, master, samples + 2 * offset, 2 * n);
    }
}

// Moves time on without sound. Nothing is decoded here, so a stream's end is judged by its length
// as known so far.
void AudioMixer::Skip(int64_t frames) {
    std::lock_guard guard(m_lock);
    for (Voice& voice : m_voices)
        if (voice.playing)
            Advance(voice.position, voice.step, voice.buffer->Frames(), voice.looping, voice.playing, frames);
    for (Stream& stream : m_streams) {
        if (stream.state != StreamState::Playing) continue;
        // Advance takes a remainder by the length, so a looping stream cut to 0 frames must not
        // reach it; it is ended instead.
        bool playing = stream.length > 0;
        if (playing) Advance(stream.position, stream.step, stream.length, stream.looping, playing, frames);
        // The decoded frames did not move along with the position, so they are given up.
        if (playing) stream.Forget();
        else EndStream(stream);
    }
}

}  // namespace platform
