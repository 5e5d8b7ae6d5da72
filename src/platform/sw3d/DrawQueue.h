#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sw3d/BandWorkers.h"
#include "platform/sw3d/Rasterizer.h"

namespace platform::sw3d {

// Draws queued while drawing is spread over threads, replayed band by band when someone needs the
// pixels. Every band runs every draw that reaches its rows, so the result is the one-thread result.
// Each draw is set up once, by whichever thread takes its batch, and every band it reaches scans the
// set-up work: a frame of many small draws would otherwise set each up once per band.
class DrawQueue {
public:
    // Below bandWork a flush is drawn on the calling thread. Waking the threads costs the caller some
    // microseconds, and on a loaded machine the last band waits for a thread the system has put aside:
    // a frame of text (some 300,000 pixels of glyphs, a fifth of a millisecond) drew no faster in
    // bands, a frame of sprites (4 million pixels, a millisecond) in a third of the time.
    static constexpr int64_t kBandWork = int64_t{1} << 20;
    // What a pixel of a pixel program costs against a pixel of 1:1 blending.
    static constexpr int64_t kProgramPixelWork = 16;
    DrawQueue(int threads, int64_t bandWork);

    void Add(const RasterState& state, PrimitiveType type, uint32_t count, const RasterVertex* vertices,
             uint32_t vertexCount, const uint16_t* indices);
    void AddTexelRects(const RasterState& state, const TexelRect* rects, uint32_t count);
    bool Empty() const { return m_draws.empty(); }
    // What the queued draws cost, roughly, in pixels of a 1:1 blend.
    int64_t Work() const { return m_work; }
    int64_t BandWork() const { return m_bandWork; }
    // Draws everything queued and empties the queue; returns the pixels written.
    int64_t Run();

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

    uint32_t Share(const RasterState& state);
    void Replay(Rasterizer& r, const Draw& draw, const RasterState& state) const;
    int64_t RunOnOneThread();
    int64_t RunInBands();
    void SetUp(size_t batch, Rasterizer& r, std::vector<RasterState>& states, ScanSteps& steps) const;
    void Prepare(size_t batch, Rasterizer& r);
    void ScanBand(int top, int bottom, size_t batches, Lane& lane);
    int TakeBand(int worker, int bands);
    void RowsOfLine(const Draw& draw, const RasterState& s, int& top, int& bottom) const;

    BandWorkers m_workers;
    std::vector<Lane> m_lanes;  // one per worker
    std::vector<std::unique_ptr<Batch>> m_batches;
    std::unique_ptr<std::atomic<bool>[]> m_bandTaken;
    int m_bandCapacity = 0;
    std::vector<RasterState> m_states;  // without textures: draws in a row mostly differ in those alone
    std::vector<RasterVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    std::vector<TexelRect> m_texelRects;
    std::vector<Draw> m_draws;
    const int64_t m_bandWork;
    int64_t m_work = 0;  // what the draws cost, roughly, in pixels of a 1:1 blend
};

// Sends one primitive list to a rasterizer: lists, strips (pairs as quads) and line strips.
void ReplayPrimitives(Rasterizer& r, const RasterState& s, PrimitiveType type, uint32_t count, const RasterVertex* v,
                      const uint16_t* indices);
uint32_t VertexCountOf(PrimitiveType type, uint32_t count);

}  // namespace platform::sw3d
