#pragma once
#include <cstdint>
#include <string>

// The pace of the main loop: logic ticks of a fixed length, frames at the display's rate, the
// time the loop owes between them, and the figures the end of a run prints. Times are the
// platform clock's milliseconds.
class FrameTimer {
public:
    // What one frame step works with, taken once at its start.
    struct Pace {
        double msPerFrame;
        double ticksPerFrame;
        // Ticks follow the display's refresh (full screen or vsync, real speed, frames drawn)
        // instead of the clock.
        bool smooth;
    };
    // What the end of a run prints. Times are the platform clock's milliseconds.
    struct RunFigures {
        int64_t startMs = 0;
        int64_t sleeps = 0;
        int64_t updates = 0;
        int64_t dirtyUpdates = 0;
        int64_t draws = 0;
        int64_t drawMs = 0;  // all draws'
        int64_t lastPresentMs = 0;
        int64_t presents = 0;
    };

    explicit FrameTimer(int64_t now);

    int GetFrameTime() const { return m_frameTime; }
    // The display's rate; one it had to guess or clamp cannot pace smooth ticks.
    void SetRefreshRate(int rate, bool exact);
    bool AreSmoothUpdatesDisabled() const { return m_smoothUpdatesDisabled; }
    double GetUpdateMultiplier() const { return m_updateMultiplier; }
    void SetUpdateMultiplier(double multiplier) { m_updateMultiplier = multiplier; }
    // Paused, or a multiplier that stops time: no tick and no frame.
    bool IsFrozen() const { return m_paused || !(m_updateMultiplier > 0.0); }
    Pace GetPace(bool runningWindowed, bool waitForVsync) const;

    // Elapsed time since the last tick, with at most 200 ms of backlog.
    void AccumulateElapsed();
    void ResetElapsed();

    // Counts a tick attempt of this frame; true when a tick is due.
    bool TickDue(const Pace& pace, bool loadingCompletionHandled);
    // A due tick is about to run: watches for frames that come faster than the display says.
    void NoteDueTick(int64_t now);
    void NoteUpdated() { m_updatedSinceDraw = true; }
    bool IsUpdatedSinceDraw() const { return m_updatedSinceDraw; }
    // After a tick, the frame runs the ticks it owes beyond one.
    void BeginCatchUp(const Pace& pace) { m_extraTickAccumulator += pace.ticksPerFrame - 1.0; }
    bool ExtraTickDue();
    void ExtraTickDone() { m_extraTickAccumulator -= 1.0; }
    void EndCatchUp(const Pace& pace);
    void EndFrameWithoutTick() { m_ticksThisFrame = 0; }
    // Sleeps what is left of the frame; the milliseconds slept.
    int64_t SleepRestOfFrame(const Pace& pace);
    // How long the loop may wait for input instead: until the frame that runs the first tick the
    // widgets do not call quiet, and no longer than the backlog holds. 0 when that is no longer
    // than the rest of the frame, or ticks are due. The quiet ticks run after the wait.
    int64_t QuietWait(const Pace& pace, int quietTicks) const;
    // How many frames run back to back take this many ticks.
    int FramesForTicks(const Pace& pace, int ticks) const;
    void NoteSleep() { ++m_figures.sleeps; }
    // While the loading thread runs it gets about twice the time the frame step took.
    void ThrottleForLoading(int64_t stepStart, int64_t slept);

    // Drawing: while loading, a gap after each frame.
    bool DrawDue(int64_t now) const { return now >= m_nextDrawTime; }
    void SkipDraw();
    void NoteDraw(int64_t drawStart, int64_t drawEnd);
    // The present starts now; returns the time.
    int64_t BeginPresent();
    void EndPresent(int64_t presentStart, int64_t drawStart, bool loading);

    void CountUpdate() { ++m_figures.updates; }
    void CountDirtyUpdate() { ++m_figures.dirtyUpdates; }
    void NotePresent() { ++m_figures.presents; }
    int64_t GetUpdateCount() const { return m_figures.updates; }
    void SetStartTime(int64_t now) { m_figures.startMs = now; }
    RunFigures& GetRunFigures() { return m_figures; }
    const RunFigures& GetRunFigures() const { return m_figures; }
    // The figures as the end of a run prints them.
    std::string GetRunStatistics() const;
    // The time the loop owes ticks for.
    double GetElapsedMs() const { return m_elapsedAccumulator; }

private:
    int m_frameTime = 10;
    int m_frameRate = 100;
    double m_updateMultiplier = 1.0;
    bool m_paused = false;
    double m_elapsedAccumulator = 0.0;
    int64_t m_lastTime = 0;
    double m_extraTickAccumulator = 0.0;
    int m_ticksThisFrame = 0;
    bool m_updatedSinceDraw = true;
    bool m_drawSkipped = false;
    bool m_smoothUpdatesDisabled = false;
    int m_fastTicksInWindow = 0;
    int64_t m_fastWindowStart;
    int m_fastWindowStreak = 0;
    int64_t m_nextDrawTime;
    RunFigures m_figures;
};
