// The parts of Graphics that do not draw at once: the batch table, offscreen layers and the blend
// draws over a copy of the destination.
#include "core/CriticalSection.h"
#include "render/D3DInterface.h"
#include "render/DeviceHost.h"
#include "render/Graphics.h"
#include "render/Image.h"
#include "render/ImageSurface.h"
#include "render/ScratchSurfacePool.h"

void Graphics::SetBatching(bool on) {
    if (!on) FlushBatch();
    batching = on;
}

void Graphics::FlushBatch() {
    if (!batching || m_batch.Empty()) return;
    const DrawMode mode = drawState.drawMode;
    for (auto& [layer, modes] : m_batch.Layers()) {
        for (auto& [drawMode, images] : modes) {
            drawState.drawMode = drawMode;
            for (auto& [surface, batch] : images) {
                m_destination->DrawImageBatch(surface, batch.commands, drawState);
                for (auto& [second, masked] : batch.masks)
                    m_destination->DrawImageBatchMasked(surface, second, masked, drawState);
            }
        }
    }
    m_batch.Clear();
    drawState.drawMode = mode;
}

void Graphics::QueueImage(ImageSurface* surface, float x, float y, const FRect& source) {
    // Cut by the clip now, so that the replay needs no clip of its own. Under a view matrix the
    // clip is in other coordinates than the draw, and the draw waits as it is.
    const FRect r = FRect::Intersect(FRect(x, y, source.width, source.height), clip);
    const bool cut = !(r.width == source.width && r.height == source.height) && !drawState.hasMatrix;
    if (cut && !(r.width > 0 && r.height > 0)) return;
    // Made in place: a command carries a matrix it does not use here.
    ImageDrawCommand& c = m_batch.At(batchLayer, drawState.drawMode, surface).commands.emplace_back();
    c.x = cut ? r.x : x;
    c.y = cut ? r.y : y;
    c.source = cut ? FRect(source.x + r.x - x, source.y + r.y - y, r.width, r.height) : source;
    c.color = Tint();
}

bool Graphics::CanQueueMatrixDraw(const Matrix4& matrix, float x, float y, const FRect& source) const {
    if (clip == FRect(0, 0, float(m_destination->GetWidth()), float(m_destination->GetHeight()))) return true;
    if (!matrix.IsPlanar()) return false;
    const float hw = source.width * 0.5f, hh = source.height * 0.5f;
    const Vector4 corners[4] = {{-hw, -hh, 0, 1}, {hw, -hh, 0, 1}, {-hw, hh, 0, 1}, {hw, hh, 0, 1}};
    for (const Vector4& corner : corners) {
        Vector4 p;
        matrix.TransformVector4(p, corner);
        if (!clip.Contains(p.x - 0.5f + x, p.y - 0.5f + y)) return false;
    }
    return true;
}

void Graphics::SetOffscreenLayer(bool on) {
    if (on == offscreenLayer) return;
    // What waits in the table was meant for the destination it was drawn on, not for the other one.
    FlushBatch();
    if (on) {
        offscreenLayer = true;
        drawState.drawMode = DrawMode::Additive;
        m_savedDestination = m_destination;
        layerRect = Rect(0, 0, m_destination->GetWidth(), m_destination->GetHeight());
        m_layerSurface = AcquireScratchSurface(layerRect.width, layerRect.height);
        m_destination = m_layerSurface;
        return;
    }
    offscreenLayer = false;
    // A copy made while the layer was open draws into it but leaves ending it to its owner.
    if (m_savedDestination) {
        m_savedDestination->DrawImage(m_layerSurface, float(layerRect.x), float(layerRect.y),
                                      FRect(0, 0, float(layerRect.width), float(layerRect.height)), Color::White,
                                      DrawState());
        ReleaseScratchSurface(m_layerSurface);
        translateX += float(layerRect.x);
        translateY += float(layerRect.y);
        m_destination = m_savedDestination;
        m_savedDestination = nullptr;
        m_layerSurface = nullptr;
    }
    drawState.drawMode = DrawMode::Normal;
}

ImageSurface* Graphics::AcquireTargetSizedSurface() {
    return AcquireScratchSurface(m_destination->GetWidth(), m_destination->GetHeight());
}

namespace {

ShaderProgram* BlendShaderFor(DrawMode mode) {
    return gD3DInterface ? gD3DInterface->Host().BlendShader(mode) : nullptr;
}

ImageSurface* WorkSurface(int index) {
    ImageSurface*& surface = gD3DInterface->m_blendSurfaces[index];
    if (!surface) surface = new ImageSurface(true);
    return surface;
}

}  // namespace

void Graphics::DrawImageBlended(const FRect& source, Image* image, float x, float y, int cel) {
    if (!image) return;
    ShaderProgram* shader = BlendShaderFor(drawState.drawMode);
    if (!shader) return;
    if (drawState.hasMatrix) {
        Transform t;
        DrawImageTransformedBlended(image, t, cel, source, x + source.width * 0.5f, y + source.height * 0.5f);
        return;
    }
    // The copy behind the image must hold what was drawn before it.
    FlushBatch();
    x += translateX;
    y += translateY;
    FRect src = source;
    ImageSurface* surface = image->ResolveCel(cel, &x, &y, &src, nullptr);
    if (!surface) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    ImageSurface* behind = WorkSurface(0);
    const int w = static_cast<int>(src.width), h = static_cast<int>(src.height);
    if (behind->GetWidth() != w || behind->GetHeight() != h) behind->Create(w, h);
    auto* target = dynamic_cast<ImageSurface*>(m_destination);
    if (!target) return;
    {
        Graphics copy(behind);
        copy.SetDrawMode(DrawMode::Copy);
        copy.DrawImageCel(target, 0, -x, -y);
    }
    DrawState state = drawState;
    state.drawMode = DrawMode::Copy;
    state.shader = shader;
    m_destination->DrawImageMaskedClipped(surface, x, y, src, behind, FRect(0, 0, src.width, src.height), clip, Tint(),
                                          state);
}

void Graphics::DrawImageTransformedBlended(Image* image, Transform& transform, int cel, const FRect& source,
                                           float centreX, float centreY) {
    if (!image) return;
    ShaderProgram* shader = BlendShaderFor(drawState.drawMode);
    if (!shader) return;
    FlushBatch();
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    // Both work surfaces cover the clip, whose corner lies at their origin.
    const int w = static_cast<int>(clip.width), h = static_cast<int>(clip.height);
    ImageSurface* drawn = WorkSurface(0);
    if (drawn->GetWidth() >= w && drawn->GetHeight() >= h)
        drawn->Clear();
    else
        drawn->Create(w, h);
    ImageSurface* behind = WorkSurface(1);
    if (behind->GetWidth() < w || behind->GetHeight() < h) behind->Create(w, h);
    auto* target = dynamic_cast<ImageSurface*>(m_destination);
    if (!target) return;
    {
        // The image as this Graphics would place it, untinted: the tint is the shader's to apply, once.
        GraphicsState state = GetState();
        state.batching = false;
        state.offscreenLayer = false;
        state.colorizeImages = false;
        state.hasModulation = false;
        state.drawState.shader = nullptr;
        state.clip = FRect(0, 0, float(w), float(h));
        Graphics g(drawn);
        g.SetState(state);
        g.SetDrawMode(DrawMode::Copy);
        g.DrawImageCelTransformed(image, cel, transform, centreX - clip.x, centreY - clip.y, source);
    }
    {
        Graphics g(behind);
        g.SetClipRect(0, 0, w, h);
        g.SetDrawMode(DrawMode::Copy);
        g.DrawImageCel(target, 0, -clip.x, -clip.y);
    }
    DrawState state;
    state.drawMode = DrawMode::Copy;
    state.shader = shader;
    const FRect whole(0, 0, float(w), float(h));
    m_destination->DrawImageMasked(drawn, clip.x, clip.y, whole, behind, whole, Tint(), state);
}
