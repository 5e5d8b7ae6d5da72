#include "platform/sw3d/DrawQueue.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <chrono>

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

namespace {

constexpr size_t kBatchDraws = 32;
// A batch takes a running thread a few microseconds; a band that has waited this long for one
// sets it up itself rather than stall behind a thread the system has put aside.
constexpr auto kPatience = std::chrono::microseconds(40);

// Waits for a batch; false when patience ran out first.
bool WaitFor(const std::atomic<bool>& ready) {
    const auto start = std::chrono::steady_clock::now();
    for (int spins = 1; !ready.load(std::memory_order_acquire); ++spins) {
        _mm_pause();
        if (spins % 64 == 0 && std::chrono::steady_clock::now() - start > kPatience) return false;
    }
    return true;
}

int64_t Area(const Rect& r) { return std::max(0, r.right - r.left) * int64_t{std::max(0, r.bottom - r.top)}; }

// The pixels a primitive draw may touch, from its vertices' screen positions: the box they span within
// the clip (all of the clip for anything the clipper would cut), a line's length. top and bottom: the
// rows it may reach, a row more on each side than the box; all of the clip's for a line.
int64_t PixelsReached(const RasterState& s, PrimitiveType type, const RasterVertex* v, uint32_t n, int& top,
                      int& bottom) {
    top = s.clip.top;
    bottom = s.clip.bottom;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (uint32_t i = 0; i < n; ++i) {
        const float* p = v[i].pos;
        if (!(p[3] > 0.0f) || !(std::abs(p[0]) <= 16.0f * p[3]) || !(std::abs(p[1]) <= 16.0f * p[3])) return Area(s.clip);
        const double iw = 1.0 / static_cast<double>(p[3]);
        const double x = s.viewport.x + (1.0 + p[0] * iw) * s.viewport.width * 0.5;
        const double y = s.viewport.y + (1.0 - p[1] * iw) * s.viewport.height * 0.5;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const double w = std::max(0.0, std::min<double>(x1, s.clip.right) - std::max<double>(x0, s.clip.left));
    const double h = std::max(0.0, std::min<double>(y1, s.clip.bottom) - std::max<double>(y0, s.clip.top));
    if (type != kPrimLineStrip && n > 0) {
        top = std::max(top, static_cast<int>(std::max(std::floor(y0), -1e9)) - 1);
        bottom = std::min(bottom, static_cast<int>(std::min(std::ceil(y1), 1e9)) + 1);
    }
    return static_cast<int64_t>(type == kPrimLineStrip ? w + h : w * h);
}

}  // namespace

int64_t DrawQueue::BandWorkFor(int threads) {
    // A frame of text reaches some 600,000 pixels of glyph rectangles, a frame of sprites millions.
    return threads <= 1 ? kBandWork * 8 : kBandWork;
}

void BandPay::Note(const Flush& f) {
    if (f.callerPixels >= kTellingPixels) {
        const double ns = double(f.callerNs) / double(f.callerPixels);
        m_nsPerPixel = m_nsPerPixel > 0 ? (3 * m_nsPerPixel + ns) / 4 : ns;
    }
    const double all = double(f.callerPixels + f.otherPixels);
    // Until the caller's time per pixel tells, the threads paid where they drew most of the flush.
    const bool paid = m_nsPerPixel > 0
                          ? double(f.otherPixels) * m_nsPerPixel > double(f.waitNs) + all * m_nsPerPixel / 16
                          : f.otherPixels > f.callerPixels;
    if (paid) {
        m_nextRest = 1;
        return;
    }
    m_rest = m_nextRest;
    m_nextRest = std::min(2 * m_nextRest, kLongestRest);
}

DrawQueue::DrawQueue(int threads, int64_t bandWork)
    : m_workers(threads),
      m_lanes(static_cast<size_t>(m_workers.Threads())),
      m_bandWork(bandWork == kPayingBandWork ? BandWorkFor(threads) : bandWork),
      m_judged(bandWork == kPayingBandWork && m_workers.Threads() > 1) {}

DrawQueue::~DrawQueue() {
    if (m_running) FinishRunning();
}

void DrawQueue::Segment::Clear() {
    states.clear();
    vertices.clear();
    indices.clear();
    texelRects.clear();
    draws.clear();
    target = nullptr;
    work = 0;
    top = bottom = 0;
}

void DrawQueue::Reach(Segment& g, int top, int bottom) {
    if (top >= bottom) return;
    const bool first = g.top >= g.bottom;
    g.top = first ? top : std::min(g.top, top);
    g.bottom = first ? bottom : std::max(g.bottom, bottom);
}

// The state without its textures, shared with the draw before when they are alike.
uint32_t DrawQueue::Share(Segment& g, const RasterState& s) {
    RasterState shared = s;
    for (Surface*& t : shared.texture) t = nullptr;
    if (g.states.empty() || !(g.states.back() == shared)) g.states.push_back(shared);
    return static_cast<uint32_t>(g.states.size() - 1);
}

void DrawQueue::Add(const RasterState& s, PrimitiveType type, uint32_t count, const RasterVertex* verts,
                    uint32_t vertexCount, const uint16_t* indices) {
    EndSegmentBefore(s.target);
    Segment& g = *m_filling;
    g.target = s.target;
    g.draws.push_back({Share(g, s), count, static_cast<uint32_t>(g.vertices.size()), vertexCount,
                       static_cast<uint32_t>(g.indices.size()), type, indices != nullptr, false, 0, 0,
                       {s.texture[0], s.texture[1]}});
    g.vertices.insert(g.vertices.end(), verts, verts + vertexCount);
    if (indices) g.indices.insert(g.indices.end(), indices, indices + VertexCountOf(type, count));
    int top = 0, bottom = 0;
    const int64_t work =
        PixelsReached(s, type, verts, vertexCount, top, bottom) * (s.pixelProgram ? DrawQueue::kProgramPixelWork : 1);
    Reach(g, top, bottom);
    g.work += work;
    m_work += work;
    StartWhenDue();
}

void DrawQueue::AddTexelRects(const RasterState& s, const TexelRect* rects, uint32_t count) {
    int top = s.clip.bottom, bottom = s.clip.top;
    int64_t work = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const TexelRect& r = rects[i];
        const Rect within{std::max(r.x, s.clip.left), std::max(r.y, s.clip.top),
                          static_cast<int32_t>(std::min<int64_t>(int64_t{r.x} + r.width, s.clip.right)),
                          static_cast<int32_t>(std::min<int64_t>(int64_t{r.y} + r.height, s.clip.bottom))};
        if (Area(within) == 0) continue;
        work += Area(within);
        top = std::min(top, within.top);
        bottom = std::max(bottom, within.bottom);
    }
    if (top >= bottom) return;  // nothing within the clip
    EndSegmentBefore(s.target);
    Segment& g = *m_filling;
    g.target = s.target;
    g.draws.push_back({Share(g, s), 0, static_cast<uint32_t>(g.texelRects.size()), count, 0, kPrimTriangleList, false,
                       true, top, bottom, {s.texture[0], s.texture[1]}});
    g.texelRects.insert(g.texelRects.end(), rects, rects + count);
    Reach(g, top, bottom);
    g.work += work;
    m_work += work;
    StartWhenDue();
}

void DrawQueue::Replay(const Segment& g, Rasterizer& r, const Draw& d, const RasterState& s) const {
    if (d.texelRects)
        r.DrawTexelRects(s, g.texelRects.data() + d.firstVertex, d.vertexCount);
    else
        ReplayPrimitives(r, s, d.type, d.count, g.vertices.data() + d.firstVertex,
                         d.indexed ? g.indices.data() + d.firstIndex : nullptr);
}

// Rows a line strip may touch, from its vertices' screen positions; anything the clipper would cut keeps
// the whole clip.
void DrawQueue::RowsOfLine(const Segment& g, const Draw& d, const RasterState& s, int& top, int& bottom) const {
    top = s.clip.top;
    bottom = s.clip.bottom;
    double lo = 1e300, hi = -1e300;
    for (uint32_t i = 0; i < d.vertexCount; ++i) {
        const float* p = g.vertices[d.firstVertex + i].pos;
        if (!(p[3] > 0.0f) || !(p[2] >= 0.0f) || !(std::abs(p[1]) <= 16.0f * p[3])) return;
        const double y = s.viewport.y + (1.0 - p[1] / static_cast<double>(p[3])) * s.viewport.height * 0.5;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    if (d.vertexCount == 0) return;
    top = std::max(top, static_cast<int>(std::floor(lo)) - 1);
    bottom = std::min(bottom, static_cast<int>(std::ceil(hi)) + 2);
}

// The set-up work of one batch: each draw's whole state, then its steps; the step of a line or of texel
// rectangles, which have no set-up to share, is the draw, numbered within the batch.
void DrawQueue::SetUp(const Segment& g, size_t index, Rasterizer& r, std::vector<RasterState>& states,
                      ScanSteps& steps) const {
    const size_t first = index * kBatchDraws, end = std::min(g.draws.size(), first + kBatchDraws);
    states.clear();
    states.reserve(kBatchDraws);  // steps point into it
    steps.Clear();
    r.ClearBand();
    r.RecordInto(&steps);
    for (size_t i = first; i < end; ++i) {
        const Draw& d = g.draws[i];
        RasterState& s = states.emplace_back(g.states[d.state]);
        std::copy(d.texture, d.texture + kMaxTextureStages, s.texture);
        if (d.texelRects) {
            steps.AddDraw(static_cast<uint32_t>(i - first), d.top, d.bottom);
        } else if (d.type == kPrimLineStrip) {
            int top = 0, bottom = 0;
            RowsOfLine(g, d, s, top, bottom);
            steps.AddDraw(static_cast<uint32_t>(i - first), top, bottom);
        } else {
            Replay(g, r, d, s);
        }
    }
    r.RecordInto(nullptr);
}

void DrawQueue::ScanBand(const Segment& g, int top, int bottom, Lane& lane) {
    Rasterizer& r = lane.rasterizer;
    for (size_t b = 0; b < g.batchCount; ++b) {
        const Batch& batch = *g.batches[b];
        const bool ready = WaitFor(batch.ready);
        if (!ready) SetUp(g, b, r, lane.states, lane.steps);
        const std::vector<RasterState>& states = ready ? batch.states : lane.states;
        const ScanSteps& steps = ready ? batch.steps : lane.steps;
        r.SetBand(top, bottom);
        const size_t first = b * kBatchDraws;
        for (size_t i = 0; i < steps.Steps().size(); ++i) {
            const ScanSteps::Step& step = steps.Steps()[i];
            if (step.top >= bottom || step.bottom <= top) continue;
            if (step.kind == ScanSteps::Kind::Draw) {
                Replay(g, r, g.draws[first + step.index], states[step.index]);
            } else {
                r.Scan(steps, i);
            }
        }
    }
}

// Each thread takes the bands of its own share of the rows first, the same every frame, so that the
// target's rows mostly stay in the cache of the core that wrote them last; then any band left.
int DrawQueue::TakeBand(Segment& g, int worker) {
    const int threads = m_workers.Threads();
    const int from = std::max(g.firstBand, g.bands * worker / threads);
    const int to = std::min(g.endBand, g.bands * (worker + 1) / threads);
    for (int b = from; b < to; ++b)
        if (!g.bandTaken[b].exchange(true, std::memory_order_relaxed)) return b;
    for (int b = g.firstBand; b < g.endBand; ++b)
        if (!g.bandTaken[b].exchange(true, std::memory_order_relaxed)) return b;
    return -1;
}

int64_t DrawQueue::RunOnOneThread(const Segment& g) {
    Rasterizer& r = m_lanes[0].rasterizer;
    const int64_t before = r.PixelsWritten();
    r.ClearBand();
    RasterState s;
    for (const Draw& d : g.draws) {
        s = g.states[d.state];
        std::copy(d.texture, d.texture + kMaxTextureStages, s.texture);
        Replay(g, r, d, s);
    }
    return r.PixelsWritten() - before;
}

int64_t DrawQueue::LanePixels() const {
    int64_t pixels = 0;
    for (const Lane& lane : m_lanes) pixels += lane.rasterizer.PixelsWritten();
    return pixels;
}

void DrawQueue::StartWhenDue() {
    if (m_workers.Threads() == 1) return;  // no thread to hand anything to before the flush
    // The first segment goes as soon as it has some work, to wake the threads; after it, a quarter of
    // the band work is worth handing over. The count of pieces done, which the threads write, is read
    // only then: it would otherwise move between the cores at every draw.
    const bool first = m_work == m_filling->work;
    if (m_filling->work < (first ? m_bandWork / 16 : m_bandWork / 4)) return;
    if (m_running) {
        if (!m_workers.Done()) return;
        FinishRunning();
    }
    HandOver();
}

void DrawQueue::EndSegmentBefore(const Surface* target) {
    Segment& g = *m_filling;
    if (g.draws.empty() || g.target == target) return;
    if (m_running) FinishRunning();
    if (m_work < m_bandWork && m_work == g.work) {
        // Nothing went to the threads yet and the flush is small so far: it stays on this thread.
        m_written += RunOnOneThread(g);
        g.Clear();
        return;
    }
    HandOver();
}

void DrawQueue::StartJudging() {
    if (m_judging || !m_judged) return;
    m_judging = true;
    m_seen = {};
    m_callerPixelsBefore = m_lanes[0].rasterizer.PixelsWritten();
    m_pixelsBefore = LanePixels();
}

void DrawQueue::NoteCallerTime(std::chrono::steady_clock::time_point since, std::chrono::nanoseconds waited) {
    if (!m_judging) return;
    const auto spent = std::chrono::steady_clock::now() - since;
    m_seen.callerNs += std::chrono::duration_cast<std::chrono::nanoseconds>(spent - waited).count();
    m_seen.waitNs += waited.count();
}

void DrawQueue::HandOver(bool last) {
    StartJudging();
    StartBands(*m_filling, !last);
    m_running = m_filling;
    m_filling = m_running == &m_segments[0] ? &m_segments[1] : &m_segments[0];
}

void DrawQueue::FinishRunning() {
    const auto start = std::chrono::steady_clock::now();
    NoteCallerTime(start, m_workers.Finish());
    m_written += LanePixels() - m_running->pixelsBefore;
    m_running->Clear();
    m_running = nullptr;
}

int64_t DrawQueue::Run() {
    if (Empty()) return 0;
    if (m_running) FinishRunning();
    if (!m_filling->draws.empty()) {
        if (m_work < m_bandWork) {
            const auto start = std::chrono::steady_clock::now();
            m_written += RunOnOneThread(*m_filling);
            NoteCallerTime(start, {});
            m_filling->Clear();
        } else {
            HandOver(true);
            FinishRunning();
        }
    }
    if (m_judging) {
        m_judging = false;
        m_seen.callerPixels = m_lanes[0].rasterizer.PixelsWritten() - m_callerPixelsBefore;
        m_seen.otherPixels = LanePixels() - m_pixelsBefore - m_seen.callerPixels;
        m_pay.Note(m_seen);
    }
    const int64_t written = m_written;
    m_written = 0;
    m_work = 0;
    return written;
}

void DrawQueue::StartBands(Segment& g, bool moreSoon) {
    // Bands of rows, a few per thread so that uneven work evens out, each small enough to stay in the cache.
    int height = 0;
    int64_t pitch = 1;
    for (const RasterState& s : g.states) {
        height = std::max(height, s.clip.bottom);
        pitch = std::max<int64_t>(pitch, s.target->Pitch());
    }
    const int pieces = m_workers.Threads() * 4;
    const int cached = static_cast<int>(std::clamp<int64_t>(kBandBytes / pitch, 1, 1 << 20));
    g.bandHeight = std::max(8, std::min((height + pieces - 1) / pieces, cached));
    g.bands = (height + g.bandHeight - 1) / g.bandHeight;
    g.firstBand = std::clamp(g.top / g.bandHeight, 0, g.bands);
    g.endBand = std::clamp((g.bottom + g.bandHeight - 1) / g.bandHeight, g.firstBand, g.bands);
    g.batchCount = (g.draws.size() + kBatchDraws - 1) / kBatchDraws;
    while (g.batches.size() < g.batchCount) g.batches.push_back(std::make_unique<Batch>());
    for (size_t b = 0; b < g.batchCount; ++b) g.batches[b]->ready.store(false, std::memory_order_relaxed);
    if (g.bandCapacity < g.bands) {
        g.bandTaken = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(g.bands));
        g.bandCapacity = g.bands;
    }
    for (int b = 0; b < g.bands; ++b) g.bandTaken[b].store(false, std::memory_order_relaxed);
    g.pixelsBefore = LanePixels();
    // The batches come first: pieces are taken in order, so a band only ever waits for a batch that a
    // thread has in hand.
    const int setups = static_cast<int>(g.batchCount);
    g.job = [this, &g, setups](int piece, int worker) {
        Lane& lane = m_lanes[static_cast<size_t>(worker)];
        if (piece < setups) {
            Batch& batch = *g.batches[static_cast<size_t>(piece)];
            SetUp(g, static_cast<size_t>(piece), lane.rasterizer, batch.states, batch.steps);
            batch.ready.store(true, std::memory_order_release);
        } else if (const int band = TakeBand(g, worker); band >= 0) {
            ScanBand(g, band * g.bandHeight, (band + 1) * g.bandHeight, lane);
        }
    };
    m_workers.Start(setups + g.endBand - g.firstBand, g.job, moreSoon);
}

}  // namespace platform::sw3d
