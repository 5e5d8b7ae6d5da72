/*
 * Produces sound only when a caller asks for it, from the attached renderer or as silence when
 * there is none. Rendering holds the same lock as Start and Stop, so once Stop returns no other
 * thread is still inside the renderer.
 */
#include "platform/AudioOutput.h"

#include <algorithm>

namespace platform {

void ManualAudioOutput::Start(AudioRenderer& renderer) {
    std::lock_guard guard(m_lock);
    m_renderer = &renderer;
}

void ManualAudioOutput::Stop() {
    std::lock_guard guard(m_lock);
    m_renderer = nullptr;
}

std::vector<int16_t> ManualAudioOutput::Render(int frames) {
    // A negative count would convert to a huge size, so it gives an empty result.
    std::vector<int16_t> samples(static_cast<size_t>(frames > 0 ? frames : 0) * kOutputChannels);
    Render(samples.data(), frames);
    return samples;
}

void ManualAudioOutput::Render(int16_t* samples, int frames) {
    if (frames <= 0) return;
    std::lock_guard guard(m_lock);
    if (m_renderer) {
        m_renderer->Render(samples, frames);
    } else {
        std::fill(samples, samples + static_cast<size_t>(frames) * kOutputChannels, int16_t{0});
    }
}

}  // namespace platform
