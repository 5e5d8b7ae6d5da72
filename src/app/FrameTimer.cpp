#include "app/FrameTimer.h"

#include <algorithm>
#include <cmath>

#include "core/StringUtil.h"
#include "platform/Clock.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
// More backlog than this is given up: after a long stall the game does not race to catch up.
constexpr double kMaxBacklogMs = 200.0;
// Once loading is over, a frame runs at most this many ticks (at real speed) before it is drawn.
constexpr double kMaxTicksPerFrame = 10.0;
// With smooth ticks a tick is due three quarters into its frame, and each frame gives back a
// little time so that the ticks settle on the display's refresh. The drift is a float: the frame
// loses exactly that much.
constexpr double kSmoothDueFraction = 0.75;
constexpr float kSmoothDrift = 0.2f;
// A second's worth of ticks in less than this, three times running, means the display runs
// faster than it says: smooth ticks would then run the game too fast.
constexpr int64_t kFastWindowMs = 800;
constexpr int kFastWindowsToGiveUp = 3;
// While loading: at most this long a wait per step, and after each draw its cost (at least the
// minimum) plus a gap before the next.
constexpr int64_t kMaxLoadingWaitMs = 250;
constexpr int64_t kMinDrawCostMs = 15;
constexpr int64_t kLoadingDrawGapMs = 35;
// The clock counts whole milliseconds and a frame may last a fraction more: after frames are
// taken off, the backlog can fall a rounding error short of a frame whose time the clock says has
// come. Such a frame is due, and waits are rounded up to whole milliseconds past this slack.
constexpr double kRoundingSlackMs = 1e-6;

int64_t Now() { return platform::TickCountMs(); }

}  // namespace

FrameTimer::FrameTimer(int64_t now) : m_fastWindowStart(now), m_nextDrawTime(now) {}

void FrameTimer::SetRefreshRate(int rate, bool exact) {
    m_frameRate = rate;
    m_smoothUpdatesDisabled = !exact;
}

FrameTimer::Pace FrameTimer::GetPace(bool runningWindowed, bool waitForVsync) const {
    return Pace{
        .msPerFrame = kMsPerSecond / (m_frameRate * m_updateMultiplier),
        .ticksPerFrame = kMsPerSecond / (double(m_frameTime) * m_frameRate),
        .smooth = !m_drawSkipped && !m_smoothUpdatesDisabled && (!runningWindowed || waitForVsync) &&
                  m_updateMultiplier == 1.0,
    };
}

void FrameTimer::AccumulateElapsed() {
    const int64_t t = Now();
    // Time beyond the backlog is given up, however it passed (a stall, a wait that woke late): a
    // wait for input is no longer than the backlog holds, so its ticks all come.
    if (m_lastTime != 0) m_elapsedAccumulator = std::min(m_elapsedAccumulator + double(t - m_lastTime), kMaxBacklogMs);
    m_lastTime = t;
}

void FrameTimer::ResetElapsed() {
    m_elapsedAccumulator = 0.0;
    m_lastTime = Now();
}

bool FrameTimer::TickDue(const Pace& pace, bool loadingCompletionHandled) {
    ++m_ticksThisFrame;
    const bool capped =
        m_ticksThisFrame >= int(std::ceil(m_updateMultiplier * kMaxTicksPerFrame)) && loadingCompletionHandled;
    if (capped) return false;
    if (pace.smooth && !m_updatedSinceDraw) return true;
    if (pace.smooth) return m_elapsedAccumulator >= std::trunc(kSmoothDueFraction * pace.msPerFrame);
    return m_elapsedAccumulator + kRoundingSlackMs >= pace.msPerFrame;
}

void FrameTimer::NoteDueTick(int64_t now) {
    if (m_updateMultiplier != 1.0) return;
    const int ticksPerSecond = int((m_frameTime + kMsPerSecond - 1) / m_frameTime);
    if (++m_fastTicksInWindow < ticksPerSecond) return;
    if (now - m_fastWindowStart <= kFastWindowMs) {
        if (++m_fastWindowStreak >= kFastWindowsToGiveUp) m_smoothUpdatesDisabled = true;
    } else {
        m_fastWindowStreak = 0;
    }
    m_fastWindowStart = now;
    m_fastTicksInWindow = 0;
}

bool FrameTimer::ExtraTickDue() {
    if (m_extraTickAccumulator < 1.0) return false;
    ++m_ticksThisFrame;
    return true;
}

void FrameTimer::EndCatchUp(const Pace& pace) {
    m_elapsedAccumulator -= pace.msPerFrame;
    if (pace.smooth) m_elapsedAccumulator = std::max(0.0, m_elapsedAccumulator - double(kSmoothDrift));
}

int64_t FrameTimer::SleepRestOfFrame(const Pace& pace) {
    // Less than a millisecond to wait still sleeps one: waiting by spinning would keep a core
    // busy for nothing.
    const double remaining = pace.msPerFrame - m_elapsedAccumulator - kRoundingSlackMs;
    const int sleep = remaining > 0.0 ? std::max(1, static_cast<int>(std::ceil(remaining))) : 0;
    if (sleep <= 0) return 0;
    platform::SleepMs(sleep);
    ++m_figures.sleeps;
    return sleep;
}

int64_t FrameTimer::QuietWait(const Pace& pace, int quietTicks) const {
    if (m_elapsedAccumulator + kRoundingSlackMs >= pace.msPerFrame) return 0;
    const double rest = std::max(1.0, pace.msPerFrame - m_elapsedAccumulator);
    // Until the frame that runs the first tick which may change something, and no longer than the
    // backlog holds: the quiet ticks run with that one, after the wait, and none is given up.
    const double backlogTicks = kMaxBacklogMs / double(m_frameTime);
    const int ticks = double(quietTicks) + 1.0 < backlogTicks ? quietTicks + 1 : static_cast<int>(backlogTicks);
    const double wait =
        std::min(FramesForTicks(pace, ticks) * pace.msPerFrame, kMaxBacklogMs) - m_elapsedAccumulator - kRoundingSlackMs;
    return wait > rest ? static_cast<int64_t>(std::ceil(wait)) : 0;
}

int FrameTimer::FramesForTicks(const Pace& pace, int ticks) const {
    // A frame runs one tick and the extra ones its share of the tick rate has gathered.
    double extra = m_extraTickAccumulator;
    const double gain = std::min(pace.ticksPerFrame - 1.0, double(ticks));
    int frames = 0;
    for (int run = 0; run < ticks; ++frames) {
        ++run;
        for (extra += gain; extra >= 1.0 && run < ticks; extra -= 1.0) ++run;
    }
    return frames;
}

void FrameTimer::ThrottleForLoading(int64_t stepStart, int64_t slept) {
    const int64_t wait = std::min<int64_t>(2 * (Now() - slept - stepStart) - slept, kMaxLoadingWaitMs);
    if (wait >= 0) platform::SleepMs(static_cast<int>(wait));
}

void FrameTimer::SkipDraw() {
    m_drawSkipped = true;
    m_updatedSinceDraw = false;
}

void FrameTimer::NoteDraw(int64_t drawStart, int64_t drawEnd) {
    ++m_figures.draws;
    m_drawSkipped = false;
    m_figures.drawMs += drawEnd - drawStart;
}

int64_t FrameTimer::BeginPresent() {
    return Now();
}

void FrameTimer::EndPresent(int64_t presentStart, int64_t drawStart, bool loading) {
    const int64_t end = Now();
    m_figures.lastPresentMs = end - presentStart;
    if (loading) {
        m_nextDrawTime += std::max(end - drawStart, kMinDrawCostMs) + kLoadingDrawGapMs;
        if (m_nextDrawTime < end) m_nextDrawTime = end;
    } else {
        m_nextDrawTime = end;
    }
    m_updatedSinceDraw = false;
}

std::string FrameTimer::GetRunStatistics() const {
    const RunFigures& f = m_figures;
    const int64_t ms = Now() - f.startMs;
    std::string stats = NarrowFormat("Seconds       = %g\r\n", double(ms) / kMsPerSecond);
    stats += NarrowFormat("Sleep Count   = %lld\r\n", static_cast<long long>(f.sleeps));
    stats += NarrowFormat("Update Count  = %lld\r\n", static_cast<long long>(f.updates));
    stats += NarrowFormat("Draw Count    = %lld\r\n", static_cast<long long>(f.draws));
    stats += NarrowFormat("Draw Time     = %lld\r\n", static_cast<long long>(f.drawMs));
    stats += NarrowFormat("Screen Blt    = %lld\r\n", static_cast<long long>(f.lastPresentMs));
    // 64-bit arithmetic: a long run must not overflow the product.
    if (f.drawMs + f.lastPresentMs > 0) {
        stats += NarrowFormat("Avg FPS       = %lld\r\n",
                              static_cast<long long>(f.draws * kMsPerSecond / (f.drawMs + f.lastPresentMs)));
    }
    return stats;
}
