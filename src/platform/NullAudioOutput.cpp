#include <mutex>

#include "platform/AudioOutput.h"
#include "platform/Clock.h"

namespace platform {
namespace {

// No thread and no timer: the frames that have played are worked out on demand from the
// platform clock, so an idle game costs nothing and a test's clock drives playback.
class NullAudioOutput final : public AudioOutput {
public:
    void Start(AudioRenderer& renderer) override {
        std::lock_guard guard(m_lock);
        m_renderer = &renderer;
        m_startMs = TickCountMs();
        m_consumed = 0;
    }
    void Stop() override {
        std::lock_guard guard(m_lock);
        m_renderer = nullptr;
    }
    void CatchUp() override {
        std::lock_guard guard(m_lock);
        if (!m_renderer) return;
        const int64_t elapsed = TickCountMs() - m_startMs;
        const int64_t due = elapsed > 0 ? elapsed * kOutputRate / 1000 : 0;
        if (due <= m_consumed) return;
        m_renderer->Skip(due - m_consumed);
        m_consumed = due;
    }

private:
    std::mutex m_lock;
    AudioRenderer* m_renderer = nullptr;
    int64_t m_startMs = 0;
    int64_t m_consumed = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeNullAudioOutput() { return std::make_unique<NullAudioOutput>(); }

std::unique_ptr<AudioOutput> MakeAudioOutput() {
    if (std::unique_ptr<AudioOutput> sdl = MakeSdlAudioOutput()) return sdl;
    return MakeNullAudioOutput();
}

}  // namespace platform
