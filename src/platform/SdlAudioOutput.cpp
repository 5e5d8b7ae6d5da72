#include <SDL.h>

#include <atomic>
#include <cstring>

#include "platform/AudioOutput.h"

namespace platform {
namespace {

// About 46 ms a callback: effects still start with the click that asks for them, and the audio
// thread, which wakes for every callback even when nothing plays, costs half of what 1024 frames
// would (0.4% of a core instead of 0.65% with SDL's dummy driver, measured).
constexpr int kDeviceFrames = 2048;

class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override {
        if (m_device) SDL_CloseAudioDevice(m_device);
        if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // SDL converts to whatever the device takes, so the renderer always sees our format.
    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        m_subsystem = true;
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = AUDIO_S16SYS;
        want.channels = kOutputChannels;
        want.samples = kDeviceFrames;
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        return m_device != 0;
    }

    void Start(AudioRenderer& renderer) override {
        SDL_LockAudioDevice(m_device);
        m_renderer = &renderer;
        SDL_UnlockAudioDevice(m_device);
        SDL_PauseAudioDevice(m_device, 0);
    }

    void Stop() override {
        SDL_PauseAudioDevice(m_device, 1);
        // The callback runs under the device lock: once we hold it, no call is in flight.
        SDL_LockAudioDevice(m_device);
        m_renderer = nullptr;
        SDL_UnlockAudioDevice(m_device);
    }

private:
    static void Callback(void* self, Uint8* stream, int bytes) {
        auto* output = static_cast<SdlAudioOutput*>(self);
        const int frames = bytes / int(sizeof(int16_t) * kOutputChannels);
        if (output->m_renderer) {
            output->m_renderer->Render(reinterpret_cast<int16_t*>(stream), frames);
        } else {
            std::memset(stream, 0, static_cast<size_t>(bytes));
        }
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
    AudioRenderer* m_renderer = nullptr;  // changed only under the device lock
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput() {
    auto output = std::make_unique<SdlAudioOutput>();
    if (!output->Open()) return nullptr;
    return output;
}

}  // namespace platform
