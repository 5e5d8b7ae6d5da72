// Drawing onto a surface on the device.
#include <algorithm>
#include <cmath>

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "render/D3DInterface.h"
#include "render/ImageSurface.h"

namespace d3d = platform::sw3d;

namespace {

// A mesh past the caps made coarser: no side longer than the cap on a side, which keeps a row of it
// within 16-bit indices, then both sides shrunk by one factor to the cap on cells, the longer giving
// way should rounding still leave too many.
void CutMesh(int& columns, int& rows) {
    columns = std::min(columns, ImageSurface::kMaxMeshSide);
    rows = std::min(rows, ImageSurface::kMaxMeshSide);
    const int64_t cap = ImageSurface::kMaxMeshCells;
    if (int64_t{columns} * rows <= cap) return;
    const double factor = std::sqrt(double(cap) / (double(columns) * double(rows)));
    columns = std::max(1, static_cast<int>(columns * factor));
    rows = std::max(1, static_cast<int>(rows * factor));
    if (int64_t{columns} * rows > cap) (columns > rows ? columns : rows) = static_cast<int>(cap / std::min(columns, rows));
}

struct TexturedVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(TexturedVertex) == 24);
struct DualTexturedVertex {
    float x, y, z;
    uint32_t color;
    float u, v, u2, v2;
};
static_assert(sizeof(DualTexturedVertex) == 32);
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 36);

constexpr uint32_t kTexturedFvf = d3d::kFvfXyz | d3d::kFvfDiffuse | d3d::kFvfTex1;
constexpr uint32_t kDualFvf = d3d::kFvfXyz | d3d::kFvfDiffuse | d3d::kFvfTex2;
constexpr uint32_t kMeshFvf = d3d::kFvfXyz | d3d::kFvfNormal | d3d::kFvfDiffuse | d3d::kFvfTex1;
constexpr size_t kMaxIndexedVertices = 65536;

// One quad of the walk over the texture pieces: where it lies relative to the source's top-left
// corner, its size, and its texture corners.
struct PieceQuad {
    d3d::Texture* texture;
    float qx, qy, w, h;
    float uL, vT, uR, vB;
    int piece;
};

// Walks a source rectangle of an image over its pieces, row by row.
template <class QuadFn>
void WalkPieces(ImageSurface* image, const FRect& source, QuadFn&& quad) {
    TextureData* t = image->Textures();
    if (!t || source.width <= 0 || source.height <= 0) return;
    const float right = source.x + source.width, bottom = source.y + source.height;
    for (float sy = source.y; sy + 0.001f < bottom;) {
        float rowH = 0;
        for (float sx = source.x; sx + 0.001f < right;) {
            float w = right - sx, h = bottom - sy, uL, vT, uR, vB;
            int index = -1;
            d3d::Texture* tex = t->GetPieceAt(sx, sy, &w, &h, &uL, &vT, &uR, &vB, &index);
            if (index < 0 || w <= 0 || h <= 0) break;  // outside the pieces: nothing more in this row
            if (tex) quad(PieceQuad{tex, sx - source.x, sy - source.y, w, h, uL, vT, uR, vB, index});
            rowH = h;
            sx += w;
        }
        if (rowH <= 0) break;
        sy += rowH;
    }
}

void Strip(d3d::Device* dev, const TexturedVertex (&v)[4], const char* what) {
    gD3DInterface->CheckD3DError(what, dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(TexturedVertex)));
}

// One drawing operation onto a surface, in the order every draw keeps: the device is tested for
// readiness when the draw starts, before any texture upload; the device lock is held from Lock or
// Begin to the end; Begin makes the surface the target in an open scene. A begun draw has left the
// memory copy stale, so it is dropped at the end, still under the lock.
class SurfaceDraw {
public:
    explicit SurfaceDraw(ImageSurface& target)
        : m_target(target), m_ready(gD3DInterface && gD3DInterface->IsReady()) {}
    ~SurfaceDraw() {
        if (m_begun) m_target.InvalidateBits();
        if (m_locked) m_locked->Leave();
    }
    SurfaceDraw(const SurfaceDraw&) = delete;
    SurfaceDraw& operator=(const SurfaceDraw&) = delete;

    bool DeviceReady() const { return m_ready; }
    [[nodiscard]] bool Lock() {
        if (!m_ready) return false;
        if (!m_locked) {
            m_locked = &gD3DInterface->DeviceLock();
            m_locked->Enter();
        }
        return true;
    }
    // Target and scene only: a clear applies no draw state.
    [[nodiscard]] bool Begin() {
        m_begun = Lock() && gD3DInterface->SetRenderTarget(&m_target) && gD3DInterface->BeginScene();
        return m_begun;
    }
    [[nodiscard]] bool Begin(DrawKind kind, ImageSurface* image, const DrawState& state, const FRect* scissor) {
        if (!Begin()) return false;
        gD3DInterface->ApplyDrawState(kind, image, state);
        gD3DInterface->SetScissor(scissor);
        return true;
    }
    // Given up after Begin without drawing: the memory copy is still right.
    void Abandon() { m_begun = false; }

private:
    ImageSurface& m_target;
    const bool m_ready;
    CriticalSection* m_locked = nullptr;
    bool m_begun = false;
};

// The quads a batch replay gathers, one list per texture piece. They are kept between replays, so
// that a frame of batches allocates nothing, until FreeTexturedDrawArrays. Touched only under the
// device lock.
template <class Vertex>
struct PieceLists {
    std::vector<std::vector<Vertex>> quads;  // four vertices each
    std::vector<d3d::TexelRect> rects;       // a batch drawn as texel rectangles

    void Prepare(size_t pieces) {
        if (quads.size() < pieces) quads.resize(pieces);
        for (size_t i = 0; i < pieces; ++i) quads[i].clear();
    }
};

PieceLists<TexturedVertex>& BatchLists() {
    static auto* lists = new PieceLists<TexturedVertex>;
    return *lists;
}
PieceLists<DualTexturedVertex>& MaskedBatchLists() {
    static auto* lists = new PieceLists<DualTexturedVertex>;
    return *lists;
}

// The only piece, when it holds the whole of the source.
const TextureData::Piece* WholeInOnePiece(const TextureData& t, const FRect& source) {
    if (t.Pieces().size() != 1 || !t.Pieces()[0].texture) return nullptr;
    const TextureData::Piece& p = t.Pieces()[0];
    const float x = source.x - float(t.Region().x), y = source.y - float(t.Region().y);
    // The walk's own test for a source too thin to draw.
    const bool drawn = source.x + 0.001f < source.x + source.width && source.y + 0.001f < source.y + source.height;
    const bool inside = drawn && x >= 0 && y >= 0 && x + source.width <= float(p.width) &&
                        y + source.height <= float(p.height);
    return inside ? &p : nullptr;
}

// Whether a float holds a whole number that an int32 position keeps exactly.
bool Whole(float v) { return std::floor(v) == v && std::abs(v) <= float(1 << 24); }

// The texel rectangles of a batch of unscaled draws at whole pixels, each from whole texels of the
// image's only piece, as the glyphs of a line of text are; false, with the list undefined, unless every
// draw of the batch is one. The quads of such draws would land 1:1 on the pixels: the device takes the
// rectangles without finding that out again from their corners.
bool TexelRectsOf(const TextureData& t, const std::vector<ImageDrawCommand>& commands, std::vector<d3d::TexelRect>& out) {
    out.clear();
    for (const ImageDrawCommand& c : commands) {
        if (!c.positionForm) return false;
        if (c.source.width <= 0 || c.source.height <= 0) continue;  // draws nothing, as a space's glyph
        if (!WholeInOnePiece(t, c.source)) return false;
        const float tx = c.source.x - float(t.Region().x), ty = c.source.y - float(t.Region().y);
        if (!Whole(c.x) || !Whole(c.y) || !Whole(tx) || !Whole(ty) || !Whole(c.source.width) || !Whole(c.source.height))
            return false;
        out.push_back({int32_t(c.x), int32_t(c.y), int32_t(c.source.width), int32_t(c.source.height), int32_t(tx),
                       int32_t(ty), c.color.ToPackedArgb()});
    }
    return true;
}

// One texture setting for all the quads of a piece, then each quad as the strip of a single image
// draw: the device fills a strip's rectangle as one rectangle, and threads drawing in bands pass
// over a quad outside their rows for free. Joining the quads into one long strip would cost the
// device two empty triangle pairs per quad, and every band would walk all of them.
template <class Vertex>
void DrawPieceList(d3d::Device* dev, d3d::Texture* texture, std::vector<Vertex>& quads, const char* what) {
    if (quads.empty()) return;
    gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(0, texture));
    for (size_t q = 0; q + 4 <= quads.size(); q += 4)
        gD3DInterface->CheckD3DError(what, dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, &quads[q], sizeof(Vertex)));
    quads.clear();
}

}  // namespace

void ImageSurface::FillRect(const Rect& r, const Color& color, const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.Begin(DrawKind::Untextured, nullptr, state, nullptr)) return;
    d3d::Device* dev = gD3DInterface->Device();
    gD3DInterface->CheckD3DError("SetTexture NULL", dev->SetTexture(0, nullptr));
    const uint32_t c = color.ToPackedArgb();
    const float x = float(r.x) - 0.5f, y = float(r.y) - 0.5f, w = float(r.width), h = float(r.height);
    const TexturedVertex v[4] = {{x, y, 0, c, 0, 0}, {x, y + h, 0, c, 0, 0}, {x + w, y, 0, c, 0, 0},
                                 {x + w, y + h, 0, c, 0, 0}};
    Strip(dev, v, "DrawPrimitive (Rect)");
}

void ImageSurface::ClearRect(const Rect& r) {
    SurfaceDraw draw(*this);
    if (!draw.Begin()) return;
    const d3d::Rect rect{r.x, r.y, r.x + r.width, r.y + r.height};
    gD3DInterface->CheckD3DError("Clear Rect", gD3DInterface->Device()->Clear(1, &rect, d3d::kClearTarget, 0, 0, 0));
}

void ImageSurface::ClearStencil() {
    // The stencil is no part of the pixels: the memory copy stays.
    SurfaceDraw draw(*this);
    if (!draw.Lock() || !gD3DInterface->SetRenderTarget(this)) return;
    CreateDepthStencil();
    if (!gD3DInterface->BeginScene()) return;
    gD3DInterface->CheckD3DError("Clear Stencil", gD3DInterface->Device()->Clear(
                                                      0, nullptr, d3d::kClearZBuffer | d3d::kClearStencil, 0, 0, 0));
}

void ImageSurface::DrawLineStrip(const std::vector<FPoint>& points, const FRect* clip, const Color& color,
                                 const DrawState& state) {
    SurfaceDraw draw(*this);
    if (points.size() < 2 || !draw.Begin(DrawKind::Untextured, nullptr, state, clip)) return;
    d3d::Device* dev = gD3DInterface->Device();
    gD3DInterface->CheckD3DError("SetTexture NULL", dev->SetTexture(0, nullptr));
    const uint32_t c = color.ToPackedArgb();
    std::vector<TexturedVertex> v;
    v.reserve(points.size());
    for (const FPoint& p : points) v.push_back({p.x, p.y, 0, c, 0, 0});
    gD3DInterface->CheckD3DError("DrawPrimitive (Line)",
                                 dev->DrawPrimitiveUP(d3d::kPrimLineStrip, static_cast<uint32_t>(v.size() - 1), v.data(),
                                                      sizeof(TexturedVertex)));
}

void ImageSurface::DrawLine(float x1, float y1, float x2, float y2, const Color& color, const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.Lock()) return;
    gD3DInterface->Device()->SetRenderState(d3d::kRsAntialiasedLineEnable, 0);
    DrawLineStrip({{x1, y1}, {x2, y2}, {x2 + 0.5f, y2 + 0.5f}}, nullptr, color, state);
}

void ImageSurface::DrawLineAA(float x1, float y1, float x2, float y2, const Color& color, const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.Lock()) return;
    gD3DInterface->Device()->SetRenderState(d3d::kRsAntialiasedLineEnable, 1);
    DrawLineStrip({{x1, y1}, {x2, y2}}, nullptr, color, state);
}

void ImageSurface::DrawLines(const std::vector<FPoint>& points, const FRect& clip, const Color& color,
                             const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.Lock()) return;
    gD3DInterface->Device()->SetRenderState(d3d::kRsAntialiasedLineEnable, 0);
    DrawLineStrip(points, &clip, color, state);
}

void ImageSurface::FillPolygon(const std::vector<FPoint>& points, const std::vector<uint16_t>& indices,
                               const FRect& clip, float dx, float dy, const Color& color, const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.DeviceReady() || points.empty() || indices.size() < 3) return;
    if (points.size() > kMaxIndexedVertices) return;
    if (!draw.Begin(DrawKind::Untextured, nullptr, state, &clip)) return;
    d3d::Device* dev = gD3DInterface->Device();
    gD3DInterface->CheckD3DError("SetTexture NULL", dev->SetTexture(0, nullptr));
    const uint32_t c = color.ToPackedArgb();
    std::vector<TexturedVertex> v;
    for (const FPoint& p : points) v.push_back({p.x + dx, p.y + dy, 0, c, 0, 0});
    // An index past the points would read outside the vertices.
    for (uint16_t i : indices) {
        if (i >= points.size()) {
            draw.Abandon();
            return;
        }
    }
    gD3DInterface->CheckD3DError(
        "DrawIndexedPrimitiveUP (FillPoly)",
        dev->DrawIndexedPrimitiveUP(d3d::kPrimTriangleList, 0, static_cast<uint32_t>(v.size()),
                                    static_cast<uint32_t>(indices.size() / 3), indices.data(), d3d::kFormatIndex16,
                                    v.data(), sizeof(TexturedVertex)));
}

void ImageSurface::DrawImage(ImageSurface* surface, float x, float y, const FRect& source, const Color& color,
                             const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.DeviceReady() || !surface) return;
    const FPoint corner(source.x, source.y);
    (void)surface->CreateTexturesToDraw(&corner);  // a piece that failed has no texture and is not drawn
    if (!draw.Begin(DrawKind::OneTexture, surface, state, nullptr)) return;
    d3d::Device* dev = gD3DInterface->Device();
    const uint32_t c = color.ToPackedArgb();
    WalkPieces(surface, source, [&](const PieceQuad& q) {
        const float l = x + q.qx - 0.5f, t = y + q.qy - 0.5f, r = l + q.w, b = t + q.h;
        const TexturedVertex v[4] = {{l, t, 0, c, q.uL, q.vT}, {l, b, 0, c, q.uL, q.vB}, {r, t, 0, c, q.uR, q.vT},
                                     {r, b, 0, c, q.uR, q.vB}};
        gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(0, q.texture));
        Strip(dev, v, "DrawPrimitive (Tri)");
    });
}

void ImageSurface::DrawImageClipped(ImageSurface* surface, float x, float y, const FRect& source, const FRect& clip,
                                    const Color& color, const DrawState& state) {
    if (state.hasMatrix) {
        DrawTransformed(surface, x, y, Matrix4(), &clip, color, state, source, false);
        return;
    }
    const FRect dest(x, y, source.width, source.height);
    const FRect in = FRect::Intersect(dest, clip);
    if (in.width <= 0 || in.height <= 0) return;
    if (in == dest) {
        DrawImage(surface, x, y, source, color, state);
        return;
    }
    DrawImage(surface, in.x, in.y, FRect(source.x + (in.x - x), source.y + (in.y - y), in.width, in.height), color,
              state);
}

void ImageSurface::DrawImageMatrix(ImageSurface* surface, float x, float y, const Matrix4& matrix, const FRect& clip,
                                   const Color& color, const DrawState& state, const FRect& source) {
    DrawTransformed(surface, x, y, matrix, &clip, color, state, source, true);
}

void ImageSurface::DrawTransformed(ImageSurface* surface, float x, float y, const Matrix4& matrix, const FRect* clip,
                                   const Color& color, const DrawState& state, const FRect& source, bool centred) {
    SurfaceDraw draw(*this);
    if (!draw.DeviceReady() || !surface) return;
    const FPoint corner(source.x, source.y);
    (void)surface->CreateTexturesToDraw(&corner);  // a piece that failed has no texture and is not drawn
    if (!draw.Begin(DrawKind::OneTexture, surface, state, clip)) return;
    d3d::Device* dev = gD3DInterface->Device();
    const uint32_t c = color.ToPackedArgb();
    const float ox = centred ? -source.width / 2 : 0, oy = centred ? -source.height / 2 : 0;
    const bool repeat = (surface->GetFlags() & kImageRepeat) != 0;
    auto map = [&](float px, float py, float u, float v) {
        Vector3 out;
        matrix.TransformPoint(out, Vector3{px + ox, py + oy, 0});
        return TexturedVertex{out.x + x - 0.5f, out.y + y - 0.5f, out.z, c, u, v};
    };
    WalkPieces(surface, source, [&](const PieceQuad& q) {
        const float uR = repeat ? matrix[0] : q.uR, vB = repeat ? matrix[5] : q.vB;
        const TexturedVertex v[4] = {map(q.qx, q.qy, q.uL, q.vT), map(q.qx, q.qy + q.h, q.uL, vB),
                                     map(q.qx + q.w, q.qy, uR, q.vT), map(q.qx + q.w, q.qy + q.h, uR, vB)};
        gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(0, q.texture));
        Strip(dev, v, "DrawPrimitive (Tri)");
    });
}

void ImageSurface::DrawTexturedPolygon(ImageSurface* surface, const std::vector<TexturedPoint>& points,
                                       const std::vector<uint16_t>& indices, const FRect& clip, float dx, float dy,
                                       const Color& color, const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.DeviceReady() || !surface || points.empty() || indices.size() < 3) return;
    if (points.size() > kMaxIndexedVertices) return;
    for (uint16_t i : indices)
        if (i >= points.size()) return;
    (void)surface->CreateTexturesToDraw(nullptr);  // a piece that failed has no texture and is not drawn
    TextureData* t = surface->Textures();
    if (!t || t->Pieces().empty() || !t->Pieces()[0].texture) return;
    if (!draw.Begin(DrawKind::OneTexture, surface, state, &clip)) return;
    d3d::Device* dev = gD3DInterface->Device();
    const uint32_t c = color.ToPackedArgb();
    std::vector<TexturedVertex> v;
    for (const TexturedPoint& p : points)
        v.push_back({p.x + dx, p.y + dy, 0, p.color ? p.color : c, p.u * t->ScaleX(), p.v * t->ScaleY()});
    gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(0, t->Pieces()[0].texture));
    gD3DInterface->CheckD3DError(
        "DrawIndexedPrimitiveUP",
        dev->DrawIndexedPrimitiveUP(d3d::kPrimTriangleList, 0, static_cast<uint32_t>(v.size()),
                                    static_cast<uint32_t>(indices.size() / 3), indices.data(), d3d::kFormatIndex16,
                                    v.data(), sizeof(TexturedVertex)));
}

void ImageSurface::DrawImageMasked(ImageSurface* surface, float x, float y, const FRect& source, ImageSurface* second,
                                   const FRect& secondSource, const Color& color, const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.DeviceReady() || !surface || !second) return;
    const FPoint corner(source.x, source.y), corner2(secondSource.x, secondSource.y);
    (void)surface->CreateTexturesToDraw(&corner);  // a piece that failed has no texture and is not drawn
    (void)second->CreateTexturesToDraw(&corner2);  // a piece that failed has no texture and is not drawn
    TextureData* t2 = second->Textures();
    if (!t2 || t2->Pieces().empty()) return;
    // The second image must lie in one piece.
    d3d::Texture* tex2 = nullptr;
    float u0, v0, u1, v1;
    if (t2->Pieces().size() == 1) {
        const TextureData::Piece& p = t2->Pieces()[0];
        tex2 = p.texture;
        const float rx = secondSource.x - float(t2->Region().x), ry = secondSource.y - float(t2->Region().y);
        u0 = rx / float(p.width);
        v0 = ry / float(p.height);
        u1 = (rx + secondSource.width) / float(p.width);
        v1 = (ry + secondSource.height) / float(p.height);
    } else {
        float w = secondSource.width, h = secondSource.height;
        tex2 = t2->GetPieceAt(secondSource.x, secondSource.y, &w, &h, &u0, &v0, &u1, &v1);
        if (w + 0.001f < secondSource.width || h + 0.001f < secondSource.height) return;
    }
    if (!tex2 || !draw.Begin(DrawKind::TwoTextures, surface, state, nullptr)) return;
    d3d::Device* dev = gD3DInterface->Device();
    const uint32_t c = color.ToPackedArgb();
    dev->SetFVF(kDualFvf);
    gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(1, tex2));
    auto second_uv = [&](float qx, float qy, float& u, float& v) {
        u = u0 + (u1 - u0) * (source.width > 0 ? qx / source.width : 0);
        v = v0 + (v1 - v0) * (source.height > 0 ? qy / source.height : 0);
    };
    WalkPieces(surface, source, [&](const PieceQuad& q) {
        const float l = x + q.qx - 0.5f, t = y + q.qy - 0.5f, r = l + q.w, b = t + q.h;
        DualTexturedVertex v[4] = {{l, t, 0, c, q.uL, q.vT, 0, 0}, {l, b, 0, c, q.uL, q.vB, 0, 0},
                                   {r, t, 0, c, q.uR, q.vT, 0, 0}, {r, b, 0, c, q.uR, q.vB, 0, 0}};
        second_uv(q.qx, q.qy, v[0].u2, v[0].v2);
        second_uv(q.qx, q.qy + q.h, v[1].u2, v[1].v2);
        second_uv(q.qx + q.w, q.qy, v[2].u2, v[2].v2);
        second_uv(q.qx + q.w, q.qy + q.h, v[3].u2, v[3].v2);
        gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(0, q.texture));
        gD3DInterface->CheckD3DError("DrawPrimitive (Tri) 1", dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v,
                                                                                   sizeof(DualTexturedVertex)));
    });
    dev->SetFVF(kTexturedFvf);
    dev->SetTexture(1, nullptr);
}

void ImageSurface::DrawImageMaskedClipped(ImageSurface* surface, float x, float y, const FRect& source,
                                          ImageSurface* second, const FRect& secondSource, const FRect& clip,
                                          const Color& color, const DrawState& state) {
    if (state.hasMatrix || source.width <= 0 || source.height <= 0) {
        DrawImageMasked(surface, x, y, source, second, secondSource, color, state);
        return;
    }
    const FRect dest(x, y, source.width, source.height);
    const FRect in = FRect::Intersect(dest, clip);
    if (in.width <= 0 || in.height <= 0) return;
    const float cutX = in.x - x, cutY = in.y - y;
    const float sx = secondSource.width / source.width, sy = secondSource.height / source.height;
    DrawImageMasked(surface, in.x, in.y, FRect(source.x + cutX, source.y + cutY, in.width, in.height), second,
                    FRect(secondSource.x + cutX * sx, secondSource.y + cutY * sy, in.width * sx, in.height * sy), color,
                    state);
}

void ImageSurface::DrawImageBatch(ImageSurface* surface, const std::vector<ImageDrawCommand>& commands,
                                  const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.DeviceReady() || !surface || commands.empty()) return;
    if (surface->GetFlags() & kImageCompactCels) {
        // A compact image holds one cel in its textures at a time: each draw makes its own current.
        for (const ImageDrawCommand& c : commands) {
            if (c.positionForm)
                DrawImage(surface, c.x, c.y, c.source, c.color, state);
            else
                DrawTransformed(surface, c.x, c.y, c.matrix, nullptr, c.color, state, c.source, true);
        }
        return;
    }
    const FPoint corner(commands[0].source.x, commands[0].source.y);
    (void)surface->CreateTexturesToDraw(&corner);  // a piece that failed has no texture and is not drawn
    TextureData* t = surface->Textures();
    if (!t || t->Pieces().empty() || !draw.Begin(DrawKind::OneTexture, surface, state, nullptr)) return;
    d3d::Device* dev = gD3DInterface->Device();
    PieceLists<TexturedVertex>& lists = BatchLists();
    // Target pixels are the draw's own coordinates without a view matrix, on a device surface of the
    // buffer's size.
    const bool pixelExact = !state.hasMatrix && !state.shader && m_deviceSurface &&
                            m_deviceSurface->Width() == m_bufferWidth && m_deviceSurface->Height() == m_bufferHeight;
    if (pixelExact && TexelRectsOf(*t, commands, lists.rects)) {
        gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(0, t->Pieces()[0].texture));
        gD3DInterface->CheckD3DError("DrawTexelRects",
                                     dev->DrawTexelRects(lists.rects.data(), static_cast<uint32_t>(lists.rects.size())));
        return;
    }
    lists.Prepare(t->Pieces().size());
    const bool repeat = (surface->GetFlags() & kImageRepeat) != 0;
    for (const ImageDrawCommand& c : commands) {
        const uint32_t color = c.color.ToPackedArgb();
        auto add = [&](const PieceQuad& q, const TexturedVertex (&v)[4]) {
            const auto i = static_cast<size_t>(q.piece);
            lists.quads[i].insert(lists.quads[i].end(), v, v + 4);
        };
        if (c.positionForm) {
            if (const TextureData::Piece* p = WholeInOnePiece(*t, c.source)) {
                // One piece holds the whole source, as for most sprites: no walk, but its arithmetic,
                // so that the pixels are those of a single draw.
                const float lx = c.source.x - float(t->Region().x), ly = c.source.y - float(t->Region().y);
                const float ex = lx + c.source.width, ey = ly + c.source.height;
                const float uL = lx / float(p->width), vT = ly / float(p->height);
                const float uR = ex / float(p->width), vB = ey / float(p->height);
                const float l = c.x - 0.5f, tp = c.y - 0.5f, r = l + (ex - lx), b = tp + (ey - ly);
                const TexturedVertex v[4] = {{l, tp, 0, color, uL, vT}, {l, b, 0, color, uL, vB},
                                             {r, tp, 0, color, uR, vT}, {r, b, 0, color, uR, vB}};
                lists.quads[0].insert(lists.quads[0].end(), v, v + 4);
                continue;
            }
            WalkPieces(surface, c.source, [&](const PieceQuad& q) {
                const float l = c.x + q.qx - 0.5f, tp = c.y + q.qy - 0.5f, r = l + q.w, b = tp + q.h;
                const TexturedVertex v[4] = {{l, tp, 0, color, q.uL, q.vT}, {l, b, 0, color, q.uL, q.vB},
                                             {r, tp, 0, color, q.uR, q.vT}, {r, b, 0, color, q.uR, q.vB}};
                add(q, v);
            });
            continue;
        }
        const float ox = -c.source.width / 2, oy = -c.source.height / 2;
        auto map = [&](float px, float py, float u, float v) {
            Vector3 out;
            c.matrix.TransformPoint(out, Vector3{px + ox, py + oy, 0});
            return TexturedVertex{out.x + c.x - 0.5f, out.y + c.y - 0.5f, out.z, color, u, v};
        };
        WalkPieces(surface, c.source, [&](const PieceQuad& q) {
            const float uR = repeat ? c.matrix[0] : q.uR, vB = repeat ? c.matrix[5] : q.vB;
            const TexturedVertex v[4] = {map(q.qx, q.qy, q.uL, q.vT), map(q.qx, q.qy + q.h, q.uL, vB),
                                         map(q.qx + q.w, q.qy, uR, q.vT), map(q.qx + q.w, q.qy + q.h, uR, vB)};
            add(q, v);
        });
    }
    for (size_t i = 0; i < t->Pieces().size(); ++i)
        DrawPieceList(dev, t->Pieces()[i].texture, lists.quads[i], "DrawPrimitive (Tri)");
}

void ImageSurface::DrawImageBatchMasked(ImageSurface* surface, ImageSurface* second,
                                        const std::vector<MaskedImageDrawCommand>& commands, const DrawState& state) {
    SurfaceDraw draw(*this);
    if (!draw.DeviceReady() || !surface || !second || commands.empty()) return;
    if ((surface->GetFlags() | second->GetFlags()) & kImageCompactCels) {
        for (const MaskedImageDrawCommand& c : commands)
            DrawImageMasked(surface, c.x, c.y, c.source, second, c.secondSource, c.color, state);
        return;
    }
    const FPoint corner(commands[0].source.x, commands[0].source.y);
    (void)surface->CreateTexturesToDraw(&corner);  // a piece that failed has no texture and is not drawn
    (void)second->CreateTexturesToDraw(nullptr);
    TextureData* t = surface->Textures();
    TextureData* t2 = second->Textures();
    // Every second source must come from one texture: only a second image of one piece will do.
    if (!t || t->Pieces().empty() || !t2 || t2->Pieces().size() != 1 || !t2->Pieces()[0].texture) return;
    if (!draw.Begin(DrawKind::TwoTextures, surface, state, nullptr)) return;
    d3d::Device* dev = gD3DInterface->Device();
    dev->SetFVF(kDualFvf);
    gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(1, t2->Pieces()[0].texture));
    const TextureData::Piece& p2 = t2->Pieces()[0];
    PieceLists<DualTexturedVertex>& lists = MaskedBatchLists();
    lists.Prepare(t->Pieces().size());
    for (const MaskedImageDrawCommand& c : commands) {
        const uint32_t color = c.color.ToPackedArgb();
        const float rx = c.secondSource.x - float(t2->Region().x), ry = c.secondSource.y - float(t2->Region().y);
        const float u0 = rx / float(p2.width), v0 = ry / float(p2.height);
        const float u1 = (rx + c.secondSource.width) / float(p2.width);
        const float v1 = (ry + c.secondSource.height) / float(p2.height);
        auto vertex = [&](float px, float py, float qx, float qy, float u, float v) {
            const float fx = c.source.width > 0 ? qx / c.source.width : 0;
            const float fy = c.source.height > 0 ? qy / c.source.height : 0;
            return DualTexturedVertex{px, py, 0, color, u, v, u0 + (u1 - u0) * fx, v0 + (v1 - v0) * fy};
        };
        WalkPieces(surface, c.source, [&](const PieceQuad& q) {
            const float l = c.x + q.qx - 0.5f, tp = c.y + q.qy - 0.5f, r = l + q.w, b = tp + q.h;
            const DualTexturedVertex v[4] = {vertex(l, tp, q.qx, q.qy, q.uL, q.vT),
                                             vertex(l, b, q.qx, q.qy + q.h, q.uL, q.vB),
                                             vertex(r, tp, q.qx + q.w, q.qy, q.uR, q.vT),
                                             vertex(r, b, q.qx + q.w, q.qy + q.h, q.uR, q.vB)};
            const auto i = static_cast<size_t>(q.piece);
            lists.quads[i].insert(lists.quads[i].end(), v, v + 4);
        });
    }
    for (size_t i = 0; i < t->Pieces().size(); ++i)
        DrawPieceList(dev, t->Pieces()[i].texture, lists.quads[i], "DrawPrimitive (Tri) 1");
    dev->SetFVF(kTexturedFvf);
    dev->SetTexture(1, nullptr);
}

void FreeTexturedDrawArrays() {
    CriticalSection* lock = gD3DInterface ? &gD3DInterface->DeviceLock() : nullptr;
    if (lock) lock->Enter();
    BatchLists() = {};
    MaskedBatchLists() = {};
    if (lock) lock->Leave();
}

void ImageSurface::DrawImageMatrixEx(ImageSurface* surface, float x, float y, const Matrix4& matrix, const FRect& clip,
                                     const Color& color, const DrawState& state, const FRect& source, int columns,
                                     int rows) {
    SurfaceDraw draw(*this);
    if (!draw.DeviceReady() || !surface || columns <= 0 || rows <= 0) return;
    if (columns > kMaxMeshSide || rows > kMaxMeshSide || int64_t{columns} * rows > kMaxMeshCells) {
        const int wantedColumns = columns, wantedRows = rows;
        CutMesh(columns, rows);
        if (!surface->m_meshCutLogged) {
            surface->m_meshCutLogged = true;
            WriteLogLine(WideFormat(L"DrawImageMatrixEx: a mesh of %d x %d cells on \"%s\" passes the caps (%d a side, %lld in "
                                    L"all); drawn as %d x %d",
                                    wantedColumns, wantedRows, surface->m_name.c_str(), kMaxMeshSide,
                                    static_cast<long long>(kMaxMeshCells), columns, rows),
                         true);
        }
    }
    (void)surface->CreateTexturesToDraw(nullptr);  // a piece that failed has no texture and is not drawn
    TextureData* t = surface->Textures();
    if (!t || t->Pieces().empty() || !t->Pieces()[0].texture) return;
    if (!draw.Begin(DrawKind::Mesh, surface, state, &clip)) return;
    d3d::Device* dev = gD3DInterface->Device();
    const uint32_t c = color.ToPackedArgb();
    const TextureData::Piece& piece = t->Pieces()[0];
    Vector3 corners[4];
    const float hw = source.width / 2, hh = source.height / 2;
    const Vector3 local[4] = {{-hw, -hh, 0}, {hw, -hh, 0}, {-hw, hh, 0}, {hw, hh, 0}};
    for (int i = 0; i < 4; ++i) {
        matrix.TransformPoint(corners[i], local[i]);
        corners[i].x += x - 0.5f;
        corners[i].y += y - 0.5f;
    }
    const Vector3 e1{corners[1].x - corners[0].x, corners[1].y - corners[0].y, corners[1].z - corners[0].z};
    const Vector3 e2{corners[2].x - corners[0].x, corners[2].y - corners[0].y, corners[2].z - corners[0].z};
    Vector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0) n = Vector3{n.x / len, n.y / len, n.z / len};
    const float u0 = (source.x - float(t->Region().x)) / float(piece.width);
    const float v0 = (source.y - float(t->Region().y)) / float(piece.height);
    const float u1 = u0 + source.width / float(piece.width), v1 = v0 + source.height / float(piece.height);
    auto vertex = [&](int i, int j) {
        const float fx = float(i) / float(columns), fy = float(j) / float(rows);
        auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
        const float topX = lerp(corners[0].x, corners[1].x, fx), botX = lerp(corners[2].x, corners[3].x, fx);
        const float topY = lerp(corners[0].y, corners[1].y, fx), botY = lerp(corners[2].y, corners[3].y, fx);
        const float topZ = lerp(corners[0].z, corners[1].z, fx), botZ = lerp(corners[2].z, corners[3].z, fx);
        return MeshVertex{lerp(topX, botX, fy), lerp(topY, botY, fy), lerp(topZ, botZ, fy), n.x, n.y, n.z, c,
                          lerp(u0, u1, fx), lerp(v0, v1, fy)};
    };
    gD3DInterface->CheckD3DError("SetTexture", dev->SetTexture(0, piece.texture));
    dev->SetFVF(kMeshFvf);
    // Bands of rows small enough for 16-bit indices; a large mesh is drawn in several calls.
    const int bandRows = std::max(1, static_cast<int>(kMaxIndexedVertices / static_cast<size_t>(columns + 1)) - 1);
    std::vector<MeshVertex> verts;
    std::vector<uint16_t> idx;
    for (int j0 = 0; j0 < rows; j0 += bandRows) {
        const int j1 = std::min(rows, j0 + bandRows);
        verts.clear();
        idx.clear();
        for (int j = j0; j <= j1; ++j)
            for (int i = 0; i <= columns; ++i) verts.push_back(vertex(i, j));
        for (int j = 0; j < j1 - j0; ++j) {
            for (int i = 0; i < columns; ++i) {
                const int v = j * (columns + 1) + i;
                for (int k : {v, v + columns + 1, v + 1, v + 1, v + columns + 1, v + columns + 2})
                    idx.push_back(static_cast<uint16_t>(k));
            }
        }
        gD3DInterface->CheckD3DError(
            "DrawIndexedPrimitiveUP",
            dev->DrawIndexedPrimitiveUP(d3d::kPrimTriangleList, 0, static_cast<uint32_t>(verts.size()),
                                        static_cast<uint32_t>(idx.size() / 3), idx.data(), d3d::kFormatIndex16,
                                        verts.data(), sizeof(MeshVertex)));
    }
    dev->SetFVF(kTexturedFvf);
}
