#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Every output plays 44100 Hz stereo, signed 16-bit, left then right.
constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

// What an output pulls its audio from (the mixer).
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // Fills `frames` stereo frames.
    virtual void Render(int16_t* samples, int frames) = 0;
    // Moves on by `frames` exactly as Render would, for audio nobody hears.
    virtual void Skip(int64_t frames) = 0;
};

// Where the mixed audio goes: a sound device, nothing in real time, or a test's buffer.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts pulling from the renderer, which must stay alive until Stop.
    virtual void Start(AudioRenderer& renderer) = 0;
    // Once it returns, the renderer is no longer called.
    virtual void Stop() = 0;
    // The renderer calls it (holding none of its locks) before it reads or changes what plays:
    // an output without a thread of its own consumes here what has played since.
    virtual void CatchUp() {}
};

// SDL's default device; null when SDL opens none.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput();
// No device: audio is consumed in real time on the platform clock, so what plays still ends
// when it would have ended.
std::unique_ptr<AudioOutput> MakeNullAudioOutput();
// SDL's device, else the null output.
std::unique_ptr<AudioOutput> MakeAudioOutput();

// Renders exactly what it is asked for, when asked: for tests and rigs that step time themselves.
class ManualAudioOutput final : public AudioOutput {
public:
    void Start(AudioRenderer& renderer) override;
    void Stop() override;
    // The next `frames` stereo frames, interleaved; silence while no renderer is started.
    std::vector<int16_t> Render(int frames);
    // The same into the caller's room for 2 x `frames` samples, as a device's callback gets them.
    void Render(int16_t* samples, int frames);

private:
    std::mutex m_lock;
    AudioRenderer* m_renderer = nullptr;
};

}  // namespace platform
