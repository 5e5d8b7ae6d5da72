#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sw3d/BandWorkers.h"
#include "platform/sw3d/Rasterizer.h"

namespace platform::sw3d {

// Whether the band threads paid for the flushes they drew of late. On a loaded machine they wake late, or
// lose their core in the middle of a band, and the caller draws nearly all of a flush itself on top of the
// queue's own costs, or waits for them: a frame of text drew in up to 1.3 of its one-thread time. Judged
// from what the caller saw of each flush: the pixels the other threads drew, at the caller's own time per
// pixel, against the time it waited for them and a sixteenth of the flush for the queue. A flush they did
// not pay for rests the bands for the flushes after it, twice as many as the rest before when the last
// flush tried after a rest did not pay either, up to kLongestRest; then they are tried again.
class BandPay {
public:
    struct Flush {
        int64_t callerPixels = 0, otherPixels = 0;  // drawn in bands, by the caller and by the other threads
        int64_t callerNs = 0;                       // the caller's time drawing its part
        int64_t waitNs = 0;                         // its time waiting for the other threads' pieces
    };
    static constexpr int kLongestRest = 64;
    // What the caller must have drawn of a flush for its time per pixel to tell.
    static constexpr int64_t kTellingPixels = 4096;

    void Note(const Flush& flush);
    // Whether the next flush is to be drawn on the calling thread, whatever its work.
    bool Resting() const { return m_rest > 0; }
    // A flush that the bands would have drawn was drawn straight instead.
    void Rested() {
        if (m_rest > 0) --m_rest;
    }

private:
    double m_nsPerPixel = 0;  // the caller's, in bands; 0 until told
    int m_rest = 0, m_nextRest = 1;
};

// Draws queued while drawing is spread over threads, replayed band by band when someone needs the
// pixels. Every band runs every draw that reaches its rows, so the result is the one-thread result.
// Each draw is set up once, by whichever thread takes its batch, and every band it reaches scans the
// set-up work: a frame of many small draws would otherwise set each up once per band.
// The threads do not wait for the flush: what is queued goes to them in segments, in order, while the
// caller queues the rest, so that they draw while the caller is still issuing draws, and the wake-up
// of a sleeping thread (tens of microseconds on some machines, on the thread that gives it and on the
// one woken) falls within that time instead of after it. A queue only fills when the device expects
// the flush to reach the band work, so the first segment goes early, to wake the threads.
class DrawQueue {
public:
    // Below bandWork a flush is drawn on the calling thread: waking the threads costs more than they
    // win, and on a loaded machine the last band waits for a thread the system has put aside. Drawn
    // in segments, a frame of text (180,000 pixels of glyphs, a fifth of a millisecond) draws in four
    // fifths of its one-thread time, a frame of sprites (4 million pixels) in about half.
    static constexpr int64_t kBandWork = int64_t{1} << 17;
    // The band work at which bands pay for a number of threads (BandWorkFor), the device's default.
    static constexpr int64_t kPayingBandWork = -1;
    // With threads to draw beside the caller, a frame of text: the caller lays out the glyphs, the longer
    // half, and a band thread still gains a fifth on two cores; where it wakes late or shares its core
    // (a frame drew in up to 1.18 of its one-thread time on two loaded cores), BandPay rests the bands.
    // On one thread, bands only keep the rows drawn in the cache: that pays for a flush that covers the
    // target many times over (a frame of sprites), not for a line-by-line one (text).
    static int64_t BandWorkFor(int threads);
    // Rows of a band at most: a band of the target stays in the cache (half the L2 of a core) while
    // every draw that reaches it is drawn.
    static constexpr int64_t kBandBytes = int64_t{512} << 10;
    // What a pixel of a pixel program costs against a pixel of 1:1 blending.
    static constexpr int64_t kProgramPixelWork = 16;
    DrawQueue(int threads, int64_t bandWork);
    ~DrawQueue();

    void Add(const RasterState& state, PrimitiveType type, uint32_t count, const RasterVertex* vertices,
             uint32_t vertexCount, const uint16_t* indices);
    void AddTexelRects(const RasterState& state, const TexelRect* rects, uint32_t count);
    bool Empty() const { return m_filling->draws.empty() && !m_running; }
    // What the draws queued since the last Run cost, roughly, in pixels of a 1:1 blend.
    int64_t Work() const { return m_work; }
    int64_t BandWork() const { return m_bandWork; }
    // Draws everything queued and empties the queue; returns the pixels written.
    int64_t Run();
    // With the band work at which bands pay (kPayingBandWork) and more than one thread, whether the bands
    // paid of late (BandPay); the device draws straight while they rest.
    bool Resting() const { return m_pay.Resting(); }
    void Rested() { m_pay.Rested(); }

private:
    struct Draw {
        uint32_t state;  // the draw's state but for its textures
        uint32_t count;
        uint32_t firstVertex, vertexCount;  // texel rectangles: the first and the count
        uint32_t firstIndex;
        PrimitiveType type;
        bool indexed;
        bool texelRects;
        int top, bottom;  // texel rectangles: the rows they reach
        Surface* texture[kMaxTextureStages];
    };
    // Consecutive draws set up together; bands wait only for the batches they have reached.
    struct alignas(64) Batch {
        std::vector<RasterState> states;  // each draw's whole state, which its set-up points into
        ScanSteps steps;
        std::atomic<bool> ready{false};
    };
    // A worker's rasterizer on cache lines of its own: it counts the pixels of every row it writes.
    // A band that would wait long for a batch sets it up here itself.
    struct alignas(64) Lane {
        Rasterizer rasterizer;
        std::vector<RasterState> states;
        ScanSteps steps;
    };
    // Draws in order, and the run that draws them in bands.
    struct Segment {
        std::vector<RasterState> states;  // without textures: draws in a row mostly differ in those alone
        std::vector<RasterVertex> vertices;
        std::vector<uint16_t> indices;
        std::vector<TexelRect> texelRects;
        std::vector<Draw> draws;
        const Surface* target = nullptr;  // the last draw's
        int64_t work = 0;
        // The rows the draws may reach: bands outside them are no pieces, so a segment of a line or two of
        // text wakes no more threads than it has bands to give.
        int top = 0, bottom = 0;
        std::vector<std::unique_ptr<Batch>> batches;
        std::unique_ptr<std::atomic<bool>[]> bandTaken;
        int bandCapacity = 0;
        int bands = 0, bandHeight = 0;
        int firstBand = 0, endBand = 0;  // those the rows reach
        size_t batchCount = 0;
        int64_t pixelsBefore = 0;  // the lanes' count when the run started
        BandWorkers::Job job;
        void Clear();
    };

    uint32_t Share(Segment& g, const RasterState& state);
    // Adds a draw's rows to its segment's.
    static void Reach(Segment& g, int top, int bottom);
    void Replay(const Segment& g, Rasterizer& r, const Draw& draw, const RasterState& state) const;
    void SetUp(const Segment& g, size_t batch, Rasterizer& r, std::vector<RasterState>& states, ScanSteps& steps) const;
    void ScanBand(const Segment& g, int top, int bottom, Lane& lane);
    int TakeBand(Segment& g, int worker);
    void RowsOfLine(const Segment& g, const Draw& draw, const RasterState& s, int& top, int& bottom) const;
    int64_t RunOnOneThread(const Segment& g);
    int64_t LanePixels() const;
    // Hands what is queued to the threads when it is worth a segment and no segment is running; the
    // caller goes on queueing into the other one.
    void StartWhenDue();
    // A draw into another target than the draws before it starts a segment of its own: bands split each
    // draw by rows, so a draw that reads a surface an earlier draw of its segment wrote would read rows
    // that other bands may not have written yet.
    void EndSegmentBefore(const Surface* target);
    // The filling segment to the threads; the caller fills the other one. last: the flush's last
    // segment, after which the threads need not look for another.
    void HandOver(bool last = false);
    void StartBands(Segment& g, bool moreSoon);
    void FinishRunning();

    // What the caller saw of the flush's bands, for m_pay.
    void StartJudging();
    void NoteCallerTime(std::chrono::steady_clock::time_point since, std::chrono::nanoseconds waited);

    BandWorkers m_workers;
    std::vector<Lane> m_lanes;  // one per worker
    Segment m_segments[2];
    Segment* m_filling = &m_segments[0];
    Segment* m_running = nullptr;
    const int64_t m_bandWork;
    int64_t m_work = 0;     // what the flush's draws cost, roughly, in pixels of a 1:1 blend
    int64_t m_written = 0;  // pixels the flush's finished segments wrote
    const bool m_judged;    // whether m_pay decides: the paying band work, and threads to pay for
    BandPay m_pay;
    BandPay::Flush m_seen;  // of the flush so far, once a segment went to the threads
    bool m_judging = false;
    int64_t m_callerPixelsBefore = 0, m_pixelsBefore = 0;  // the lanes' counts when it did
};

// Sends one primitive list to a rasterizer: lists, strips (pairs as quads) and line strips.
void ReplayPrimitives(Rasterizer& r, const RasterState& s, PrimitiveType type, uint32_t count, const RasterVertex* v,
                      const uint16_t* indices);
uint32_t VertexCountOf(PrimitiveType type, uint32_t count);

}  // namespace platform::sw3d
