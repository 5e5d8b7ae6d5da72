#include "platform/sw3d/DrawQueue.h"

#include <algorithm>
#include <cmath>

namespace platform::sw3d {

void ReplayPrimitives(Rasterizer& r, const RasterState& s, PrimitiveType type, uint32_t count, const RasterVertex* v,
                      const uint16_t* idx) {
    switch (type) {
    case kPrimTriangleList:
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t a = idx ? idx[3 * i] : 3 * i, b = idx ? idx[3 * i + 1] : 3 * i + 1,
                           c = idx ? idx[3 * i + 2] : 3 * i + 2;
            r.DrawTriangle(s, v[a], v[b], v[c]);
        }
        break;
    case kPrimTriangleStrip: {
        auto at = [&](uint32_t i) -> const RasterVertex& { return v[idx ? idx[i] : i]; };
        uint32_t i = 0;
        for (; i + 1 < count; i += 2) r.DrawStripQuad(s, at(i), at(i + 1), at(i + 2), at(i + 3));
        if (i < count) r.DrawTriangle(s, at(i), at(i + 1), at(i + 2));
        break;
    }
    case kPrimLineStrip:
        for (uint32_t i = 0; i < count; ++i) r.DrawLine(s, v[idx ? idx[i] : i], v[idx ? idx[i + 1] : i + 1]);
        break;
    }
}

uint32_t VertexCountOf(PrimitiveType type, uint32_t count) {
    switch (type) {
    case kPrimTriangleList: return 3 * count;
    case kPrimTriangleStrip: return count + 2;
    case kPrimLineStrip: return count + 1;
    }
    return 0;
}

DrawQueue::DrawQueue(int threads) : m_workers(threads), m_lanes(static_cast<size_t>(m_workers.Threads())) {}

void DrawQueue::Add(const RasterState& s, PrimitiveType type, uint32_t count, const RasterVertex* verts,
                    uint32_t vertexCount, const uint16_t* indices) {
    m_states.push_back(s);
    Draw draw{m_states.size() - 1, type, count, m_vertices.size(), m_indices.size(), indices != nullptr,
              s.clip.top, s.clip.bottom};
    // Rows covered, from the vertices' screen positions; anything the clipper would cut keeps the whole clip.
    double lo = 1e300, hi = -1e300;
    bool bounded = vertexCount > 0;
    for (uint32_t i = 0; i < vertexCount && bounded; ++i) {
        const float* p = verts[i].pos;
        if (!(p[3] > 0.0f) || !(p[2] >= 0.0f) || !(std::abs(p[1]) <= 16.0f * p[3])) {
            bounded = false;
            break;
        }
        const double y = s.viewport.y + (1.0 - p[1] / static_cast<double>(p[3])) * s.viewport.height * 0.5;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    if (bounded) {
        draw.top = std::max(draw.top, static_cast<int>(std::floor(lo)) - 1);
        draw.bottom = std::min(draw.bottom, static_cast<int>(std::ceil(hi)) + 2);
    }
    m_vertices.insert(m_vertices.end(), verts, verts + vertexCount);
    if (indices) m_indices.insert(m_indices.end(), indices, indices + VertexCountOf(type, count));
    m_draws.push_back(draw);
}

int64_t DrawQueue::Run() {
    if (m_draws.empty()) return 0;
    // Bands of rows, a few per thread so that uneven work evens out.
    int height = 0;
    for (const RasterState& s : m_states) height = std::max(height, s.clip.bottom);
    const int pieces = m_workers.Threads() * 4;
    const int bandHeight = std::max(8, (height + pieces - 1) / pieces);
    int64_t before = 0;
    for (const Lane& lane : m_lanes) before += lane.rasterizer.PixelsWritten();
    m_workers.Run((height + bandHeight - 1) / bandHeight, [&](int piece, int worker) {
        Rasterizer& r = m_lanes[static_cast<size_t>(worker)].rasterizer;
        const int top = piece * bandHeight, bottom = top + bandHeight;
        r.SetBand(top, bottom);
        for (const Draw& draw : m_draws)
            if (draw.top < bottom && draw.bottom > top)
                ReplayPrimitives(r, m_states[draw.state], draw.type, draw.count, m_vertices.data() + draw.firstVertex,
                                 draw.indexed ? m_indices.data() + draw.firstIndex : nullptr);
    });
    int64_t after = 0;
    for (const Lane& lane : m_lanes) after += lane.rasterizer.PixelsWritten();
    m_draws.clear();
    m_states.clear();
    m_vertices.clear();
    m_indices.clear();
    return after - before;
}

}  // namespace platform::sw3d
