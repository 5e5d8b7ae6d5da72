#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AudioBuffer.h"
#include "platform/AudioOutput.h"
#include "platform/AudioStream.h"

namespace platform {

// Volumes and pans in hundredths of a decibel.
constexpr int kSilentMillibels = -10000;
constexpr int kMaxPan = 10000;
constexpr int kMinVoiceFrequency = 100;
constexpr int kMaxVoiceFrequency = 100000;
constexpr int kMaxMasterGain = 65535;
// The longest stream played, in frames: over 13 hours at 44100 Hz. A longer length told by a file
// would overflow the stream's position.
constexpr int64_t kMaxStreamFrames = (int64_t{1} << 31) - 1;

// The factor of an attenuation: 10^(mB / 2000), and exactly 0 at -10000 and below.
float MillibelsToGain(int millibels);

// What a stream reports of itself.
enum class StreamState { Stopped = 0, Playing = 1, Paused = 3 };

// Plays voices over buffers and streams over their sources into one output. Every call is safe from the main, loading and
// audio threads; the output renders under the same lock, so what a call changes is heard whole.
class AudioMixer final : private AudioRenderer {
public:
    using VoiceId = uint32_t;  // 0 is never a voice

    // Starts the output at once; it stops before the mixer goes.
    explicit AudioMixer(std::unique_ptr<AudioOutput> output);
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // A stopped voice at the start of the buffer, at full volume, centred, at the buffer's own
    // rate; 0 for a null buffer.
    VoiceId CreateVoice(std::shared_ptr<const AudioBuffer> buffer);
    void DestroyVoice(VoiceId voice);

    // From where the voice stands. False for an unknown voice.
    bool Play(VoiceId voice, bool loop);
    // Keeps the position.
    void Stop(VoiceId voice);
    void Rewind(VoiceId voice);
    bool IsPlaying(VoiceId voice);

    // -10000 (silent) to 0; values outside are clamped.
    void SetVolume(VoiceId voice, int millibels);
    int GetVolume(VoiceId voice);
    // Attenuation of the other side: positive values quieten the left, negative the right;
    // clamped to +-10000. A mono voice sounds on both sides.
    void SetPan(VoiceId voice, int pan);
    int GetPan(VoiceId voice);
    // Clamped to 100..100000 Hz; resampled linearly to the output rate.
    void SetFrequency(VoiceId voice, int hz);
    // 0 for an unknown voice.
    int GetFrequency(VoiceId voice);

    // 0..65535 over everything the mixer plays: the stand-in for the system's wave-out volume.
    void SetMasterGain(int gain);
    int GetMasterGain();
    // Voices made and not yet destroyed.
    int GetVoiceCount();

    // Streams decode as they play, on the output's thread, and are resampled to the output rate.
    // A stopped stream at its start, at full volume, not looping; 0 for a null source or one of
    // more than kMaxStreamFrames frames.
    using StreamId = uint32_t;  // 0 is never a stream
    StreamId CreateStream(std::unique_ptr<AudioStreamSource> source);
    // The source goes with it, on the calling thread.
    void DestroyStream(StreamId stream);
    // From the start, or from where it stands. False for an unknown stream.
    bool PlayStream(StreamId stream, bool restart);
    // Both keep the position; only the state they report differs.
    void StopStream(StreamId stream);
    void PauseStream(StreamId stream);
    StreamState GetStreamState(StreamId stream);
    // A factor, clamped to 0..1.
    void SetStreamVolume(StreamId stream, float volume);
    // A looping stream goes on at its first frame after its last, with no gap.
    void SetStreamLoop(StreamId stream, bool loop);
    // In bytes of the stream's decoded 16-bit frames at its own rate. A position at or past the
    // end is the start.
    void SetStreamPosition(StreamId stream, int64_t bytes);
    int64_t GetStreamPosition(StreamId stream);
    // A factor over every stream, 0..1; 1 until set.
    void SetStreamGlobalVolume(float volume);

private:
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const AudioBuffer> buffer;
        uint64_t position = 0;  // frames, 32.32 fixed point
        uint64_t step = 0;      // frames a output frame, 32.32
        int frequency = 0;
        int volume = 0;
        int pan = 0;
        float gainLeft = 1.0f;
        float gainRight = 1.0f;
        bool playing = false;
        bool looping = false;
    };

    // A stream's frames are counted on a timeline that runs on through its loops: frame v is the
    // source's frame v mod length. `decoded` holds the frames from `first` on, so a loop's seam
    // reads its last and first frames side by side.
    struct Stream {
        StreamId id = 0;
        std::unique_ptr<AudioStreamSource> source;
        AudioFormat format;
        int64_t length = 0;     // frames; shortened where the data end early
        uint64_t position = 0;  // frames on the timeline, 32.32
        uint64_t step = 0;
        // Only the first `decodedSamples` are frames: the rest is room kept for the next decode, so
        // that no decode clears what the source then writes over.
        std::vector<int16_t> decoded;
        size_t decodedSamples = 0;
        int64_t first = 0;
        int64_t sourceNext = -1;  // the frame the source reads next; -1 when unknown
        float volume = 1.0f;
        StreamState state = StreamState::Stopped;
        bool looping = false;

        int64_t DecodedFrames() const { return int64_t(decodedSamples) / format.channels; }
        void Forget() {
            decodedSamples = 0;
            first = int64_t(position >> 32);
        }
    };

    void Render(int16_t* samples, int frames) override;
    void Skip(int64_t frames) override;

    Voice* FindLocked(VoiceId voice);
    // Under the lock, after the output has caught up; false for an unknown voice.
    template <class Change>
    bool ChangeVoice(VoiceId voice, Change change);
    int ReadVoice(VoiceId voice, int Voice::*field);
    static void UpdateGains(Voice& voice);
    // Both return the frames put into the mix from its start: fewer when the source ended.
    template <auto kInto>
    static int MixVoice(Voice& voice, float* mix, int frames);
    Stream* FindStreamLocked(StreamId stream);
    template <class Change>
    bool ChangeStream(StreamId stream, Change change);
    template <auto kInto>
    int MixStream(Stream& stream, float* mix, int frames);
    // Decodes until the timeline up to frame `until` (exclusive) is held, or the data end.
    static void Decode(Stream& stream, int64_t until);
    static void EndStream(Stream& stream);

    std::unique_ptr<AudioOutput> m_output;
    std::mutex m_lock;
    std::vector<Voice> m_voices;
    VoiceId m_nextId = 1;
    int m_masterGain = kMaxMasterGain;
    std::vector<Stream> m_streams;
    StreamId m_nextStreamId = 1;
    float m_streamGlobalVolume = 1.0f;
    std::vector<float> m_mix;  // the render scratch, used under the lock
};

}  // namespace platform
