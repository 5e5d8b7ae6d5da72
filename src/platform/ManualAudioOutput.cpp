#include "platform/AudioOutput.h"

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
    std::vector<int16_t> samples(static_cast<size_t>(frames > 0 ? frames : 0) * kOutputChannels);
    std::lock_guard guard(m_lock);
    if (m_renderer && frames > 0) m_renderer->Render(samples.data(), frames);
    return samples;
}

}  // namespace platform
