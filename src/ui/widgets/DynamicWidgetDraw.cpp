// DynamicWidget's drawing: the subtree pass (clip, colour mode, transform, offscreen cache, group
// opacity) and the widget's own cel (crossfade, colour factors, over-bright passes, mask, tiling).
#include <algorithm>
#include <memory>

#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "ui/widgets/DynamicWidget.h"

namespace {

// Each extra pass adds at most the whole texel once more: past 256 every channel has saturated,
// and a huge or infinite factor must not keep drawing forever.
constexpr int kMaxOverBrightPasses = 256;

// Channel multipliers. Red, green and blue may exceed 1; the part above 1 is made up by drawing
// the picture again in further passes.
struct Factors {
    float red, green, blue, alpha;
};

// The cache is filled by a fresh Graphics that takes over only the translation, so it may stand in
// for live drawing only while none of these inherited states is in force.
bool IsPlainState(const DrawState& s) {
    return s.drawMode == DrawMode::Normal && s.stencilMode == 0 && !s.cull && !s.wrap && !s.shader && !s.hasMatrix;
}

// Cuts each factor at 1, the most one pass can draw; the pass loops carry the excess over to the
// next pass.
Color FactorColor(const Factors& f) {
    return Color::FromFloats(std::min(f.red, 1.0f), std::min(f.green, 1.0f), std::min(f.blue, 1.0f),
                             std::min(f.alpha, 1.0f));
}

}  // namespace

// Applies clip, colour and matrix to g in that order, then picks the cached or the live route.
// Nothing here puts g's state back.
void DynamicWidget::DrawAll(PassFlags& flags, Graphics* g) {
    if (m_clipSubtree) g->ClipRectF(GetClipRect());
    if (m_colorMode == ColorMode::kInherit) {
        // Only this colour mode leaves here at zero opacity. In the others the subtree goes on,
        // and the group pass or Draw makes its own opacity test.
        if (m_opacity <= 0) return;
        g->ModulateColor(FactorColor({m_red * m_opacity, m_green * m_opacity, m_blue * m_opacity, m_alpha * m_opacity}));
    }
    if (m_transformEnabled && HasTransform()) {
        // About the widget's centre in drawing coordinates: T(P) x M x T(-P).
        const float px = g->translateX + float(m_width) / 2, py = g->translateY + float(m_height) / 2;
        // With translateX 100 and a width of 40, px is 120: that point moves to 0, is turned or
        // scaled there and moves back to 120, so the centre stays put.
        Matrix4 m = GetMatrix();
        Matrix4 toCentre;
        toCentre.Translate(-px, -py, 0);
        Matrix4::Multiply(m, m, toCentre);
        m.Translate(px, py, 0);
        g->MultiplyMatrix(m);
    }
    // Tested after the matrix has been multiplied in, so the state judged here includes this
    // widget's own transform.
    if (m_cache && m_cache->surface && IsPlainState(g->drawState)) {
        DrawThroughCache(flags, g);
        return;
    }
    DrawSubtree(flags, g);
}

// The calls to WidgetContainer::DrawAll are qualified, so they run the base pass and do not come
// back into this class's DrawAll.
void DynamicWidget::DrawSubtree(PassFlags& flags, Graphics* g) {
    const float o = m_opacity;
    const bool whole = m_red * o == 1.0f && m_green * o == 1.0f && m_blue * o == 1.0f && m_alpha * o == 1.0f;
    // Fading each child by itself would let overlapping children show through one another, so the
    // subtree is first drawn whole and then faded as one picture. With all products exactly 1 that
    // detour is skipped.
    if (m_colorMode == ColorMode::kGroupOpacity && !whole) {
        DrawGroupFaded(flags, g);
    } else {
        WidgetContainer::DrawAll(flags, g);
    }
}

// Draws the subtree at full strength into a scratch surface as large as the destination, then
// draws that surface back with the group's factors.
void DynamicWidget::DrawGroupFaded(PassFlags& flags, Graphics* g) {
    ImageRenderTarget* destination = g->GetDestination();
    const int w = destination->GetWidth(), h = destination->GetHeight();
    if (w <= 0 || h <= 0 || m_opacity <= 0) return;
    ImageSurface scratch;
    scratch.Create(w, h);
    {
        Graphics sg(&scratch);
        // Cleared before the state is copied, so that the copied clip and translation cannot limit
        // the clearing.
        sg.ClearRect(0, 0, w, h);
        // With the same translation, clip and matrix as g, the subtree lands on the same pixels it
        // would have in the destination.
        sg.SetState(g->GetState());
        WidgetContainer::DrawAll(flags, &sg);
    }
    // The scratch already holds the subtree where it lands: drawn back untranslated, unmatrixed.
    const GraphicsState saved = g->GetState();
    g->translateX = g->translateY = 0;
    g->drawState.hasMatrix = false;
    // The clip was already applied while the scratch was drawn, so the copy back may cover the
    // full surface.
    g->clip = FRect(0, 0, float(w), float(h));
    Factors f{m_red * m_opacity, m_green * m_opacity, m_blue * m_opacity, m_alpha * m_opacity};
    const bool overBright = f.red > 1 || f.green > 1 || f.blue > 1;
    if (overBright) g->SetBatching(true);
    // Each pass draws up to 1 of every colour factor and takes 1 off for the next. A red of 2.5 is
    // drawn in three passes, with red at 1, 1 and 0.5. Alpha counts in the first pass only.
    for (int pass = 0; pass < kMaxOverBrightPasses; ++pass) {
        const bool tint = f.red < 1 || f.green < 1 || f.blue < 1 || f.alpha < 1;
        g->SetColorizeImages(tint);
        if (tint) g->SetColor(FactorColor(f));
        g->DrawImageCel(&scratch, 0, 0, 0);
        if (!(f.red > 1 || f.green > 1 || f.blue > 1)) break;
        f = {f.red - 1, f.green - 1, f.blue - 1, 0};
    }
    // The scratch is a local, so draws queued from it must go out before it is destroyed.
    g->FlushBatch();
    g->SetState(saved);
}

// Draws the subtree live while it is still changing; otherwise fills the offscreen surface if
// needed and draws that.
void DynamicWidget::DrawThroughCache(PassFlags& flags, Graphics* g) {
    OffscreenCache& cache = *m_cache;
    if (cache.followsPosition && (g->translateX != m_cacheX || g->translateY != m_cacheY)) {
        // The count is lowered in this same call, so after a move 29 draws go live and the 30th
        // refills the cache, provided nothing moves or raises the count meanwhile.
        m_cacheRedraw = 30;
        cache.valid = false;
        m_cacheX = g->translateX;
        m_cacheY = g->translateY;
    }
    if (m_cacheRedraw > 0) --m_cacheRedraw;
    // A widget that keeps changing is drawn live; one that held still for a while from its cache.
    if (m_cacheRedraw > 0) {
        DrawSubtree(flags, g);
        return;
    }
    ImageSurface* surface = cache.surface;
    if (!cache.valid || surface->ContentsLost()) {
        Graphics cg(surface);
        cg.ClearRect(0, 0, surface->GetWidth(), surface->GetHeight());
        // The surface is filled at the destination's coordinates, which is why it is drawn back
        // below with the translation at 0.
        cg.translateX = g->translateX;
        cg.translateY = g->translateY;
        // The base pass, not DrawSubtree: group opacity is kept out of the stored picture and
        // applied on drawing it, so a changed opacity needs no refill.
        WidgetContainer::DrawAll(flags, &cg);
        surface->SetContentsLost(false);
        cache.valid = true;
    }
    const GraphicsState saved = g->GetState();
    g->translateX = g->translateY = 0;
    if (m_colorMode == ColorMode::kGroupOpacity) {
        const float o = m_opacity;
        const Factors f{m_red * o, m_green * o, m_blue * o, m_alpha * o};
        if (f.red < 1 || f.green < 1 || f.blue < 1 || f.alpha < 1) {
            g->SetColorizeImages(true);
            g->SetColor(FactorColor(f));
        }
    }
    g->DrawImageCel(surface, 0, 0, 0);
    g->SetState(saved);
}

void DynamicWidget::Draw(Graphics* g) {
    if (!m_image || m_opacity <= 0) return;
    const GraphicsState saved = g->GetState();
    // With m_clipSubtree set, DrawAll has already applied this clip.
    if (!m_clipSubtree) g->ClipRectF(GetClipRect());
    g->SetDrawMode(m_drawMode);
    g->SetCulling(m_cull);
    g->SetTextureWrap(m_wrap);
    if (m_shader) {
        // Constants are read through their handles on each draw, so the shader gets the values of
        // the moment.
        for (const auto& [name, handle] : m_shaderConstants) m_shader->SetFloat(name, GetHandleTable().ReadReal(handle));
        g->SetShader(m_shader);
    }

    Image* image = m_image;
    int cel = m_cels[0].current;
    const float cw = float(m_image->GetCelWidth()), ch = float(m_image->GetCelHeight());
    FRect source(0, 0, cw, ch);
    std::unique_ptr<ImageSurface> composite;
    // m_crossfade is the share of the previous picture: at 1 or more it is drawn alone, at 0 or
    // less only the current one. Without a separate crossfade image the fade runs between two cels
    // of the same image.
    if (m_crossfade > 0) {
        Image* previous = m_crossfadeImage ? m_crossfadeImage : m_image;
        if (m_crossfade >= 1.0f) {
            image = previous;
            cel = m_previousCel;
            source = FRect(0, 0, float(previous->GetCelWidth()), float(previous->GetCelHeight()));
        } else if (cw > 0 && ch > 0) {
            // Both cels are mixed offscreen first, so that tint, mask and tiling then treat them
            // as one picture. At 0.25 the previous cel gets alpha 63 and the current one 191.
            composite = std::make_unique<ImageSurface>();
            composite->Create(static_cast<int>(cw), static_cast<int>(ch));
            Graphics cg(composite.get());
            cg.ClearRect(0, 0, static_cast<int>(cw), static_cast<int>(ch));
            cg.SetColorizeImages(true);
            cg.SetColor(Color(255, 255, 255, static_cast<int>(m_crossfade * 255)));
            cg.DrawImageCel(previous, m_previousCel, 0, 0);
            cg.SetColor(Color(255, 255, 255, static_cast<int>((1.0f - m_crossfade) * 255)));
            cg.DrawImageCel(m_image, cel, 0, 0);
            image = composite.get();
            cel = 0;
        }
    }

    Factors f{m_red * m_opacity, m_green * m_opacity, m_blue * m_opacity, m_alpha * m_opacity};
    // In the other modes DrawAll or the group pass deals with the factors; using them here too
    // would fade the picture twice.
    if (m_colorMode != ColorMode::kPlain) f = {1, 1, 1, 1};
    const bool overBright = f.red > 1 || f.green > 1 || f.blue > 1;
    if (overBright) g->SetBatching(true);
    for (int pass = 0; pass < kMaxOverBrightPasses; ++pass) {
        const bool tint = f.red < 1 || f.green < 1 || f.blue < 1 || f.alpha < 1;
        g->SetColorizeImages(tint);
        if (tint) g->SetColor(FactorColor(f));
        DrawImageOnce(g, image, cel, source);
        if (!(f.red > 1 || f.green > 1 || f.blue > 1)) break;
        f = {f.red - 1, f.green - 1, f.blue - 1, 0};
    }
    // The composite dies with this call: what was queued from it goes out first.
    g->FlushBatch();
    g->SetState(saved);
}

// The first case that applies wins: mask, own transform, tiling, stretching, plain. A masked
// widget is therefore not tiled or stretched here.
void DynamicWidget::DrawImageOnce(Graphics* g, Image* image, int cel, const FRect& source) {
    if (m_maskImage) {
        const FRect maskSource = m_maskRectSet ? m_maskRect
                                               : FRect(0, 0, float(m_maskImage->GetCelWidth()),
                                                       float(m_maskImage->GetCelHeight()));
        // m_cels[0] counts the picture's cel and m_cels[1] the mask's, so the two can show
        // different cels.
        g->DrawImageMasked(image, cel, source, m_maskImage, m_cels[1].current, maskSource, 0, 0);
        return;
    }
    if (ImageTransformedAlone()) {
        g->DrawImageMatrix(image, cel, GetMatrix(), float(m_width) * 0.5f, float(m_height) * 0.5f, source);
        return;
    }
    if (m_tiled) {
        Transform t;
        g->DrawImageMatrixEx(image, cel, t, 0, 0, source, m_tilesX, m_tilesY);
        return;
    }
    if (m_stretch) {
        g->DrawImageScaledTo(image, 0, 0, float(m_width), float(m_height));
        return;
    }
    g->DrawImage(image, cel, 0, 0, source);
}
