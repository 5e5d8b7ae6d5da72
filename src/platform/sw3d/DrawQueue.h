#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/sw3d/BandWorkers.h"
#include "platform/sw3d/Rasterizer.h"

namespace platform::sw3d {

// Draws queued while drawing is spread over threads, replayed band by band when someone needs the
// pixels. Every band runs every draw that reaches its rows, so the result is the one-thread result.
class DrawQueue {
public:
    explicit DrawQueue(int threads);

    void Add(const RasterState& state, PrimitiveType type, uint32_t count, const RasterVertex* vertices,
             uint32_t vertexCount, const uint16_t* indices);
    bool Empty() const { return m_draws.empty(); }
    // Draws everything queued and empties the queue; returns the pixels written.
    int64_t Run();

private:
    struct Draw {
        size_t state;
        PrimitiveType type;
        uint32_t count;
        size_t firstVertex;
        size_t firstIndex;
        bool indexed;
        int top, bottom;  // rows the draw may touch, so bands skip it cheaply
    };

    // A worker's rasterizer on cache lines of its own: it counts the pixels of every row it writes.
    struct alignas(64) Lane {
        Rasterizer rasterizer;
    };

    BandWorkers m_workers;
    std::vector<Lane> m_lanes;  // one per worker
    std::deque<RasterState> m_states;
    std::vector<RasterVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    std::vector<Draw> m_draws;
};

// Sends one primitive list to a rasterizer: lists, strips (pairs as quads) and line strips.
void ReplayPrimitives(Rasterizer& r, const RasterState& s, PrimitiveType type, uint32_t count, const RasterVertex* v,
                      const uint16_t* indices);
uint32_t VertexCountOf(PrimitiveType type, uint32_t count);

}  // namespace platform::sw3d
