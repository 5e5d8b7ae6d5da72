/*
 * Takes draw calls in local coordinates and passes them to the destination with the translation
 * added, the clip applied and the colour modulated. Image calls first resolve a cel to a surface,
 * then draw at once or, while batching is on, wait in m_batch under their batch layer, draw mode
 * and surface. A queued command carries its own position and tint, but the replay takes the shader
 * and view matrix from drawState, so a change to either flushes first. Fills, clears and lines go
 * straight to the destination even while batching.
 */
#include "render/Graphics.h"

#include <cmath>

#include "render/Image.h"
#include "render/ImageSurface.h"

ImageRenderTarget NullRenderTarget;

// A null destination becomes NullRenderTarget, so the clip can be sized from m_destination, and
// later calls use it, without a null test.
Graphics::Graphics(ImageRenderTarget* destination) : m_destination(destination ? destination : &NullRenderTarget) {
    clip = FRect(0, 0, static_cast<float>(m_destination->GetWidth()), static_cast<float>(m_destination->GetHeight()));
}

// A copy takes the state only: queued draws belong to the Graphics that queued them, and copying
// them would draw them twice.
Graphics::Graphics(const Graphics& other) : GraphicsState(other), m_destination(other.m_destination) {}

Graphics& Graphics::operator=(const Graphics& other) {
    if (this != &other) {
        // Comes before the state is overwritten: FlushBatch does nothing once batching is false,
        // and the queued draws belong on the old destination.
        FlushBatch();
        // A layer this one opened ends here: its surface would otherwise never go back to the pool.
        if (m_layerSurface) SetOffscreenLayer(false);
        GraphicsState::operator=(other);
        m_destination = other.m_destination;
    }
    return *this;
}

Graphics::~Graphics() {
    // Queued draws still go out here, so the destination has to outlive this Graphics.
    FlushBatch();
    if (offscreenLayer) SetOffscreenLayer(false);
}

void Graphics::SetState(const GraphicsState& state) {
    if (batching) {
        const bool matrixDiffers = state.drawState.hasMatrix != drawState.hasMatrix ||
                                   (state.drawState.hasMatrix && state.drawState.viewMatrix != drawState.viewMatrix);
        // Translation and tint were fixed in each command when it was queued, and draw mode and
        // batch layer are keys of the table, so a change to those needs no flush. The flush has to
        // happen while the old shader, matrix and batching flag are still in place.
        if (!state.batching || matrixDiffers || state.drawState.shader != drawState.shader) FlushBatch();
    }
    // Copying the flag alone would not do, because opening or closing a layer also swaps
    // m_destination. The assignment below then replaces the draw mode and translation that
    // SetOffscreenLayer may have changed.
    if (state.offscreenLayer != offscreenLayer) SetOffscreenLayer(state.offscreenLayer);
    GraphicsState::operator=(state);
}

void Graphics::ModulateColor(const Color& c) {
    if (!hasModulation) {
        modulation = c.Premultiplied();
        hasModulation = true;
    } else {
        modulation = modulation * c;
    }
}

Color Graphics::GetEffectiveColor(const Color& c) const { return hasModulation ? c * modulation : c; }

void Graphics::SetDrawMode(DrawMode mode) {
    // While a layer is open the request is dropped, not kept for later: closing the layer sets
    // Normal.
    if (offscreenLayer) return;
    drawState.drawMode = mode;
}

void Graphics::SetShader(ShaderProgram* shader) {
    if (shader == drawState.shader) return;
    FlushBatch();
    drawState.shader = shader;
}

void Graphics::MultiplyMatrix(const Matrix4& m) {
    FlushBatch();
    if (!drawState.hasMatrix) {
        drawState.viewMatrix = m;
        drawState.hasMatrix = true;
    } else {
        // The view matrix is both an operand and the result, so this relies on Multiply allowing
        // the two to be the same object.
        Matrix4::Multiply(drawState.viewMatrix, m, drawState.viewMatrix);
    }
}

void Graphics::SetClipRect(float x, float y, int w, int h) {
    // Replaces the old clip, so it can also widen it, up to the destination's bounds. With a
    // translation of (10, 20) on a 100 x 100 destination, (-15, 0, 50, 50) becomes (-5, 20, 50,
    // 50) and is cut to (0, 20, 45, 50). Later translations do not move it.
    clip = FRect::Intersect(FRect(translateX + x, translateY + y, float(w), float(h)),
                            FRect(0, 0, float(m_destination->GetWidth()), float(m_destination->GetHeight())));
}

void Graphics::ClipRect(float x, float y, int w, int h) {
    // Can only narrow the clip; SetClipRect or restoring a saved state widens it again.
    clip = FRect::Intersect(clip, FRect(translateX + x, translateY + y, float(w), float(h)));
}

static Rect TruncatedClip(const FRect& c) {
    // Position and size are truncated separately: x 1.6 with width 2.8 becomes 1 and 2.
    return Rect(static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(c.width), static_cast<int>(c.height));
}

void Graphics::FillRect(int x, int y, int w, int h) {
    const Rect r = Rect::Intersect(
        Rect(static_cast<int>(translateX + float(x)), static_cast<int>(translateY + float(y)), w, h), TruncatedClip(clip));
    m_destination->FillRect(r, GetEffectiveColor(color), drawState);
}

void Graphics::ClearRect(int x, int y, int w, int h) {
    const Rect r = Rect::Intersect(
        Rect(static_cast<int>(translateX + float(x)), static_cast<int>(translateY + float(y)), w, h), TruncatedClip(clip));
    m_destination->ClearRect(r);
}

void Graphics::DrawPolyline(const std::vector<FPoint>& points) {
    std::vector<FPoint> moved(points);
    for (FPoint& p : moved) {
        p.x += translateX;
        p.y += translateY;
    }
    m_destination->DrawLines(moved, clip, GetEffectiveColor(color), drawState);
}

void Graphics::DrawRectFrame(int width, int height) {
    const float r = float(width - 1), b = float(height - 1);
    // Corners are pixel positions, hence the minus one: a 10 x 5 frame runs from (0, 0) to (9, 4).
    // The fifth point closes the outline.
    DrawPolyline({{0, 0}, {r, 0}, {r, b}, {0, b}, {0, 0}});
}

void Graphics::DrawImageRegion(ImageSurface* surface, float x, float y, const FRect& source) {
    if (!surface) return;
    x += translateX;
    y += translateY;
    if (batching)
        QueueImage(surface, x, y, source);
    else
        m_destination->DrawImageClipped(surface, x, y, source, clip, Tint(), drawState);
}

void Graphics::DrawImage(Image* image, int cel, float x, float y, const FRect& source) {
    if (!image) return;
    FRect src = source;
    // ResolveCel may shift the position and cut the source, so it works on local values and a
    // copy, before DrawImageRegion adds the translation.
    ImageSurface* surface = image->ResolveCel(cel, &x, &y, &src, nullptr);
    DrawImageRegion(surface, x, y, src);
}

void Graphics::DrawImageCel(Image* image, int cel, float x, float y) {
    if (!image) return;
    DrawImage(image, cel, x, y, FRect(0, 0, float(image->GetCelWidth()), float(image->GetCelHeight())));
}

void Graphics::DrawWholeImage(Image* image, float x, float y) {
    if (!image) return;
    // With several cels the whole surface is drawn, all cels together, without going through
    // ResolveCel.
    if (image->CelCount() == 1) {
        DrawImageCel(image, 0, x, y);
        return;
    }
    ImageSurface* s = image->GetSurface();
    if (s) DrawImageRegion(s, x, y, FRect(0, 0, float(s->GetWidth()), float(s->GetHeight())));
}

void Graphics::DrawImageCelTransformed(Image* image, int cel, Transform& transform, float x, float y,
                                       const FRect& source) {
    if (!transform.IsMatrixForm()) {
        // Here x and y are the centre of the image, while DrawImage wants its top left corner.
        // With x 100, tx 5 and a source 40 wide, the left edge is 85.
        DrawImage(image, cel, x + transform.tx - source.width * 0.5f, y + transform.ty - source.height * 0.5f, source);
        return;
    }
    DrawImageMatrix(image, cel, transform.GetMatrix(), x, y, source);
}

void Graphics::DrawImageTransformed(Image* image, Transform& transform, float x, float y) {
    if (!image) return;
    DrawImageCelTransformed(image, 0, transform, x, y,
                            FRect(0, 0, float(image->GetCelWidth()), float(image->GetCelHeight())));
}

void Graphics::DrawImageStretched(Image* image, const FRect& source, const FRect& dest) {
    if (!image || source.width == 0 || source.height == 0) return;
    Transform t;
    t.Scale(dest.width / source.width, dest.height / source.height);
    // The matrix scales about the image's centre, so the centre of dest is passed. A source 10
    // wide into x 20, width 30 gets scale 3 about 35 and covers 20 to 50.
    DrawImageCelTransformed(image, 0, t, dest.x + dest.width * 0.5f, dest.y + dest.height * 0.5f, source);
}

void Graphics::DrawImageScaledTo(Image* image, float x, float y, float w, float h) {
    if (!image || image->GetCelWidth() == 0 || image->GetCelHeight() == 0) return;
    const FRect source(0, 0, float(image->GetCelWidth()), float(image->GetCelHeight()));
    Transform t;
    t.Scale(w / source.width, h / source.height);
    DrawImageCelTransformed(image, 0, t, x + w * 0.5f, y + h * 0.5f, source);
}

void Graphics::DrawImageMatrix(Image* image, int cel, const Matrix4& matrix, float x, float y, const FRect& source) {
    if (!image) return;
    FRect src = source;
    Matrix4 m = matrix;
    ImageSurface* surface = image->ResolveCel(cel, &x, &y, &src, &m);
    if (!surface) return;
    x += translateX;
    y += translateY;
    if (batching) {
        // The replay has no clip, so a matrix draw is queued only when the clip cannot cut it.
        // Otherwise the table is flushed first, which keeps earlier draws beneath this one, and
        // the draw goes out directly with the clip.
        if (CanQueueMatrixDraw(m, x, y, src)) {
            ImageDrawCommand c;
            c.positionForm = false;
            c.x = x;
            c.y = y;
            c.source = src;
            c.color = Tint();
            c.matrix = m;
            m_batch.At(batchLayer, drawState.drawMode, surface).commands.push_back(c);
            return;
        }
        FlushBatch();
    }
    m_destination->DrawImageMatrix(surface, x, y, m, clip, Tint(), drawState, src);
}

void Graphics::DrawImageMatrixEx(Image* image, int cel, Transform& transform, float x, float y, const FRect& source,
                                 int columns, int rows) {
    if (!image) return;
    FRect src = source;
    Matrix4 m = transform.GetMatrix();
    ImageSurface* surface = image->ResolveCel(cel, &x, &y, &src, &m);
    if (!surface) return;
    m_destination->DrawImageMatrixEx(surface, x + translateX, y + translateY, m, clip, Tint(), drawState, src, columns,
                                     rows);
}

namespace {

// Moves and scales `other` as `resolved` was cut from `requested` (offset: the part cut at the left and top).
void FollowCut(FRect& other, const FRect& requested, const FRect& resolved, float offX, float offY) {
    if (requested.width <= 0 || requested.height <= 0) return;
    if (resolved.width == requested.width && resolved.height == requested.height && offX == 0 && offY == 0) return;
    // The position moves before the size shrinks, because the shift is a share of the uncut size.
    // If 10 of 40 are cut at the left, an `other` at 0 and 80 wide moves to 20 and becomes 60
    // wide; scaling first would move it to 15.
    other.x += other.width * offX / requested.width;
    other.y += other.height * offY / requested.height;
    other.width *= resolved.width / requested.width;
    other.height *= resolved.height / requested.height;
}

}  // namespace

void Graphics::DrawImageMasked(Image* image, int cel, const FRect& source, Image* second, int secondCel,
                               const FRect& secondSource, float x, float y) {
    if (!image || !second) return;
    FRect a = source, b = secondSource;
    const float x0 = x, y0 = y;
    // Starting from zero, these hold just the offset that resolving the second image adds.
    float bx = 0, by = 0;
    ImageSurface* s1 = image->ResolveCel(cel, &x, &y, &a, nullptr);
    ImageSurface* s2 = second->ResolveCel(secondCel, &bx, &by, &b, nullptr);
    if (!s1 || !s2) return;
    FollowCut(b, source, a, x - x0, y - y0);
    FollowCut(a, secondSource, b, bx, by);
    x += translateX;
    y += translateY;
    if (!batching) {
        m_destination->DrawImageMaskedClipped(s1, x, y, a, s2, b, clip, Tint(), drawState);
        return;
    }
    MaskedImageDrawCommand c{x, y, a, b, Tint()};
    const FRect r = FRect::Intersect(FRect(x, y, a.width, a.height), clip);
    // The clip is applied now because the masked replay has none either; as in QueueImage, a draw
    // under a view matrix is queued uncut.
    if (!(r.width == a.width && r.height == a.height) && !drawState.hasMatrix) {
        if (!(r.width > 0 && r.height > 0)) return;
        // The second source follows the cut in proportion.
        const float cutX = r.x - x, cutY = r.y - y;
        c.x = r.x;
        c.y = r.y;
        c.source = FRect(a.x + cutX, a.y + cutY, r.width, r.height);
        // With a first source 50 wide that loses 10 at the left, a second source 100 wide moves by
        // 20 and keeps 80.
        c.secondSource = FRect(b.x + cutX * b.width / a.width, b.y + cutY * b.height / a.height,
                               b.width * r.width / a.width, b.height * r.height / a.height);
    }
    // Masked draws are stored under the first surface, then the second, and FlushBatch replays
    // them after that surface's plain draws in the same layer and mode.
    m_batch.At(batchLayer, drawState.drawMode, s1).masks[s2].push_back(c);
}
