// The device side of drawing: render-target selection, the applied-state cache and the scissor.
#include <cmath>
#include <cstring>

#include "render/D3DInterface.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"

namespace d3d = platform::sw3d;

namespace {

// The flat index swaps row and column: element 3 of m lands in out.m[3][0], the bottom row, where
// a row-vector matrix keeps its translation.
d3d::Matrix ToDevice(const Matrix4& m) {
    // Our matrices act on column vectors, the device's on row vectors: the device takes the transpose.
    d3d::Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = m[c * 4 + r];
    return out;
}

// Copies element for element, without the transpose ToDevice makes. The result keeps the device's
// row-vector layout, so sending it through ToDevice does not give the same matrix back.
Matrix4 FromDevice(const d3d::Matrix& m) {
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.m[r][c];
    return out;
}

// With the test off only the enable flag is written. The values left behind do no harm, since
// turning the test on again writes all five of them.
void ApplyStencil(d3d::Device& device, const StencilState& stencil) {
    device.SetRenderState(d3d::kRsStencilEnable, stencil.test ? 1 : 0);
    if (!stencil.test) return;
    device.SetRenderState(d3d::kRsStencilFunc, stencil.test->func);
    device.SetRenderState(d3d::kRsStencilRef, stencil.test->ref);
    device.SetRenderState(d3d::kRsStencilFail, stencil.test->fail);
    device.SetRenderState(d3d::kRsStencilZFail, stencil.test->zFail);
    device.SetRenderState(d3d::kRsStencilPass, stencil.test->pass);
}

// Absent factors leave the device's source and destination factors alone. That suits modes that
// blend nothing visible and shader modes, whose factors BlendFor leaves out.
void ApplyBlend(d3d::Device& device, const BlendState& blend) {
    device.SetRenderState(d3d::kRsAlphaBlendEnable, blend.enabled ? 1 : 0);
    device.SetRenderState(d3d::kRsSeparateAlphaBlendEnable, blend.separateAlpha ? 1 : 0);
    device.SetRenderState(d3d::kRsBlendOp, blend.op);
    if (blend.factors) {
        device.SetRenderState(d3d::kRsSrcBlend, blend.factors->src);
        device.SetRenderState(d3d::kRsDestBlend, blend.factors->dst);
    }
    if (blend.separateAlpha) {
        device.SetRenderState(d3d::kRsBlendOpAlpha, blend.separateAlpha->op);
        device.SetRenderState(d3d::kRsSrcBlendAlpha, blend.separateAlpha->factors.src);
        device.SetRenderState(d3d::kRsDestBlendAlpha, blend.separateAlpha->factors.dst);
    }
}

}  // namespace

// Makes the surface the device's target and rebuilds what depends on its size: viewport,
// projection and scissor. The early returns come before any binding changes, so on failure the old
// target stays selected.
bool D3DInterface::SetRenderTarget(ImageSurface* surface) {
    if (!surface || !m_device) return false;
    d3d::Surface* target = surface->EnsureDeviceSurface();
    if (!target) return false;
    if (surface == m_currentRenderTarget) return true;
    EndScene();
    ImageSurface* previous = m_currentRenderTarget;
    // A previous target without the render-target flag has its bits fetched when the device copy
    // is the newer one. This happens before m_currentRenderTarget and the device's target change.
    if (previous && !(previous->GetFlags() & kImageRenderTarget) && previous->IsDeviceNewer()) previous->GetBits();
    m_currentRenderTarget = surface;
    CheckD3DError("SetRenderTarget", m_device->SetRenderTarget(0, target));
    CheckD3DError("SetDepthStencilSurface", m_device->SetDepthStencilSurface(surface->DepthStencilSurface()));
    d3d::Viewport vp;
    // A negative size cast to uint32_t would become huge, hence the floor of 0. W and H below have
    // a floor of 1, because the projection divides by W.
    vp.width = static_cast<uint32_t>(std::max(surface->m_bufferWidth, 0));
    vp.height = static_cast<uint32_t>(std::max(surface->m_bufferHeight, 0));
    CheckD3DError("SetViewport", m_device->SetViewport(vp));

    const float W = static_cast<float>(std::max(surface->m_bufferWidth, 1));
    const float H = static_cast<float>(std::max(surface->m_bufferHeight, 1));
    const float A = static_cast<float>(target->Width()), B = static_cast<float>(target->Height());
    // Shifts the picture's centre to the axis at depth 2W, so that points with z = 0 land on their
    // own pixels. With buffer and target both 800 by 600, pixel (800, 600) becomes (400, 300,
    // 1600), which projects to 0.25 and 0.1875, exactly the right and bottom planes.
    const d3d::Matrix projection =
        d3d::Matrix::Translation(-W / 2, -H / 2, 2 * W) *
        d3d::Matrix::PerspectiveOffCenterLH(-0.25f, (2 * A - W) / (4 * W), (2 * B - H) / (4 * W), -0.25f * H / W, 1.0f,
                                            100 * W);
    surface->SetProjection(FromDevice(projection));
    m_projection = projection;
    CheckD3DError("SetTransform", m_device->SetTransform(d3d::kTransformProjection, projection));
    UpdateShaderProjection();
    // The flag and the device state are reset together. SetScissor skips calls by looking at the
    // flag, so a mismatch would leave a wrong clip in force.
    m_scissorEnabled = false;
    m_device->SetRenderState(d3d::kRsScissorTestEnable, 0);
    return true;
}

// Sends only the settings that differ from m_appliedState, then records the new ones. Device state
// changed elsewhere without updating that cache would go unnoticed here.
void D3DInterface::ApplyDrawState(DrawKind kind, ImageSurface* image, const DrawState& state) {
    DrawMode mode = state.drawMode;
    if (mode == DrawMode::Normal && image && !image->m_premultiplied) mode = DrawMode::StraightAlpha;
    DrawState& cache = m_appliedState;
    // The cached matrix counts only while hasMatrix is set; two draws without one match whatever
    // old values it holds.
    const bool sameMatrix = cache.hasMatrix == state.hasMatrix && (!state.hasMatrix || cache.viewMatrix == state.viewMatrix);
    // A program deleted and another made at its address would look cached: a shader counts as
    // applied only while it is the selected one.
    const bool shaderApplied = state.shader ? state.shader == CurrentShaderProgram() : kind == m_appliedKind;
    if (cache.drawMode == mode && cache.stencilMode == state.stencilMode && cache.cull == state.cull &&
        cache.wrap == state.wrap && cache.shader == state.shader && sameMatrix && mode == state.drawMode &&
        shaderApplied)
        return;

    if (!sameMatrix) {
        Matrix4 view;
        if (state.hasMatrix) view = state.viewMatrix;
        m_device->SetTransform(d3d::kTransformView, ToDevice(view));
    }
    if (cache.cull != state.cull) m_device->SetRenderState(d3d::kRsCullMode, state.cull ? d3d::kCullCw : d3d::kCullNone);
    if (cache.wrap != state.wrap) {
        const uint32_t a = state.wrap ? d3d::kAddressWrap : d3d::kAddressClamp;
        m_device->SetSamplerState(0, d3d::kSampAddressU, a);
        m_device->SetSamplerState(0, d3d::kSampAddressV, a);
    }
    // The whole stencil state follows from the pair, so no setting of an earlier mode leaks on.
    if (cache.drawMode != mode || cache.stencilMode != state.stencilMode)
        ApplyStencil(*m_device, StencilFor(mode, state.stencilMode));
    // BlendFor depends on just the mode and whether a shader exists, so swapping one shader for
    // another needs no new blend. Multiply losing its shader does: its factors go from none to
    // premultiplied-over.
    if (cache.drawMode != mode || (cache.shader != nullptr) != (state.shader != nullptr))
        ApplyBlend(*m_device, BlendFor(mode, state.shader != nullptr));
    if (m_capabilities.shadersAvailable) {
        if (!state.shader) {
            m_appliedKind = kind;
            DisableShaders();
        } else {
            state.shader->Select();
        }
    } else {
        m_appliedKind = kind;
    }
    cache = state;
    // Records the mode in force rather than the one asked for. After a Normal draw of a
    // straight-alpha image the cache says StraightAlpha, so the next premultiplied Normal draw
    // sees a difference and restores its blend.
    cache.drawMode = mode;
    if (state.hasMatrix) cache.viewMatrix = state.viewMatrix;
}

// Null means no clipping, and a rectangle covering the whole target is treated the same way.
// Repeating the current setting sends nothing to the device.
void D3DInterface::SetScissor(const FRect* rect) {
    if (rect && m_currentRenderTarget &&
        *rect == FRect(0, 0, static_cast<float>(m_currentRenderTarget->GetWidth()),
                       static_cast<float>(m_currentRenderTarget->GetHeight())))
        rect = nullptr;
    if ((!m_scissorEnabled && !rect) || (m_scissorEnabled && rect && *rect == m_scissorRect)) return;
    m_scissorEnabled = rect != nullptr;
    CheckD3DError("Set Scissor Test", m_device->SetRenderState(d3d::kRsScissorTestEnable, rect ? 1 : 0));
    if (rect) {
        m_scissorRect = *rect;
        // The edges are added up first and truncated afterwards: x 10.6 with width 5.6 gives left
        // 10 and right 16.
        const d3d::Rect r{static_cast<int32_t>(rect->x), static_cast<int32_t>(rect->y),
                          static_cast<int32_t>(rect->x + rect->width), static_cast<int32_t>(rect->y + rect->height)};
        CheckD3DError("SetScissorRect", m_device->SetScissorRect(r));
    }
}
